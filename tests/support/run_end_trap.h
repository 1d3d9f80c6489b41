// Observing the end of a run in-process: while a RunEndTrap lives, end_run
// throws RunEnded instead of ending the process.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "expr/program.h"
#include "run_end.h"

namespace rulepaint::testing {

struct RunEnded {
  int status;
  std::string message;
};

class RunEndTrap {
 public:
  RunEndTrap();
  ~RunEndTrap();
  RunEndTrap(const RunEndTrap&) = delete;
  RunEndTrap& operator=(const RunEndTrap&) = delete;
};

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

// Runs `evaluate` (which must have a RunEndTrap in force to be observed
// ending) and reports how it went.
template <typename Evaluate>
Outcome outcome_of(Evaluate evaluate) {
  Outcome outcome;
  try {
    outcome.value = evaluate();
  } catch (const RunEnded& ended) {
    outcome.ended = true;
    outcome.status = ended.status;
    outcome.message = ended.message;
  }
  return outcome;
}

// The same for a compiled program, whose fault a run ends with at status 1.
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
