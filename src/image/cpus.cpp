/*
 * Sizes a run from the CPUs the calling thread may use, and lists them at construction so that
 * helper threads can later spread out over them.
 */
#include "image/cpus.h"

#include <algorithm>

#if RULEPAINT_THREADS
#include <thread>
#endif

namespace rulepaint {

int worker_count() {
#if RULEPAINT_THREADS
  int cpus = 0;
#if defined(__linux__)
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) cpus = CPU_COUNT(&set);
#endif
  if (cpus <= 0) cpus = static_cast<int>(std::thread::hardware_concurrency());
  // hardware_concurrency() may return 0 for an unknown count, which becomes 1 here.
  return std::clamp(cpus, 1, kMaxWorkers);
#else
  return 1;
#endif
}

CpuPlaces::CpuPlaces() {
#if RULEPAINT_THREADS && defined(__linux__)
  if (sched_getaffinity(0, sizeof mask_, &mask_) != 0) return;
  const int here = sched_getcpu();
  int next = 1;
  for (int cpu = 0; cpu < CPU_SETSIZE && next < kMaxWorkers; ++cpu) {
    // Slot 0 stays -1, as do slots left over when the mask has few CPUs.
    if (CPU_ISSET(cpu, &mask_) && cpu != here) cpus_[next++] = cpu;
  }
  known_ = true;
#endif
}

void CpuPlaces::move_to_own_cpu(int index) const {
#if RULEPAINT_THREADS && defined(__linux__)
  // Helper 0 takes slot 1 and helper 14 slot 15; helper 15 wraps round to slot 1.
  const int cpu = cpus_[1 + index % (kMaxWorkers - 1)];
  if (!known_ || cpu < 0) return;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(cpu, &one);
  // Either call failing leaves the helper where the system put it.
  if (sched_setaffinity(0, sizeof one, &one) == 0) sched_setaffinity(0, sizeof mask_, &mask_);
#else
  (void)index;
#endif
}

}  // namespace rulepaint
