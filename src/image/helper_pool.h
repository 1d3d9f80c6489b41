// Helper threads that, once started, stay for the life of the process and
// work for one run after another: a thread's start and end cost more than a
// small picture's painting.
#pragma once

#include <chrono>

#include "image/cpus.h"

namespace rulepaint {

using Clock = std::chrono::steady_clock;

// How long a waiting thread watches for a change before it sleeps: about a
// block's write, within which a waiting worker is needed again.
inline constexpr std::chrono::microseconds kWatch{250};

// What a helper thread runs: one worker of one run.
class HelperJob {
 public:
  virtual void work(int worker) = 0;

 protected:
  ~HelperJob() = default;
};

#if RULEPAINT_THREADS
// Has a helper thread run job.work(worker): the helper's index, or -1 when no
// thread could be had (fewer workers then paint the same pixels).
int hand_to_helper(HelperJob& job, int worker);

// Frees helper `index`: at once if it has not begun the job it was handed
// (it never will), else once it has left it, watching for up to `watch`
// before sleeping.
void take_back_helper(int index, Clock::duration watch);
#endif

}  // namespace rulepaint
