// The one way a run stops: a message, the flush of what must be kept, an exit status.
#pragma once

namespace rulepaint {

// Exit status of every run that ends with an error message.
inline constexpr int kFailureStatus = 1;

// What ends a run: prints `message` to standard output, flushes every open
// stream and ends the process with `status`. Never returns.
[[noreturn]] void end_run(int status, const char* message);

// Prints a warning that does not end the run (to standard output, like every message).
void print_message(const char* message);

// Test seam: a handler that replaces the process ending. It must not return
// (a test handler throws); nullptr restores the default.
using RunEndHandler = void (*)(int status, const char* message);
void set_run_end_handler(RunEndHandler handler);

}  // namespace rulepaint
