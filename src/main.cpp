// rulepaint: paints a bitmap from the rules in ./config.txt. Takes no arguments.
#include <csignal>
#include <cstdlib>  // says whether the C library is glibc
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "run_control.h"

int main() {
  // A reader that goes away and a file-size limit are failed writes, reported
  // as every other one, not deaths by a signal.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
#if defined(__GLIBC__)
  // The output blocks come from the heap, handed back with the process, not
  // each unmapped before it ends (every CPU the process ran on is told).
  mallopt(M_MMAP_THRESHOLD, 256 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
#endif
  return rulepaint::run_rulepaint();
}
