/*
 * Installs a process-wide handler that throws RunEnded when constructed and clears it when
 * destroyed, so traps must not nest.
 */
#include "support/run_end_trap.h"

#include "run_end.h"

namespace rulepaint::testing {
namespace {

// Throwing also satisfies [[noreturn]], since control never comes back to the caller; the message
// is copied into RunEnded's string.
[[noreturn]] void throw_run_ended(int status, const char* message) {
  throw RunEnded{status, message};
}

}  // namespace

RunEndTrap::RunEndTrap() { set_run_end_handler(throw_run_ended); }
RunEndTrap::~RunEndTrap() { set_run_end_handler(nullptr); }

}  // namespace rulepaint::testing
