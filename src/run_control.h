// The run: the files named by config.txt, the order of the stages, how it ends.
// The steps are written once, over RunFiles: rulepaint runs them on the real
// files, rulepaint-check on a forecast that only looks.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "image/bitmap_header.h"
#include "image/output_buffer.h"
#include "image/pixel_generator.h"
#include "rulepaint.h"
#include "text_input.h"

namespace rulepaint {

// Every way a run ends, in the order in which a run can meet them.
enum class RunEnding : uint8_t {
  complete,             // the whole image was written (status 0)
  config_unopenable,    // "config.txt file open failed"
  template_unopenable,  // "file %s open failed" for line 1
  output_is_config,     // "file %s is also config.txt"
  output_is_template,   // "file %s is also the template"
  output_unopenable,    // "file %s open failed" for line 2
  ended_in_names,       // config.txt ended while line 2 was read: "no expression processed"
  bad_line,             // "error found in line %d"
  no_rule,              // no if line: "no expression processed"
  template_short,       // "file %s too short for a bitmap header"
  evaluation_fault,     // the fault's own message
  write_failed,         // "file %s write failed"
};

// Where a run's messages go, in the order they are printed.
class MessageSink {
 public:
  virtual ~MessageSink() = default;
  virtual void print(const char* message) = 0;
};

// Messages kept in memory, appended to `out`.
class MemoryMessages final : public MessageSink {
 public:
  explicit MemoryMessages(std::string& out) : out_(out) {}
  void print(const char* message) override { out_ += message; }

 private:
  std::string& out_;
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
  // The pixel stage; a forecast may skip painting when no text can fault.
  virtual PixelResult paint(const RuleTable& table, ImageSize size, OutputBuffer& buffer,
                            ByteSink& sink);
};

// Everything one run owns, in fixed storage provided by the caller, so that
// nothing of a run lives in a file-scope variable. What the run found stays
// here for the caller to look at.
struct RunState {
  RuleTable rule_table;
  char template_name[kNameLineBytes] = {};
  char output_name[kNameLineBytes] = {};
  OutputBuffer output_buffer;
  ImageSize size{};  // once the header was read
  RunEnding ending = RunEnding::complete;
  int bad_line = 0;             // the reader's number of the bad line
  const char* fault = nullptr;  // the evaluation fault's message
  bool output_opened = false;   // the output was created or truncated
};

// Runs the whole job once through `files`, printing to `messages`, and returns
// the exit status. Never ends the process and throws nothing, so it can run
// again and again in one process.
int run_job(RunFiles& files, MessageSink& messages, RunState& state);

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

}  // namespace rulepaint
