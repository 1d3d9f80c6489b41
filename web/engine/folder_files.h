// A run's files inside one folder, with every name resolved here, one part at
// a time as Linux resolves it (a missing folder before "..", a link followed
// before "..", a file used as a folder), before the run's own files see it.
// The engine's file systems shorten "sub/.." and "link/.." as text, which
// would open files the tool cannot; this walker is the engine's way to see
// what the tool sees.
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "run_control.h"
#include "run_trace.h"

namespace rulepaint::engine {

// Where a call's names are resolved.
struct Folder {
  // The folder a relative name starts from ("/runs/3"), with no trailing '/'.
  std::string start;
  // The file that stands for the folder's config.txt (the folder's own
  // config.txt, or an unsaved buffer elsewhere).
  std::string config;
  // What "/" means: "" for the engine's own root, or the folder where the
  // host's file system is mounted (a name's "/" and a link's "/" lead there,
  // and the host's devices are looked up by number, never opened).
  std::string host;
  // Whether a name may leave `start`: the package's folder is all a call
  // has, so a name that leaves it (other than the engine's own devices) is
  // refused.
  bool confined = false;
  // Told the output's path and the picture's size before the pixels are
  // written, so that a file in memory is sized once; may be empty.
  std::function<void(const std::string& path, uint64_t bytes)> presize;
};

class FolderFiles final : public RunFiles {
 public:
  FolderFiles(RunFiles& inner, Folder folder) : inner_(inner), folder_(std::move(folder)) {}

  std::FILE* open_for_reading(const char* name) override;
  bool stat_name(const char* name, struct stat& info) override;
  ByteSink* open_output(const char* name) override;
  bool close_output() override { return inner_.close_output(); }
  void describe_last_open(OpenRecord& open) override;
  uint64_t output_size_limit() const override { return inner_.output_size_limit(); }
  std::string forecast_note(const char* name) override;
  PixelResult paint(const RuleTable& table, std::shared_ptr<const CompiledRules> rules,
                    ImageSize size, OutputBuffer& buffer, ByteSink& sink) override;

  // The first name that left a confined folder, in words; empty when none did.
  const std::string& escaped() const { return escaped_; }

  // Where `name` leads: the path in the engine's file system, or empty with
  // `error` (an errno) set, or `escaped()` set. Public for the tests.
  std::string resolve(const char* name, bool creating, int& error);

 private:
  // The path that the inner files are given for `name`, or empty with the
  // reason of the last open set.
  std::string path_for(const char* name, bool creating);

  // Records that `name`, met at `path`, left a confined folder.
  void escape(const char* name, const std::string& path);

  RunFiles& inner_;
  Folder folder_;
  std::string escaped_;
  std::string output_;  // the open output's path
  std::string last_path_;  // where the last name asked for led; empty: nowhere
  bool own_reason_ = false;  // the last open was decided here, not by inner_
  OpenRecord last_;
};

}  // namespace rulepaint::engine
