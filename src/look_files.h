// The files of a run as a look sees them: the rule file given in place of
// config.txt, every other name resolved from that file's folder, and nothing
// written, created or removed. Whether the output could be created is decided
// from stat and access alone; its bytes are only counted. A template that
// would make rulepaint wait (a FIFO, a device with nothing to read) is not
// opened.
#pragma once

#include <cstdint>
#include <string>

#include "run_control.h"
#include "run_trace.h"

namespace rulepaint {

class CountingSink final : public ByteSink {
 public:
  bool write(const uint8_t*, size_t size) override {
    count += size;
    return true;
  }
  uint64_t count = 0;
};

class LookFiles final : public RunFiles {
 public:
  // `config_path` is the file that stands for config.txt in its own folder.
  explicit LookFiles(const std::string& config_path);

  std::FILE* open_for_reading(const char* name) override;
  bool stat_name(const char* name, struct stat& info) override;
  ByteSink* open_output(const char* name) override;
  bool close_output() override { return true; }
  void describe_last_open(OpenRecord& open) override;

 private:
  // The path of `name` as rulepaint run in the folder would open it; empty
  // for the empty name, which names no file.
  std::string resolve(const char* name) const;
  // The file that rulepaint's open of `name` meets: as resolved, or the rule
  // file for the folder's config.txt.
  std::string path_of(const char* name) const;
  // False, with the reason set, for the empty path; clears what is known of
  // the last open else.
  bool names_a_file(const std::string& path);
  // Opens a file other than config.txt unless reading it would wait.
  std::FILE* open_unless_waiting(const std::string& path);

  std::string config_path_;
  std::string folder_;  // with its trailing '/', empty for the current folder
  std::string reason_;
  bool would_wait_ = false;
  bool certain_ = true;
  CountingSink sink_;
};

}  // namespace rulepaint
