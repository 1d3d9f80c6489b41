// rulepaint: paints a bitmap from the rules in ./config.txt. Takes no arguments.
#include <cstdlib>  // says whether the C library is glibc
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "run_control.h"

int main() {
#if defined(__GLIBC__)
  // A run makes a few allocations of megabytes (compiled rules, painters,
  // output blocks), each its own mapping by default, handed back one by one
  // before the process ends: each hand-back tells every CPU the process ran
  // on, a sixth of a small picture's run. From the heap instead, they are
  // handed back with the process.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
#endif
  return rulepaint::run_rulepaint();
}
