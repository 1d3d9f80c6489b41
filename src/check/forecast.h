// The files of a run as rulepaint-check sees them: the rule file given in
// place of config.txt, every other name resolved from that file's folder, and
// nothing written, created or removed. Whether the output could be created is
// decided from stat and access alone; its bytes are only counted.
#pragma once

#include <cstdint>
#include <string>

#include "run_control.h"

namespace rulepaint::check {

class CountingSink final : public ByteSink {
 public:
  bool write(const uint8_t*, size_t size) override {
    count += size;
    return true;
  }
  uint64_t count = 0;
};

class ForecastFiles final : public RunFiles {
 public:
  // `config_path` is the file that stands for config.txt in its own folder.
  explicit ForecastFiles(const std::string& config_path);

  std::FILE* open_for_reading(const char* name) override;
  bool stat_name(const char* name, struct stat& info) override;
  ByteSink* open_output(const char* name) override;
  bool close_output() override { return true; }
  // Paints only when some text can fault: the first faulting pixel is the
  // painter's to find. A table without a faulty text writes every pixel.
  PixelResult paint(const RuleTable& table, ImageSize size, OutputBuffer& buffer,
                    ByteSink& sink) override;

  // Bytes the output would hold: header and pixels handed on so far.
  uint64_t output_bytes() const { return sink_.count; }
  // Why the last open failed, in words (strerror's or our own).
  const std::string& reason() const { return reason_; }

 private:
  // The path of `name` as rulepaint run in the folder would open it; empty
  // for the empty name, which names no file.
  std::string resolve(const char* name) const;
  // The file that rulepaint's open of `name` meets: as resolved, or the rule
  // file for the folder's config.txt.
  std::string path_of(const char* name) const;
  // False, with the reason set, for the empty path; clears the reason else.
  bool names_a_file(const std::string& path);

  std::string config_path_;
  std::string folder_;  // with its trailing '/', empty for the current folder
  std::string reason_;
  CountingSink sink_;
};

// True when some text that the painter may evaluate for `table` faults.
bool table_can_fault(const RuleTable& table);

}  // namespace rulepaint::check
