// The files of a run as a look sees them: the rule file given in place of
// config.txt, every other name resolved from that file's folder, and nothing
// written, created or removed. Whether the output could be created is decided
// from stat and access alone; its bytes are only counted. A template that
// would make rulepaint wait (a FIFO, a device with nothing to read) is not
// opened.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "run_control.h"
#include "run_trace.h"

namespace rulepaint {

// Counts what it is handed and takes it as a file under a file-size limit
// does: the write that would pass `limit` fails, and the file keeps what fits.
class CountingSink final : public ByteSink {
 public:
  bool write(const uint8_t*, size_t size) override {
    const bool fits = size <= limit - std::min(count, limit);
    count += size;
    return fits;
  }
  // What the file holds after the writes.
  uint64_t kept() const { return std::min(count, limit); }
  uint64_t count = 0;  // every byte handed, as the tool's run counts them
  uint64_t limit = kNoSizeLimit;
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
  uint64_t output_size_limit() const override { return limit_; }
  std::string forecast_note(const char* name) override;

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
  std::FILE* open_config(const std::string& path);
  // For a name that reaches the reading process's own entries of /proc
  // (/dev/fd/N, /dev/stdout, /proc/self/...): says what rulepaint's own
  // would be (certain_, note_, reason_) and whether the open goes on as for
  // any file, is taken as made, or as failed.
  enum class OwnVerdict : uint8_t { none, go_on, opened, unopened };
  OwnVerdict judge_own_name(const char* name, FileRole role);
  // The file rulepaint holds on descriptor `n` while it opens the output;
  // empty for a closed one.
  std::string descriptor_file(int n) const;
  // The judgement of an output that exists and is no folder: false when
  // rulepaint cannot open it.
  bool judge_existing_output(const std::string& path, const struct stat& info);
  // A regular file of the folder that `name`, not found, seems meant for.
  std::string near_file(const std::string& name) const;

  std::string config_path_;
  std::string template_path_;  // as opened; empty until it is
  int reads_ = 0;              // opens for reading so far
  std::string folder_;  // with its trailing '/', empty for the current folder
  std::string reason_;
  bool would_wait_ = false;
  bool certain_ = true;
  std::string note_;
  std::string near_;  // the last open's near_name
  uint64_t limit_ = kNoSizeLimit;  // the file-size limit the output's writes meet
  CountingSink sink_;
};

}  // namespace rulepaint
