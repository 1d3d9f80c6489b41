#include "run_control.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "image/bitmap_header.h"
#include "image/output_buffer.h"
#include "image/pixel_generator.h"
#include "rules/rule_reader.h"
#include "rulepaint.h"
#include "run_end.h"
#include "text_input.h"

namespace rulepaint {
namespace {

// Fixed storage of the run: it lasts the whole run and is never on the heap.
RuleTable rule_table;
char template_name[kNameLineBytes];
char output_name[kNameLineBytes];
OutputBuffer output_buffer;
// The run's streams. A run leaves the process when it ends, so they are left
// open only when a test seam stopped an earlier run in-process.
std::FILE* config = nullptr;
std::FILE* template_stream = nullptr;
std::FILE* output = nullptr;

void close_left_open(std::FILE*& stream) {
  if (stream != nullptr) std::fclose(stream);
  stream = nullptr;
}

// Lets in-process runs (fuzzing, tests) follow one another without leaking a
// stream or a buffered byte from the run before.
void reset_run_storage() {
  close_left_open(config);
  close_left_open(template_stream);
  close_left_open(output);
  output_buffer.fill = 0;
}

bool is_directory(std::FILE* stream) {
  struct stat info {};
  return fstat(fileno(stream), &info) == 0 && S_ISDIR(info.st_mode);
}

// A directory opens for reading on POSIX systems but holds no file: count it
// as a failed open.
std::FILE* open_file(const char* name, const char* mode) {
  std::FILE* stream = std::fopen(name, mode);
  if (stream != nullptr && is_directory(stream)) {
    std::fclose(stream);
    return nullptr;
  }
  return stream;
}

[[noreturn]] void end_with_name(const char* format, const char* name) {
  char message[kNameLineBytes + 64];
  std::snprintf(message, sizeof message, format, name);
  end_run(kFailureStatus, message);
}

// A name line: at most 99 characters, its LF removed; a read that yields
// nothing gives the empty name.
void read_name(TextInput& input, char* name) {
  if (!input.read_line(name, kNameLineBytes)) {
    name[0] = '\0';
    return;
  }
  size_t length = std::strlen(name);
  if (length > 0 && name[length - 1] == '\n') name[length - 1] = '\0';
}

}  // namespace

int run_rulepaint() {
  reset_run_storage();
  config = open_file("config.txt", "rb");
  if (config == nullptr) end_run(kFailureStatus, "config.txt file open failed\n");
  TextInput input(config);

  read_name(input, template_name);
  template_stream = open_file(template_name, "rb");
  if (template_stream == nullptr) end_with_name("file %s open failed\n", template_name);

  read_name(input, output_name);
  output = open_file(output_name, "wb");
  if (output == nullptr) end_with_name("file %s open failed\n", output_name);
  // Pixels leave in large blocks of our own, so a failed write shows at the
  // block that failed rather than at some later flush.
  std::setvbuf(output, nullptr, _IONBF, 0);

  if (input.at_end()) end_run(kFailureStatus, "no expression processed\n");

  int bad_line = 0;
  if (!read_rule_file(input, rule_table, &bad_line)) {
    char message[48];
    std::snprintf(message, sizeof message, "error found in line %d\n", bad_line);
    end_run(kFailureStatus, message);
  }
  if (rule_table.last_rule < 0) end_run(kFailureStatus, "no expression processed\n");
  if (rule_table.last_rule >= kMaxRules - 1) print_message("too many lines\n");
  close_left_open(config);

  ImageSize size{};
  if (!copy_bitmap_header(template_stream, output_buffer, size)) {
    end_with_name("file %s too short for a bitmap header\n", template_name);
  }
  close_left_open(template_stream);

  FileSink sink(output);
  const PixelResult result = generate_pixels(rule_table, size, output_buffer, sink);
  if (result.fault != nullptr) end_run(kFailureStatus, result.fault);
  const bool closed = std::fclose(output) == 0;
  output = nullptr;
  if (result.write_failed || !closed) {
    end_with_name("file %s write failed\n", output_name);
  }
  return 0;
}

}  // namespace rulepaint
