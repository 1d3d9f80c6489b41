#include "image/helper_pool.h"

#if RULEPAINT_THREADS
#include <pthread.h>

#include <atomic>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

namespace rulepaint {
namespace {

class HelperPool {
 public:
  static HelperPool& get() {
    // Never destroyed: its threads wait until the process ends.
    static HelperPool* const pool = [] {
      HelperPool* made = new HelperPool;
      // A child process has none of the threads: it starts afresh.
      pthread_atfork(nullptr, nullptr, [] { new (&get()) HelperPool; });
      return made;
    }();
    return *pool;
  }

  int hand(HelperJob& job, int worker) {
    std::lock_guard guard(mutex_);
    int index = -1;
    for (int i = 0; i < kHelpers && index < 0; ++i) {
      // Acquire: the helper's reads of its last job happened before it was freed.
      if (helpers_[i].started && helpers_[i].state.load(std::memory_order_acquire) == kFree) {
        index = i;
      }
    }
    for (int i = 0; i < kHelpers && index < 0; ++i) {
      if (!helpers_[i].started) index = i;
    }
    if (index < 0) return -1;
    Helper& helper = helpers_[index];
    helper.job = &job;
    helper.worker = worker;
    helper.state.store(kHanded, std::memory_order_release);
    if (helper.started) {
      helper.state.notify_one();
      return index;
    }
    try {
      std::thread([this, index] { serve(index); }).detach();
    } catch (const std::system_error&) {
      helper.state.store(kFree, std::memory_order_relaxed);
      return -1;
    }
    helper.started = true;
    return index;
  }

  void take_back(int index, Clock::duration watch) {
    std::atomic<int>& state = helpers_[index].state;
    // A helper that has not begun the job never will: a thread still starting
    // need not be waited for.
    int handed = kHanded;
    if (state.compare_exchange_strong(handed, kFree, std::memory_order_acquire)) return;
    const Clock::time_point until = Clock::now() + watch;
    for (unsigned i = 1; state.load(std::memory_order_acquire) == kWorking; ++i) {
      relax_cpu();
      if (i % 64 == 0 && Clock::now() >= until) {
        state.wait(kWorking, std::memory_order_acquire);
      }
    }
    state.store(kFree, std::memory_order_release);
  }

 private:
  // A helper is free, handed a job (set by hand), working on it (set by the
  // helper, unless take_back took the job back first), or has left it (set
  // by the helper) until take_back frees it again.
  static constexpr int kFree = 0;
  static constexpr int kHanded = 1;
  static constexpr int kWorking = 2;
  static constexpr int kLeft = 3;
  // Several runs of one process may paint at once.
  static constexpr int kHelpers = 4 * kMaxWorkers;

  struct Helper {
    std::atomic<int> state{kFree};
    HelperJob* job = nullptr;  // written before state becomes kHanded
    int worker = 0;
    bool started = false;  // its thread exists; guarded by mutex_
  };

  void serve(int index) {
    places_.move_to_own_cpu(index);
    Helper& helper = helpers_[index];
    for (;;) {
      // Watching first, as the next run may follow at once; helpers beyond
      // the CPUs do not watch, which would take a CPU a worker needs.
      const Clock::time_point until =
          Clock::now() + (index + 1 < cpus_ ? kWatch : Clock::duration::zero());
      for (unsigned i = 1; helper.state.load(std::memory_order_acquire) != kHanded; ++i) {
        relax_cpu();
        if (i % 64 == 0 && Clock::now() >= until) break;
      }
      for (int state; (state = helper.state.load(std::memory_order_acquire)) != kHanded;) {
        helper.state.wait(state, std::memory_order_acquire);
      }
      int handed = kHanded;
      if (!helper.state.compare_exchange_strong(handed, kWorking, std::memory_order_acquire)) {
        continue;  // taken back before it began
      }
      helper.job->work(helper.worker);
      helper.state.store(kLeft, std::memory_order_release);
      helper.state.notify_all();
    }
  }

  std::mutex mutex_;
  Helper helpers_[kHelpers];
  CpuPlaces places_;
  int cpus_ = worker_count();
};

}  // namespace

int hand_to_helper(HelperJob& job, int worker) { return HelperPool::get().hand(job, worker); }

void take_back_helper(int index, Clock::duration watch) {
  HelperPool::get().take_back(index, watch);
}

}  // namespace rulepaint
#endif
