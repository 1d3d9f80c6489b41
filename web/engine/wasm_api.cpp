// The engine's entry points for the playground's Web Worker. Each call works in
// the current folder, which the worker sets to the call's in-memory folder.
#include <emscripten/emscripten.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "check/render.h"
#include "image/bitmap_header.h"
#include "rulepaint.h"
#include "run_control.h"
#include "text_input.h"

namespace {

// What the latest call printed, until the worker has copied it out. The
// worker makes one call at a time, so one buffer is enough.
std::string printed;

}  // namespace

extern "C" {

// 54 + 3 x width x height for the template that line 1 of config.txt names, read
// as the run reads them; -1 when either cannot be read or the template is too short.
EMSCRIPTEN_KEEPALIVE double rp_picture_bytes() {
  std::FILE* config = std::fopen("config.txt", "rb");
  if (config == nullptr) return -1;
  char name[rulepaint::kNameLineBytes];
  rulepaint::TextInput input(config);
  rulepaint::read_name(input, name);
  std::fclose(config);
  std::FILE* template_stream = std::fopen(name, "rb");
  if (template_stream == nullptr) return -1;
  uint8_t header[rulepaint::kHeaderBytes];
  const bool read = rulepaint::read_bitmap_header(template_stream, header);
  std::fclose(template_stream);
  if (!read) return -1;
  const rulepaint::ImageSize size = rulepaint::header_size(header);
  return rulepaint::kHeaderBytes + 3.0 * size.width * size.height;
}

// One whole run of rulepaint in the current folder; returns its exit status.
// What it printed is then at rp_printed_data, rp_printed_size bytes.
EMSCRIPTEN_KEEPALIVE int rp_run() {
  rulepaint::RunReport report = rulepaint::run_rulepaint_in_process();
  printed = std::move(report.printed);
  return report.status;
}

EMSCRIPTEN_KEEPALIVE const char* rp_printed_data() { return printed.data(); }
EMSCRIPTEN_KEEPALIVE size_t rp_printed_size() { return printed.size(); }

// Exactly what `rulepaint-check --format=json config.txt` prints in the current folder.
EMSCRIPTEN_KEEPALIVE const char* rp_check() {
  printed = rulepaint::check::check_report_json(nullptr);
  return printed.c_str();
}

}  // extern "C"
