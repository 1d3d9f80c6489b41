// The engine's entry points for the playground's Web Worker. Each call works in
// the current folder, which the worker sets to the call's in-memory folder.
#include <emscripten/emscripten.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "check/render.h"
#include "image/bitmap_header.h"
#include "image/compiled_rules.h"
#include "rulepaint.h"
#include "run_control.h"
#include "text_input.h"

namespace {

// What the latest call printed, until the worker has copied it out. The
// worker makes one call at a time, so one buffer is enough.
std::string printed;

}  // namespace

extern "C" {

// 54 + 3 x width x height for the template that line 1 of config.txt names, as
// a look at the run reads them; -1 when either cannot be read or the template
// is too short.
EMSCRIPTEN_KEEPALIVE double rp_picture_bytes() {
  const auto trace = rulepaint::look_at_run("config.txt");
  if (!trace->header_read) return -1;
  return rulepaint::kHeaderBytes + 3.0 * trace->size.width * trace->size.height;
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

// Which rule and branch paint pixel (x, y) (y = 0 at the bottom) in the run of
// the current folder, from the compiled rules as the painters decide it, as
// JSON: {"rule": k or -1, "branch": "then" | "else" | null, "fault": message
// or null, "colour": [b, g, r]}; {"rule": null, "stops": true} when the run
// stops before painting.
EMSCRIPTEN_KEEPALIVE const char* rp_inspect(int x, int y) {
  const auto trace = rulepaint::look_at_run("config.txt");
  if (trace->ending != rulepaint::RunEnding::complete &&
      trace->ending != rulepaint::RunEnding::evaluation_fault) {
    printed = R"({"rule":null,"stops":true})";
    return printed.c_str();
  }
  const auto compiled = rulepaint::compile_rules(trace->rule_table, trace->size);
  const rulepaint::ServingRule serving = rulepaint::serving_rule(*compiled, x, y);
  const char* branch = serving.branch == rulepaint::ServingRule::kThen   ? R"("then")"
                       : serving.branch == rulepaint::ServingRule::kElse ? R"("else")"
                                                                         : "null";
  char head[96];
  std::snprintf(head, sizeof head, R"({"rule":%d,"branch":%s,"colour":[%d,%d,%d],"fault":)",
                serving.rule, branch, serving.colour[0], serving.colour[1], serving.colour[2]);
  printed = head;
  if (serving.fault == nullptr) {
    printed += "null";
  } else {
    // The messages are plain ASCII; only the quote, the backslash and the
    // line feed need escaping.
    printed += '"';
    for (const char* c = serving.fault; *c != '\0'; ++c) {
      if (*c == '\n') printed += "\\n";
      else if (*c == '"' || *c == '\\') printed += std::string("\\") + *c;
      else printed += *c;
    }
    printed += '"';
  }
  printed += '}';
  return printed.c_str();
}

}  // extern "C"
