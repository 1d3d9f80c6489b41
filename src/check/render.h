// rulepaint-check's report for people (GCC-style lines with the source line
// and a caret under the place) and for programs (one JSON object).
#pragma once

#include <string>

#include "check/check.h"

namespace rulepaint::check {

// The report as text: each diagnostic as FILE:LINE:COLUMN: SEVERITY: MESSAGE
// [CODE] with its line and a caret, then a summary line. `colour` adds the
// terminal's colours.
std::string render_text(const CheckReport& report, bool colour);

// The report as one JSON object (file, diagnostics, rulepaint, rules) and a
// line feed; every byte of a name or of rulepaint's output is one code point.
std::string render_json(const CheckReport& report);

}  // namespace rulepaint::check
