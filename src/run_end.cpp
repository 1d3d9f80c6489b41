#include "run_end.h"

#include <cstdio>
#include <cstdlib>

namespace rulepaint {
namespace {

RunEndHandler run_end_handler = nullptr;

}  // namespace

void end_run(int status, const char* message) {
  if (run_end_handler != nullptr) {
    run_end_handler(status, message);
    std::abort();  // a handler that returns would break the promise of never returning
  }
  std::fputs(message, stdout);
  // exit() flushes and closes every stream still open, so no printed message
  // and no byte already handed to a stream is lost.
  std::exit(status);
}

void set_run_end_handler(RunEndHandler handler) { run_end_handler = handler; }

}  // namespace rulepaint
