// The run's record for the npm package and the language server, beside the
// playground's entry points: what the reader saw of the current folder's
// config.txt (names, pieces, rule lines, rules, header, paint) as JSON.
#include <emscripten/emscripten.h>

#include <string>

#include "check/trace_json.h"

namespace {
std::string traced;  // until the caller has copied it out
}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE const char* rp_trace() {
  traced = rulepaint::check::look_json();
  return traced.c_str();
}
