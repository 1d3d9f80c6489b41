// The run: the files named by config.txt, the order of the stages, how it
// ends, and the record of what it saw. The only code that walks config.txt
// and the template: rulepaint runs it on the real files, the checker and the
// page's engine look through LookFiles.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "image/output_buffer.h"
#include "image/pixel_generator.h"
#include "run_trace.h"

namespace rulepaint {

// Exit status of every run that ends with an error message.
inline constexpr int kFailureStatus = 1;

// How far a look reads config.txt: past where rulepaint stops reading, at
// most kLookPastStop bytes more; it keeps the first kLookKeptBytes, and no
// more than kLookKeptLines lines (the lines it shows and warns about; past
// them only the lines that make the rules);
// of a FIFO or a device at most kLookStreamBytes; and it waits at most
// kLookWaitMilliseconds for a FIFO's or a device's next bytes.
inline constexpr uint64_t kLookPastStop = uint64_t{64} << 10;
inline constexpr size_t kLookKeptBytes = size_t{4} << 20;
inline constexpr uint64_t kLookKeptLines = 65536;
inline constexpr uint64_t kLookStreamBytes = uint64_t{1} << 30;
inline constexpr int kLookWaitMilliseconds = 500;

// Where a run's messages go, in the order they are printed.
class MessageSink {
 public:
  virtual ~MessageSink() = default;
  virtual void print(const char* message) = 0;
};

// The files one run touches. Run control decides every step; these only open,
// look and close.
class RunFiles {
 public:
  virtual ~RunFiles() = default;
  // `name` (config.txt, the template) opened for binary reading; nullptr when
  // it cannot be opened or is a directory. The caller closes it.
  virtual std::FILE* open_for_reading(const char* name) = 0;
  // What stat() gives for `name`; false when it gives nothing.
  virtual bool stat_name(const char* name, struct stat& info) = 0;
  // The output created or truncated; nullptr when it cannot be opened. Stays
  // valid until close_output.
  virtual ByteSink* open_output(const char* name) = 0;
  // Closes the open output; false when closing failed.
  virtual bool close_output() = 0;
  // Adds to `open` what is known of the last open: why it failed, whether it
  // would wait, whether writing it can be forecast.
  virtual void describe_last_open(OpenRecord& open) { (void)open; }
  // For a look: the size past which a write to the open output fails (the
  // file-size limit rulepaint inherits). A real run meets the limit itself.
  virtual uint64_t output_size_limit() const { return kNoSizeLimit; }
  // For a look: why what `name` reaches cannot be forecast for sure, where
  // that is so without opening it (one of rulepaint's own descriptors).
  virtual std::string forecast_note(const char* name) {
    (void)name;
    return "";
  }
  // The tool's pixel stage: every pixel into `sink` after the header `buffer`
  // holds, from `rules` (the table compiled along the rows for `size`). A
  // page that paints bands paints only its own here.
  virtual PixelResult paint(const RuleTable& table, std::shared_ptr<const CompiledRules> rules,
                            ImageSize size, OutputBuffer& buffer, ByteSink& sink);
};

// Runs the whole job once through `files` as `options` say, printing the
// tool's messages to `messages` (may be null) and recording everything in
// `trace`; returns the exit status. Never ends the process and throws
// nothing, so it can run again and again in one process.
int run_job(RunFiles& files, MessageSink* messages, const RunOptions& options, RunTrace& trace);

// Whether `output_name` is an existing regular file that is the file open as
// `config` or as `template_stream` (the latter may be nullptr): gives
// output_is_config, output_is_template, or complete for neither. Devices are
// never compared.
RunEnding output_is_input(RunFiles& files, const char* output_name, std::FILE* config,
                          std::FILE* template_stream);

// A name line as the run reads it: at most 99 characters, its LF removed; a
// read that yields nothing gives the empty name.
void read_name(TextInput& input, char* name);

// rulepaint's own files: names as written, from the current directory.
class RealFiles final : public RunFiles {
 public:
  ~RealFiles() override;
  std::FILE* open_for_reading(const char* name) override;
  bool stat_name(const char* name, struct stat& info) override;
  ByteSink* open_output(const char* name) override;
  bool close_output() override;

 private:
  std::FILE* output_ = nullptr;
  FileSink sink_{nullptr};
};

// The tool: the job in the current directory, printing to standard output.
// Returns the exit status.
int run_rulepaint();

// What an in-process run printed and how it ended.
struct RunReport {
  int status = 0;
  std::string printed;  // exactly the bytes rulepaint prints
};

// The same job as run_rulepaint in the current directory, with what it prints
// kept in memory: for a page or a test that runs it many times in one process.
RunReport run_rulepaint_in_process();

// A look at the run of rulepaint in the folder of `config_path`, with that
// file's bytes as its config.txt (read once): nothing is written.
std::unique_ptr<const RunTrace> look_at_run(const std::string& config_path,
                                            RunOptions options = {RunMode::look, 0});

}  // namespace rulepaint
