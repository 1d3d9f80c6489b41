// rulepaint-check's findings for one rule file: every error at its place, the
// forecast of what rulepaint run in the file's folder does, and which lines
// each rule came from. It walks rulepaint's own steps with rulepaint's own
// reader, compiler and painter, and changes nothing on disk.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "check/diagnostics.h"

namespace rulepaint::check {

// What rulepaint would do.
struct Forecast {
  std::string stdout_bytes;              // exactly what it prints
  int status = 0;                        // its exit status
  std::optional<uint64_t> output_bytes;  // the output's size after it; none when never opened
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
  std::string bytes;                    // the file's bytes, for showing its lines
  std::vector<Diagnostic> diagnostics;  // in the order a run meets them
  Forecast rulepaint;
  std::vector<RuleOrigin> rules;  // the rules as read, in order

  int count(Severity severity) const;
};

// Checks `file` (config.txt when null): the forecast is of rulepaint run in
// the file's folder with the file's bytes as its config.txt.
CheckReport check_file(const char* file);

}  // namespace rulepaint::check
