// How an evaluation outside a run stops: the reference evaluator and a faulty
// program run directly end the process with a message. A run itself never
// comes here; run control ends it through its own seam and returns the status.
#pragma once

namespace rulepaint {

// Exit status of every run that ends with an error message.
inline constexpr int kFailureStatus = 1;

// Prints `message` to standard output, flushes every open stream and ends the
// process with `status`. Never returns.
[[noreturn]] void end_run(int status, const char* message);

// Test seam: a handler that replaces the process ending. It must not return
// (a test handler throws); nullptr restores the default.
using RunEndHandler = void (*)(int status, const char* message);
void set_run_end_handler(RunEndHandler handler);

}  // namespace rulepaint
