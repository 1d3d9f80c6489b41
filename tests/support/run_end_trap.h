// Observing the end of a run in-process: while a RunEndTrap lives, end_run
// throws RunEnded instead of ending the process.
#pragma once

#include <string>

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

}  // namespace rulepaint::testing
