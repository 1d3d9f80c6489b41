// One evaluation's outcome as a run would see it, for comparing the compiled
// form with the reference.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "expr/program.h"
#include "run_control.h"

namespace rulepaint::testing {

// What one evaluation gave: a value, or the end of the run.
struct Outcome {
  bool ended = false;
  int status = 0;
  std::string message;
  int32_t value = 0;

  bool operator==(const Outcome&) const = default;
  std::string describe() const {
    return ended ? "run ended, status " + std::to_string(status) + ", message \"" + message + '"'
                 : "value " + std::to_string(value);
  }
};

inline std::ostream& operator<<(std::ostream& out, const Outcome& o) {
  return out << o.describe();
}

// What a program or the reference evaluator gave: its fault ends a run at the
// failure status.
inline Outcome outcome_of(const ProgramValue& result) {
  Outcome outcome;
  if (result.fault != nullptr) {
    outcome.ended = true;
    outcome.status = kFailureStatus;
    outcome.message = result.fault;
  } else {
    outcome.value = result.value;
  }
  return outcome;
}

}  // namespace rulepaint::testing
