#include "image/ordered_writer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>

#include "image/helper_pool.h"

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace rulepaint {
namespace {

// Faults in the pages of bytes that are all about to be written, in one call
// rather than one fault a page; where the system cannot, they fault as used.
void populate(uint8_t* bytes, size_t size) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  static const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(bytes) + page - 1) / page * page;
  const uintptr_t end = (reinterpret_cast<uintptr_t>(bytes) + size) / page * page;
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
  (void)bytes;
  (void)size;
#endif
}

// The lock of a run's state: held briefly, but a sleeper may be woken long
// after it is free where idle CPUs halt, so a worker watches it first.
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
  // The least of the last few: it follows a change of the rules' cost
  // within a few pieces.
  double least() const {
    constexpr int kOfLast = 4;
    double found = costs_[(next_ + kKept - 1) % kKept];
    for (int i = 2; i <= std::min(count_, kOfLast); ++i) {
      found = std::min(found, costs_[(next_ + kKept - i) % kKept]);
    }
    return found;
  }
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

// One painting: its workers claim pieces into the blocks in flight, and
// whichever finds the next block ready writes it.
class OrderedRun final : public HelperJob {
 public:
  OrderedRun(ImageSize size, std::span<RangePainter* const> painters, int workers,
             OutputBuffer& buffer, int slots, ByteSink& sink)
      : painters_(painters),
        sink_(sink),
        width_(size.width),
        smallest_piece_(std::max<int64_t>(1, painters[0]->piece_pixels())),
        // The first pieces are small, so that what a pixel costs, and so
        // how many workers are wanted, is known soon.
        piece_(std::max<int64_t>(1, smallest_piece_ / 8)),
        max_workers_(workers),
        // With more workers than CPUs a watching worker takes a painter's CPU.
        watch_(workers <= worker_count() ? kWatch : Clock::duration::zero()) {
    const size_t header = buffer.fill;
    layout_ = BlockLayout{int64_t{size.width} * size.height,
                          static_cast<int64_t>((kOutputBlockBytes - header) / 3),
                          static_cast<int64_t>(kOutputBlockBytes / 3), header};
    fault_pixel_ = layout_.total;
    largest_piece_ = std::max(smallest_piece_, layout_.count / 4);
    slots_[0] = &buffer;
    slots_wanted_ = slots;
  }

  // Runs the calling thread as worker 0, with the other workers started as
  // painting turns out to need them, and returns once every one has stopped.
  void run() {
    work(0);
#if RULEPAINT_THREADS
    // Worker 1 starts the later ones: once it has left, they are all known.
    if (helpers_[1] >= 0) take_back_helper(helpers_[1], watch_);
    for (int w = 2; w < kMaxWorkers; ++w) {
      if (helpers_[w] >= 0) take_back_helper(helpers_[w], watch_);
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
  // The slot of a block in flight. Blocks before slots_base_ were written
  // through the caller's buffer alone.
  int slot(int64_t block) const { return static_cast<int>((block - slots_base_) % slot_count_); }

 public:

 private:
  // One worker's loop: write the next block when it is ready and nobody is
  // writing, else start the next workers if they are wanted and this one
  // starts them, else paint the next piece when its block has a slot, else
  // wait. Worker 0 starts worker 1, and worker 1 the others, so that worker 0
  // paints the first block meanwhile.
  void work(int worker) override {
    // The first helper faults in the new slots' pages while the caller
    // paints on: painted into one by one, they would also make the pieces
    // look dearer than painting is, and start more workers for nothing.
    if (worker == 1) {
      for (int i = 1; i < slots_wanted_; ++i) {
        if (extra_[i]) populate(extra_[i]->bytes, sizeof extra_[i]->bytes);
      }
    }
    std::unique_lock lock(mutex_);
    while (!over_) {
      if (!writing_ && block_ready(next_write_)) {
        write_next(lock, worker);
      } else if (started_ < wanted_ && worker == (started_ == 1 ? 0 : 1)) {
        start_helpers(lock);
      } else if (claimable()) {
        paint_next(lock, worker);
      } else {
        wait_for_change(lock);
      }
    }
  }

  // Writes the next block, the lock held on entry and on return.
  void write_next(std::unique_lock<RunLock>& lock, int worker) {
    writing_ = true;
    const int64_t block = next_write_;
    const int64_t fault_pixel = fault_pixel_;
    const char* fault = fault_;
    const int slot_index = slot(block);
    const uint8_t* bytes = in_place_[slot_index];
    in_place_[slot_index] = nullptr;
    if (bytes == nullptr) bytes = slots_[slot_index]->bytes;
    lock.unlock();
    const Clock::time_point begin = Clock::now();
    const bool more = write_block(block, bytes, fault_pixel, fault, *painters_[worker]);
    const Clock::duration took = Clock::now() - begin;
    lock.lock();
    write_costs_.add(took, layout_.end(block) - layout_.start(block));
    want_workers();
    writing_ = false;
    if (!more) {
      over_ = true;
      all_claimed_.store(true, std::memory_order_relaxed);
      wake_all();
      return;
    }
    ++next_write_;
    // Watchers see each freed slot at once; sleepers are woken when half the
    // slots are free, as a wake costs the writer about a small block's painting.
    note_change();
    if (++freed_ >= std::max(1, slot_count_ / 2)) {
      freed_ = 0;
      wake_sleepers();
    }
  }

  // Claims and paints the next piece, the lock held on entry and on return;
  // a block whose bytes lie in place is claimed whole and painted by nobody
  // (its header, in block 0, put just before them).
  void paint_next(std::unique_lock<RunLock>& lock, int worker) {
    const int64_t block = claim_block_;
    const int64_t first = claim_start_;
    if (first == layout_.start(block)) {
      const int64_t block_end = layout_.end(block);
      const size_t header = layout_.offset(block);
      if (uint8_t* bytes = painters_[worker]->bytes_in_place(first, block_end - first, header)) {
        std::memcpy(bytes, slots_[0]->bytes, header);
        in_place_[slot(block)] = bytes;
        claim_start_ = block_end;
        if (block_end < layout_.total) ++claim_block_;
        if (block_end == layout_.total) all_claimed_.store(true, std::memory_order_relaxed);
        return;
      }
    }
    const int64_t end = piece_end(first, layout_.end(block));
    claim_start_ = end;
    if (end == layout_.total) all_claimed_.store(true, std::memory_order_relaxed);
    if (end == layout_.end(block) && end < layout_.total) ++claim_block_;
    const int slot_index = slot(block);  // slots stay put while it is pending
    ++pending_[slot_index];
    lock.unlock();
    const char* fault = nullptr;
    uint8_t* out =
        slots_[slot_index]->bytes + layout_.offset(block) + 3 * (first - layout_.start(block));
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
    --pending_[slot_index];
    if (fault != nullptr && first + finished < fault_pixel_) {
      fault_pixel_ = first + finished;
      fault_ = fault;
      all_claimed_.store(true, std::memory_order_relaxed);  // claims go in order: all before it are
    }
  }

  // Workers enough that painting keeps up with writing, one more for the
  // writer's own time; until a block is written a pixel's write is taken to
  // cost kAssumedWriteNanos. No worker is started for less than kWorkerNanos
  // of painting left: its start, first pages and stop cost more than it saves
  // (the figures are in bench/RESULTS.md, "Choices measured").
  void want_workers() {
    if (paint_costs_.empty() || wanted_ >= max_workers_) return;
    constexpr double kAssumedWriteNanos = 1.0;
    constexpr double kWorkerNanos = 3000000;
    // The least recent cost: a worker whose CPU the system shares, or pages
    // that are new to it, makes pieces dearer, not the work left larger, and
    // more workers would only share the CPUs further.
    const double paint = paint_costs_.least();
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
  // worth its lock: about kPieceNanos of painting each.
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
  // watching for up to watch_ first, as waking a sleeper costs the waker
  // about a block's write, then asleep, so as not to hold a CPU for long.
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
    if (from == 1) add_slots(lock);
    for (int w = from; w < to; ++w) {
      // A thread's start is slow: none for a painting all claimed meanwhile.
      if (all_claimed_.load(std::memory_order_relaxed)) break;
      helpers_[w] = hand_to_helper(*this, w);
      if (helpers_[w] < 0) break;  // fewer workers paint the same pixels
    }
#else
    (void)from;
#endif
    lock.lock();
  }

  // Makes the slots beyond the caller's buffer, which one worker alone never
  // needs: a fresh slot's pages cost a small picture's run more than a
  // helper saves. Called from start_helpers, without the lock; the new
  // slots follow the block in flight, which keeps the caller's buffer.
  void add_slots(std::unique_lock<RunLock>& lock) {
    if (slots_wanted_ <= 1 || all_claimed_.load(std::memory_order_relaxed)) return;
    for (int i = 1; i < slots_wanted_; ++i) {
      extra_[i].reset(new OutputBuffer);  // its bytes are left untouched until painted
    }
    lock.lock();
    slots_base_ = next_write_;
    for (int i = 1; i < slots_wanted_; ++i) slots_[i] = extra_[i].get();
    slot_count_ = slots_wanted_;
    note_change();  // more blocks may be claimed
    lock.unlock();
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
    return claimed && pending_[slot(block)] == 0;
  }

  // Hands the block on; false when the run ends with it. `fault_pixel` is
  // final up to the block's end: every piece before it is painted.
  bool write_block(int64_t block, const uint8_t* bytes, int64_t fault_pixel, const char* fault,
                   RangePainter& painter) {
    const int64_t start = layout_.start(block);
    const int64_t end = layout_.end(block);
    if (fault_pixel < end) {
      // The fault's block: its pixels before the fault go on, and the fault
      // is the outcome whatever the write does.
      const size_t size = layout_.offset(block) + 3 * static_cast<size_t>(fault_pixel - start);
      if (size > 0) sink_.write(bytes, size);
      outcome_.fault = fault;
      outcome_.fault_pixel = fault_pixel;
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
          outcome_.fault_pixel = end;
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
  std::unique_ptr<OutputBuffer> extra_[kBlocksInFlight];
  int slots_wanted_ = 1;  // once helpers start
  int slot_count_ = 1;    // guarded by mutex_
  int64_t slots_base_ = 0;  // the block of slot 0 when slot_count_ last changed

  RunLock mutex_;
  std::condition_variable_any wake_;
  // Guarded by mutex_: the next piece to claim, the first fault met so far,
  // the claims not yet done per slot, the next block to write.
  int64_t claim_block_ = 0;
  int64_t claim_start_ = 0;
  int64_t fault_pixel_ = 0;  // the image's end while no fault is known
  const char* fault_ = nullptr;
  int pending_[kBlocksInFlight] = {};
  const uint8_t* in_place_[kBlocksInFlight] = {};  // where a block's bytes lie, if not in its slot
  int64_t next_write_ = 0;
  bool writing_ = false;
  bool over_ = false;
  std::atomic<bool> all_claimed_{false};  // nothing is left to claim: no helper is wanted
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
  // A picture of more than one block passes every block through the
  // caller's buffer: its pages faulted one by one would also make the first
  // pieces look dearer than painting is, and start helpers for nothing.
  if (blocks > 1) populate(buffer.bytes, sizeof buffer.bytes);
  OrderedRun run(size, painters, workers, buffer, slot_count, sink);
  if (start == WorkerStart::all) run.want_all();
  run.run();
  buffer.fill = 0;
  return run.outcome();
}

}  // namespace rulepaint
