// rulepaint-check's findings for one rule file: every error at its place, the
// forecast of what rulepaint run in the file's folder does, and which lines
// each rule came from. All of it is read from the record of a look at the run
// (RunTrace), so it cannot disagree with rulepaint.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check/diagnostics.h"
#include "run_trace.h"

namespace rulepaint::check {

// What rulepaint would do.
struct Forecast {
  std::string stdout_bytes;              // exactly what it prints
  int status = 0;                        // its exit status
  std::optional<uint64_t> output_bytes;  // the output's size after it; none when never opened
  bool certain = true;                   // false where only writing or waiting could tell
  std::string note;                      // when not certain, why
};

// The lines of the file that made a rule: its if line and the then and else
// lines whose texts it keeps (the later one when a line was repeated); 0 for
// none. File lines, as in diagnostics.
struct RuleOrigin {
  int if_line = 0;
  int then_line = 0;
  int else_line = 0;
};

struct CheckReport {
  std::string file;                     // as given
  std::vector<Diagnostic> diagnostics;  // in the order a run meets them
  Forecast rulepaint;
  std::vector<RuleOrigin> rules;  // the rules as read, in order
  std::shared_ptr<const RunTrace> trace;  // what the look saw

  int count(Severity severity) const;
  // The file's bytes as read, for showing its lines.
  std::string_view bytes() const;
};

// The report on what `trace` (a look) saw of the run, for the file named `file`.
CheckReport check_trace(std::shared_ptr<const RunTrace> trace, const std::string& file);

}  // namespace rulepaint::check
