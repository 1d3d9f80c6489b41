// The CPUs a run may paint on: how many, and a place for each worker.
#pragma once

// WebAssembly builds without pthreads have no threads to start: they take the
// one-worker path, which starts none.
#if !defined(__EMSCRIPTEN__) || defined(__EMSCRIPTEN_PTHREADS__)
#define RULEPAINT_THREADS 1
#else
#define RULEPAINT_THREADS 0
#endif

#if RULEPAINT_THREADS && defined(__linux__)
#include <sched.h>
#endif

namespace rulepaint {

// Workers of one run at most: beyond this, writing bounds a run anyway.
inline constexpr int kMaxWorkers = 16;

// How many workers a run has: the CPUs of the process's affinity mask, 1 to
// kMaxWorkers; 1 in builds without threads.
int worker_count();

// Tells the CPU that this thread is watching memory in a loop.
inline void relax_cpu() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// A CPU of its own for each helper thread to start on: a new thread starts on
// its starter's CPU and may stay there a while, both then painting at half
// speed. A helper moves at once to a CPU of the mask no other took, then may
// run anywhere in the mask again.
class CpuPlaces {
 public:
  CpuPlaces();
  // Called first by helper thread `index` (from 0) on itself.
  void move_to_own_cpu(int index) const;

 private:
#if RULEPAINT_THREADS && defined(__linux__)
  cpu_set_t mask_;
  bool known_ = false;
  int cpus_[kMaxWorkers] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
#endif
};

}  // namespace rulepaint
