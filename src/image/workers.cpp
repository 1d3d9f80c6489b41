#include "image/workers.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

// WebAssembly builds without pthreads have no threads to start: they take the
// one-worker path, which starts none.
#if !defined(__EMSCRIPTEN__) || defined(__EMSCRIPTEN_PTHREADS__)
#define RULEPAINT_THREADS 1
#include <pthread.h>

#include <new>
#include <thread>
#if defined(__linux__)
#include <sched.h>
#endif
#else
#define RULEPAINT_THREADS 0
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
  return std::clamp(cpus, 1, kMaxWorkers);
#else
  return 1;
#endif
}

namespace {

// Tells the CPU that this thread is watching memory in a loop.
inline void relax_cpu() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// The lock of a run's state. Held for a few hundred nanoseconds at a time,
// but a worker that sleeps on it may be woken a third of a millisecond after
// it is free on a virtual machine whose CPUs halt when idle, holding up the
// block its finished piece completes. So a worker watches for it to be free
// for tens of microseconds before it sleeps.
class RunLock {
 public:
  void lock() {
    for (int i = 0; i < kWatchTurns; ++i) {
      if (state_.load(std::memory_order_relaxed) == kFree && try_lock()) return;
      relax_cpu();
    }
    // Asleep until free, the state saying that someone may sleep.
    while (state_.exchange(kSleepers, std::memory_order_acquire) != kFree) {
      state_.wait(kSleepers, std::memory_order_relaxed);
    }
  }
  bool try_lock() {
    int free = kFree;
    return state_.compare_exchange_strong(free, kHeld, std::memory_order_acquire,
                                          std::memory_order_relaxed);
  }
  void unlock() {
    if (state_.exchange(kFree, std::memory_order_release) == kSleepers) state_.notify_one();
  }

 private:
  static constexpr int kFree = 0;
  static constexpr int kHeld = 1;
  static constexpr int kSleepers = 2;
  static constexpr int kWatchTurns = 2000;  // tens of microseconds
  std::atomic<int> state_{kFree};
};

// Where the blocks of an image begin and end, in pixels: the first block
// shares its bytes with the header.
struct BlockLayout {
  int64_t total;        // pixels of the image
  int64_t first_count;  // pixels of block 0
  int64_t count;        // pixels of every later block
  size_t header_bytes;

  int64_t start(int64_t block) const {
    return block == 0 ? 0 : std::min(total, first_count + (block - 1) * count);
  }
  int64_t end(int64_t block) const { return std::min(total, first_count + block * count); }
  size_t offset(int64_t block) const { return block == 0 ? header_bytes : 0; }
};

using Clock = std::chrono::steady_clock;

// How long a waiting thread watches for a change before it sleeps: about a
// block's write, within which a painter waiting for a free slot is needed.
constexpr std::chrono::microseconds kWatch{250};

// A CPU of its own for each worker to start on. A new thread starts on the
// CPU of the thread that starts it, and on some systems stays there for
// milliseconds while both are busy: each worker then paints at half speed
// and worker 0 waits to start the next. So each worker moves at once to a
// CPU of the affinity mask that no other worker started on, and may then
// run on any CPU of the mask again, as the system sees fit.
class CpuPlaces {
 public:
  CpuPlaces() {
#if RULEPAINT_THREADS && defined(__linux__)
    if (sched_getaffinity(0, sizeof mask_, &mask_) != 0) return;
    const int here = sched_getcpu();
    int next = 1;
    for (int cpu = 0; cpu < CPU_SETSIZE && next < kMaxWorkers; ++cpu) {
      if (CPU_ISSET(cpu, &mask_) && cpu != here) cpus_[next++] = cpu;
    }
    known_ = true;
#endif
  }

  // Called first by helper thread `index` (from 0) on itself.
  void move_to_own_cpu(int index) const {
#if RULEPAINT_THREADS && defined(__linux__)
    const int cpu = cpus_[1 + index % (kMaxWorkers - 1)];
    if (!known_ || cpu < 0) return;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    // Either call failing leaves the worker where the system put it.
    if (sched_setaffinity(0, sizeof one, &one) == 0) sched_setaffinity(0, sizeof mask_, &mask_);
#else
    (void)index;
#endif
  }

 private:
#if RULEPAINT_THREADS && defined(__linux__)
  cpu_set_t mask_;
  bool known_ = false;
  int cpus_[kMaxWorkers] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
#endif
};

// Nanoseconds per pixel of the last few pieces painted or blocks written. Their
// median, not their mean: a worker the system stops for a while makes one
// piece look slow, not the rules.
class RecentCosts {
 public:
  void add(Clock::duration took, int64_t pixels) {
    if (pixels <= 0) return;
    costs_[next_] =
        std::chrono::duration<double, std::nano>(took).count() / static_cast<double>(pixels);
    next_ = (next_ + 1) % kKept;
    count_ = std::min(count_ + 1, kKept);
  }
  bool empty() const { return count_ == 0; }
  double median() const {
    double sorted[kKept];
    std::copy(costs_, costs_ + count_, sorted);
    std::nth_element(sorted, sorted + count_ / 2, sorted + count_);
    return sorted[count_ / 2];
  }

 private:
  static constexpr int kKept = 15;
  double costs_[kKept] = {};
  int next_ = 0;
  int count_ = 0;
};

// What a helper thread runs: one worker of one run.
class HelperJob {
 public:
  virtual void work(int worker) = 0;

 protected:
  ~HelperJob() = default;
};

#if RULEPAINT_THREADS
// Threads that, once started, stay for the life of the process and work for
// one run after another. A thread's exit and join took about a tenth of a
// millisecond each (its stack handed back, every CPU of the process told of
// it), a millisecond at the end of each run with ten workers: a helper that
// has left its run only waits for the next.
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

  // Has a helper thread run job.work(worker): the helper's index, or -1 when
  // no thread could be had (fewer workers then paint the same pixels).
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

  // Waits until helper `index` has left the job it was handed, and frees it.
  // Watches for up to `watch` before sleeping, as a waiting worker does.
  void take_back(int index, Clock::duration watch) {
    std::atomic<int>& state = helpers_[index].state;
    const Clock::time_point until = Clock::now() + watch;
    for (unsigned i = 1; state.load(std::memory_order_acquire) == kHanded; ++i) {
      relax_cpu();
      if (i % 64 == 0 && Clock::now() >= until) {
        state.wait(kHanded, std::memory_order_acquire);
      }
    }
    state.store(kFree, std::memory_order_release);
  }

 private:
  // A helper is free, handed a job (set by hand), or has left it (set by
  // the helper) until take_back frees it again.
  static constexpr int kFree = 0;
  static constexpr int kHanded = 1;
  static constexpr int kLeft = 2;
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
      // Watching first: the next run may follow at once, and a process that
      // ends kills a watching thread sooner than a sleeping one. Helpers
      // beyond the CPUs do not watch: they would take a CPU a worker needs.
      const Clock::time_point until =
          Clock::now() + (index + 1 < cpus_ ? kWatch : Clock::duration::zero());
      for (unsigned i = 1; helper.state.load(std::memory_order_acquire) != kHanded; ++i) {
        relax_cpu();
        if (i % 64 == 0 && Clock::now() >= until) break;
      }
      for (int state; (state = helper.state.load(std::memory_order_acquire)) != kHanded;) {
        helper.state.wait(state, std::memory_order_acquire);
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
#endif

class OrderedRun final : public HelperJob {
 public:
  OrderedRun(ImageSize size, std::span<RangePainter* const> painters, int workers,
             std::span<OutputBuffer* const> slots, ByteSink& sink)
      : painters_(painters),
        sink_(sink),
        width_(size.width),
        smallest_piece_(std::max<int64_t>(1, painters[0]->piece_pixels())),
        // The first pieces are small, so that what a pixel costs, and so
        // how many workers are wanted, is known soon: W4's first piece of
        // 8192 pixels took 0.4 ms, the second as long again.
        piece_(std::max<int64_t>(1, smallest_piece_ / 8)),
        max_workers_(workers),
        // More workers than CPUs (tests and benchmarks ask for a number):
        // a watching worker would take the CPU of one that paints.
        watch_(workers <= worker_count() ? kWatch : Clock::duration::zero()) {
    const size_t header = slots[0]->fill;
    layout_ = BlockLayout{int64_t{size.width} * size.height,
                          static_cast<int64_t>((kOutputBlockBytes - header) / 3),
                          static_cast<int64_t>(kOutputBlockBytes / 3), header};
    fault_pixel_ = layout_.total;
    largest_piece_ = std::max(smallest_piece_, layout_.count / 4);
    slot_count_ = static_cast<int>(slots.size());
    std::copy(slots.begin(), slots.end(), slots_);
  }

  // Runs the calling thread as worker 0, with the other workers started as
  // painting turns out to need them, and returns once every one has stopped.
  void run() {
    work(0);
#if RULEPAINT_THREADS
    // Worker 1 starts the later ones: once it has left, they are all known.
    HelperPool& pool = HelperPool::get();
    if (helpers_[1] >= 0) pool.take_back(helpers_[1], watch_);
    for (int w = 2; w < kMaxWorkers; ++w) {
      if (helpers_[w] >= 0) pool.take_back(helpers_[w], watch_);
    }
#endif
  }

  // Starts every worker at once rather than as painting needs them.
  void want_all() {
    wanted_ = max_workers_;
  }

  PaintOutcome outcome() const {
    return outcome_;
  }

 private:
  // One worker's loop: write the next block when it is ready and nobody is
  // writing, else start the next worker if it is wanted and this one starts
  // them, else paint the next piece when its block has a slot, else wait.
  // Worker 0 starts worker 1, and worker 1 the others: starting a thread
  // takes tens of microseconds, which worker 0 spends painting the first
  // block instead.
  void work(int worker) override {
    std::unique_lock lock(mutex_);
    while (!over_) {
      if (!writing_ && block_ready(next_write_)) {
        writing_ = true;
        const int64_t block = next_write_;
        const int64_t fault_pixel = fault_pixel_;
        const char* fault = fault_;
        lock.unlock();
        const Clock::time_point begin = Clock::now();
        const bool more = write_block(block, fault_pixel, fault, *painters_[worker]);
        const Clock::duration took = Clock::now() - begin;
        lock.lock();
        write_costs_.add(took, layout_.end(block) - layout_.start(block));
        want_workers();
        writing_ = false;
        if (more) {
          ++next_write_;
          // Watchers see each freed slot at once; sleepers are woken when
          // half the slots are free, not for each one: a wake costs the
          // writer as much as a small block's painting.
          note_change();
          if (++freed_ >= std::max(1, slot_count_ / 2)) {
            freed_ = 0;
            wake_sleepers();
          }
        } else {
          over_ = true;
          wake_all();
        }
      } else if (started_ < wanted_ && worker == (started_ == 1 ? 0 : 1)) {
        start_helpers(lock);
      } else if (claimable()) {
        const int64_t block = claim_block_;
        const int64_t first = claim_start_;
        const int64_t end = piece_end(first, layout_.end(block));
        claim_start_ = end;
        if (end == layout_.end(block) && end < layout_.total) ++claim_block_;
        ++pending_[block % slot_count_];
        lock.unlock();
        const char* fault = nullptr;
        OutputBuffer& slot = *slots_[block % slot_count_];
        uint8_t* out = slot.bytes + layout_.offset(block) + 3 * (first - layout_.start(block));
        const Clock::time_point begin = Clock::now();
        const int64_t finished = painters_[worker]->paint(first, end - first, out, fault);
        const Clock::duration took = Clock::now() - begin;
        lock.lock();
        if (warm_[worker]) {
          paint_costs_.add(took, end - first);
          size_pieces();
          want_workers();
        }
        warm_[worker] = true;  // a worker's first piece pays for cold caches and pages
        --pending_[block % slot_count_];
        if (fault != nullptr && first + finished < fault_pixel_) {
          fault_pixel_ = first + finished;
          fault_ = fault;
        }
      } else {
        wait_for_change(lock);
      }
    }
  }

  // Workers enough that painting keeps up with writing, one more for the
  // writer's own time: painting that costs no more than writing gets two
  // workers, the most costly rules or the fastest sinks every one. Until a
  // block is written a pixel's write is taken to cost kAssumedWriteNanos.
  // But no worker is started for less than kWorkerNanos of painting: a
  // worker costs its thread's start, its painter's first pages and its
  // stop, and W4's rules at 1 x 65535 (about 1.2 ms of painting) took 4.5
  // ms with the three workers 0.5 ms called for, against 3.0 ms with one.
  void want_workers() {
    if (paint_costs_.empty() || wanted_ >= max_workers_) return;
    constexpr double kAssumedWriteNanos = 1.0;
    constexpr double kWorkerNanos = 1000000;
    const double paint = paint_costs_.median();
    const double write = write_costs_.empty() ? kAssumedWriteNanos : write_costs_.median();
    const double left = paint * static_cast<double>(layout_.total - claim_start_);
    const double needed =
        std::min(write > 0 ? paint / write + 2 : max_workers_, left / kWorkerNanos + 1);
    const int workers = needed >= max_workers_ ? max_workers_ : static_cast<int>(needed);
    if (workers > wanted_) {
      wanted_ = workers;
      wake_all();  // the worker that starts the next may be waiting
    }
  }

  // Pieces of cheap rules grow, up to a quarter block, so that a claim stays
  // worth its lock: about kPieceNanos of painting each. (Left at the
  // painter's size, W1 to /dev/null on 15 workers spent its time on the lock.)
  void size_pieces() {
    constexpr double kPieceNanos = 40000;
    const double cost = paint_costs_.median();
    const int64_t fitting = cost > 0 ? static_cast<int64_t>(kPieceNanos / cost) : largest_piece_;
    piece_ = std::clamp(fitting, smallest_piece_, largest_piece_);
  }

  // Tells waiting workers that the state changed. Called with the lock held.
  void wake_all() {
    note_change();
    wake_sleepers();
  }
  void note_change() {
    changes_.store(changes_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
  }
  void wake_sleepers() {
    if (sleepers_ > 0) wake_.notify_all();
  }

  // Waits, the lock held on entry and on return, until the state changes:
  // watching for up to watch_ first, then asleep. Waking a sleeper costs
  // the waker tens of microseconds on a virtual machine (its CPU is halted),
  // about the write of a block, and a painter that waits for a free slot is
  // needed again within a block's write. Only watching lost to sleeping on
  // a loaded machine, where it takes the CPU a worker needs.
  void wait_for_change(std::unique_lock<RunLock>& lock) {
    const uint64_t seen = changes_.load(std::memory_order_relaxed);
    lock.unlock();
    const Clock::time_point until = Clock::now() + watch_;
    for (unsigned i = 1; changes_.load(std::memory_order_acquire) == seen; ++i) {
      relax_cpu();
      if (i % 64 == 0 && Clock::now() >= until) break;
    }
    lock.lock();
    const auto changed = [&] { return changes_.load(std::memory_order_relaxed) != seen; };
    if (changed()) return;
    ++sleepers_;
    wake_.wait(lock, changed);
    --sleepers_;
  }

  // Starts worker 1 (from worker 0) or workers started_ to wanted_ - 1 (from
  // worker 1), without holding the lock.
  void start_helpers(std::unique_lock<RunLock>& lock) {
    const int from = started_;
    const int to = from == 1 ? 2 : wanted_;
    started_ = to;
    lock.unlock();
#if RULEPAINT_THREADS
    for (int w = from; w < to; ++w) {
      helpers_[w] = HelperPool::get().hand(*this, w);
      if (helpers_[w] < 0) break;  // fewer workers paint the same pixels
    }
#else
    (void)from;
#endif
    lock.lock();
  }

  // Pieces end at a row's end where rows are shorter than a piece, and never
  // past their block.
  int64_t piece_end(int64_t first, int64_t block_end) const {
    int64_t end;
    if (width_ >= piece_) {
      end = std::min(first + piece_, (first / width_ + 1) * width_);
    } else {
      end = (first / width_ + piece_ / width_) * width_;
    }
    return std::min(end, block_end);
  }

  bool claimable() const {
    return claim_start_ < fault_pixel_ && claim_block_ < next_write_ + slot_count_;
  }

  // Every pixel of the block that can be needed is painted: none of it is
  // left to claim, and every claim of it is done.
  bool block_ready(int64_t block) const {
    const bool claimed =
        claim_block_ > block || claim_start_ >= fault_pixel_ || claim_start_ >= layout_.total;
    return claimed && pending_[block % slot_count_] == 0;
  }

  // Hands the block on; false when the run ends with it. `fault_pixel` is
  // final up to the block's end: every piece before it is painted.
  bool write_block(int64_t block, int64_t fault_pixel, const char* fault, RangePainter& painter) {
    const int64_t start = layout_.start(block);
    const int64_t end = layout_.end(block);
    const uint8_t* bytes = slots_[block % slot_count_]->bytes;
    if (fault_pixel < end) {
      // The fault's block: its pixels before the fault go on, and the fault
      // is the outcome whatever the write does.
      const size_t size = layout_.offset(block) + 3 * static_cast<size_t>(fault_pixel - start);
      if (size > 0) sink_.write(bytes, size);
      outcome_.fault = fault;
      return false;
    }
    const size_t size = layout_.offset(block) + 3 * static_cast<size_t>(end - start);
    if (!sink_.write(bytes, size)) {
      // With one thread this block is written only when the next pixel is
      // painted, or a fault there: then the fault is the outcome.
      if (end < layout_.total) {
        uint8_t pixel[3];
        const char* next_fault = nullptr;
        if (painter.paint(end, 1, pixel, next_fault) == 0 && next_fault != nullptr) {
          outcome_.fault = next_fault;
          return false;
        }
      }
      outcome_.write_failed = true;
      return false;
    }
    return end < layout_.total;
  }

  std::span<RangePainter* const> painters_;
  ByteSink& sink_;
  int64_t width_;
  int64_t smallest_piece_;  // what the painter asks for
  int64_t largest_piece_ = 0;
  int64_t piece_;  // pixels a claim takes, about
  BlockLayout layout_{};
  OutputBuffer* slots_[kBlocksInFlight] = {};
  int slot_count_ = 1;

  RunLock mutex_;
  std::condition_variable_any wake_;
  // Guarded by mutex_: the next piece to claim, the first fault met so far,
  // the claims not yet done per slot, the next block to write.
  int64_t claim_block_ = 0;
  int64_t claim_start_ = 0;
  int64_t fault_pixel_ = 0;  // the image's end while no fault is known
  const char* fault_ = nullptr;
  int pending_[kBlocksInFlight] = {};
  int64_t next_write_ = 0;
  bool writing_ = false;
  bool over_ = false;
  int freed_ = 0;  // slots freed since sleepers were last woken
  // Counts changes that may let a waiting worker go on: written with the
  // lock held, watched without it.
  std::atomic<uint64_t> changes_{0};
  int sleepers_ = 0;  // workers waiting on wake_
  // What painting and writing cost so far, and the workers that follow from it.
  RecentCosts paint_costs_;
  RecentCosts write_costs_;
  int max_workers_;
  Clock::duration watch_;  // how long a waiting worker watches before it sleeps
  int wanted_ = 1;
  int started_ = 1;  // worker 0 is the caller
  bool warm_[kMaxWorkers] = {};
#if RULEPAINT_THREADS
  // The helper of each worker from 1 on, -1 for none: handed by worker 0
  // (worker 1) or 1 (the others), taken back by worker 0.
  int helpers_[kMaxWorkers] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
#endif
  PaintOutcome outcome_;  // written by the one writer, read after every worker stopped
};

}  // namespace

PaintOutcome paint_in_order(ImageSize size, std::span<RangePainter* const> painters,
                            OutputBuffer& buffer, ByteSink& sink, WorkerStart start) {
  const int64_t total = int64_t{size.width} * size.height;
  // No more workers than pieces, no more slots than blocks, and one slot (the
  // caller's buffer) for one worker.
  int workers = static_cast<int>(
      std::min<int64_t>(static_cast<int64_t>(painters.size()),
                        total / std::max<int64_t>(1, painters[0]->piece_pixels()) + 1));
  if (!RULEPAINT_THREADS) workers = 1;
  const int64_t blocks =
      (3 * total + static_cast<int64_t>(buffer.fill)) / static_cast<int64_t>(kOutputBlockBytes) + 1;
  const int slot_count =
      workers == 1 ? 1 : static_cast<int>(std::min<int64_t>(kBlocksInFlight, blocks));
  std::unique_ptr<OutputBuffer> extra[kBlocksInFlight];
  OutputBuffer* slots[kBlocksInFlight] = {&buffer};
  for (int i = 1; i < slot_count; ++i) {
    extra[i].reset(new OutputBuffer);  // its bytes are left untouched until painted
    slots[i] = extra[i].get();
  }
  OrderedRun run(size, painters, workers, std::span<OutputBuffer* const>(slots, slot_count), sink);
  if (start == WorkerStart::all) run.want_all();
  run.run();
  buffer.fill = 0;
  return run.outcome();
}

}  // namespace rulepaint
