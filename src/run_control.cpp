#include "run_control.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "rules/rule_reader.h"
#include "run_end.h"

namespace rulepaint {
namespace {

bool is_directory(std::FILE* stream) {
  struct stat info {};
  return fstat(fileno(stream), &info) == 0 && S_ISDIR(info.st_mode);
}

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// One run in progress: the streams it holds and the one way it ends.
class Run {
 public:
  Run(RunFiles& files, MessageSink& messages, RunState& state)
      : files_(files), messages_(messages), state_(state) {}

  int go();

 private:
  // The one seam every run ends through: the message, then every stream still
  // open closed (so each byte handed to the output stays there), then the status.
  int end(RunEnding ending, const char* message);
  int end_with_name(RunEnding ending, const char* format, const char* name);

  RunFiles& files_;
  MessageSink& messages_;
  RunState& state_;
  std::FILE* config_ = nullptr;
  std::FILE* template_ = nullptr;
  bool output_open_ = false;
};

int Run::end(RunEnding ending, const char* message) {
  state_.ending = ending;
  if (message != nullptr) messages_.print(message);
  if (config_ != nullptr) std::fclose(config_);
  if (template_ != nullptr) std::fclose(template_);
  config_ = template_ = nullptr;
  if (output_open_) files_.close_output();
  output_open_ = false;
  return ending == RunEnding::complete ? 0 : kFailureStatus;
}

int Run::end_with_name(RunEnding ending, const char* format, const char* name) {
  char message[kNameLineBytes + 64];
  std::snprintf(message, sizeof message, format, name);
  return end(ending, message);
}

int Run::go() {
  state_.output_buffer.fill = 0;
  state_.size = {};
  state_.ending = RunEnding::complete;
  state_.bad_line = 0;
  state_.fault = nullptr;
  state_.output_opened = false;
  config_ = files_.open_for_reading("config.txt");
  if (config_ == nullptr) return end(RunEnding::config_unopenable, "config.txt file open failed\n");
  TextInput input(config_);

  read_name(input, state_.template_name);
  template_ = files_.open_for_reading(state_.template_name);
  if (template_ == nullptr) {
    return end_with_name(RunEnding::template_unopenable, "file %s open failed\n",
                         state_.template_name);
  }

  read_name(input, state_.output_name);
  // Opening an output that is one of the inputs for writing would destroy it.
  switch (output_is_input(files_, state_.output_name, config_, template_)) {
    case RunEnding::output_is_config:
      return end_with_name(RunEnding::output_is_config, "file %s is also config.txt\n",
                           state_.output_name);
    case RunEnding::output_is_template:
      return end_with_name(RunEnding::output_is_template, "file %s is also the template\n",
                           state_.output_name);
    default:
      break;
  }
  ByteSink* output = files_.open_output(state_.output_name);
  if (output == nullptr) {
    return end_with_name(RunEnding::output_unopenable, "file %s open failed\n", state_.output_name);
  }
  state_.output_opened = output_open_ = true;

  if (input.at_end()) return end(RunEnding::ended_in_names, "no expression processed\n");

  if (!read_rule_file(input, state_.rule_table, &state_.bad_line)) {
    char message[48];
    std::snprintf(message, sizeof message, "error found in line %d\n", state_.bad_line);
    return end(RunEnding::bad_line, message);
  }
  if (state_.rule_table.last_rule < 0) return end(RunEnding::no_rule, "no expression processed\n");
  if (state_.rule_table.last_rule >= kMaxRules - 1) messages_.print("too many lines\n");
  std::fclose(config_);
  config_ = nullptr;

  if (!copy_bitmap_header(template_, state_.output_buffer, state_.size)) {
    return end_with_name(RunEnding::template_short, "file %s too short for a bitmap header\n",
                         state_.template_name);
  }
  std::fclose(template_);
  template_ = nullptr;

  const PixelResult result =
      files_.paint(state_.rule_table, state_.size, state_.output_buffer, *output);
  if (result.fault != nullptr) {
    state_.fault = result.fault;
    return end(RunEnding::evaluation_fault, result.fault);
  }
  const bool closed = files_.close_output();
  output_open_ = false;
  if (result.write_failed || !closed) {
    return end_with_name(RunEnding::write_failed, "file %s write failed\n", state_.output_name);
  }
  return end(RunEnding::complete, nullptr);
}

class StdoutMessages final : public MessageSink {
 public:
  void print(const char* message) override { std::fputs(message, stdout); }
};

// The run's storage, made once per run before it starts: 512 KiB of output
// block are too large for a stack (a WebAssembly one above all).
std::unique_ptr<RunState> new_run_state() {
  return std::unique_ptr<RunState>(new RunState);
}

}  // namespace

PixelResult RunFiles::paint(const RuleTable& table, ImageSize size, OutputBuffer& buffer,
                            ByteSink& sink) {
  return generate_pixels(table, size, buffer, sink);
}

RunEnding output_is_input(RunFiles& files, const char* output_name, std::FILE* config,
                          std::FILE* template_stream) {
  struct stat output {};
  if (!files.stat_name(output_name, output) || !S_ISREG(output.st_mode)) {
    return RunEnding::complete;
  }
  struct stat input {};
  if (fstat(fileno(config), &input) == 0 && same_file(output, input)) {
    return RunEnding::output_is_config;
  }
  if (template_stream != nullptr && fstat(fileno(template_stream), &input) == 0 &&
      same_file(output, input)) {
    return RunEnding::output_is_template;
  }
  return RunEnding::complete;
}

int run_job(RunFiles& files, MessageSink& messages, RunState& state) {
  return Run(files, messages, state).go();
}

void read_name(TextInput& input, char* name) {
  if (!input.read_line(name, kNameLineBytes)) {
    name[0] = '\0';
    return;
  }
  size_t length = std::strlen(name);
  if (length > 0 && name[length - 1] == '\n') name[length - 1] = '\0';
}

RealFiles::~RealFiles() {
  close_output();
}

// A directory opens for reading on POSIX systems but holds no file: count it
// as a failed open.
std::FILE* RealFiles::open_for_reading(const char* name) {
  std::FILE* stream = std::fopen(name, "rb");
  if (stream != nullptr && is_directory(stream)) {
    std::fclose(stream);
    return nullptr;
  }
  return stream;
}

bool RealFiles::stat_name(const char* name, struct stat& info) {
  return ::stat(name, &info) == 0;
}

ByteSink* RealFiles::open_output(const char* name) {
  output_ = std::fopen(name, "wb");
  if (output_ == nullptr) return nullptr;
  // Pixels leave in large blocks of our own, so a failed write shows at the
  // block that failed rather than at some later flush.
  std::setvbuf(output_, nullptr, _IONBF, 0);
  sink_ = FileSink(output_);
  return &sink_;
}

bool RealFiles::close_output() {
  if (output_ == nullptr) return true;
  const bool closed = std::fclose(output_) == 0;
  output_ = nullptr;
  return closed;
}

int run_rulepaint() {
  const std::unique_ptr<RunState> state = new_run_state();
  RealFiles files;
  StdoutMessages messages;
  return run_job(files, messages, *state);
}

RunReport run_rulepaint_in_process() {
  RunReport report;
  const std::unique_ptr<RunState> state = new_run_state();
  RealFiles files;
  MemoryMessages messages(report.printed);
  report.status = run_job(files, messages, *state);
  return report;
}

}  // namespace rulepaint
