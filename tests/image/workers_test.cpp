// Workers and the ordered writer against a model of one thread painting pixel
// after pixel: every write handed to the sink (bytes and whether it failed),
// the fault and the failed write are the same at every worker count, whichever
// worker meets a fault first.
#include "image/ordered_writer.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/recording_sink.h"

namespace rulepaint::testing {
namespace {

constexpr int64_t kNone = -1;
constexpr size_t kHeader = 54;
constexpr int64_t kFirstBlock = static_cast<int64_t>((kOutputBlockBytes - kHeader) / 3);
constexpr int64_t kLaterBlock = static_cast<int64_t>(kOutputBlockBytes / 3);

// A message per fault position, so that a wrong fault shows by its text.
const char* fault_message(int index) {
  static const char* const messages[] = {"first fault\n", "second fault\n", "third fault\n"};
  return messages[index];
}

uint8_t pixel_byte(int64_t pixel, int channel) {
  return static_cast<uint8_t>(pixel * 7 + channel * 85 + (pixel >> 9));
}

// Painting as a rule set would: pixel bytes from the position, faults at
// given pixels (sorted). Pieces that start in [slow_from, slow_before) take a
// while, so that other workers run ahead and meet later faults first.
class FakePainter final : public RangePainter {
 public:
  // With `image` (every pixel's bytes), some ranges that hold no fault are
  // offered in place instead of painted.
  FakePainter(std::vector<int64_t> faults, int64_t slow_before,
              std::vector<uint8_t>* image = nullptr, int64_t slow_from = 0)
      : faults_(std::move(faults)), slow_from_(slow_from), slow_before_(slow_before), image_(image) {}

  uint8_t* bytes_in_place(int64_t first, int64_t count, size_t before) const override {
    if (image_ == nullptr || (first / 9973) % 2 == 0 || before > 0) return nullptr;
    const auto hit = std::lower_bound(faults_.begin(), faults_.end(), first);
    if (hit != faults_.end() && *hit < first + count) return nullptr;
    return image_->data() + 3 * first;
  }

  int64_t paint(int64_t first, int64_t count, uint8_t* out, const char*& fault) override {
    const std::thread::id self = std::this_thread::get_id();
    if (calls == 0) owner = self;
    if (owner != self) shared = true;
    ++calls;
    if (first >= slow_from_ && first < slow_before_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    active.fetch_add(1);
    const auto hit = std::lower_bound(faults_.begin(), faults_.end(), first);
    int64_t done = count;
    if (hit != faults_.end() && *hit < first + count) {
      done = *hit - first;
      fault = fault_message(static_cast<int>(hit - faults_.begin()));
    }
    for (int64_t j = 0; j < done; ++j) {
      for (int c = 0; c < 3; ++c) out[3 * j + c] = pixel_byte(first + j, c);
    }
    painted.fetch_add(done);
    active.fetch_sub(1);
    return done;
  }

  std::thread::id owner;
  int calls = 0;
  bool shared = false;  // called from more than one thread
  static inline std::atomic<int64_t> painted{0};
  static inline std::atomic<int> active{0};

 private:
  std::vector<int64_t> faults_;
  int64_t slow_from_;
  int64_t slow_before_;
  std::vector<uint8_t>* image_;
};

void put_header(OutputBuffer& buffer) {
  for (size_t i = 0; i < kHeader; ++i) buffer.bytes[i] = static_cast<uint8_t>('A' + i % 26);
  buffer.fill = kHeader;
}

// One thread, pixel after pixel: a block is handed on when the next pixel
// does not fit, the pixels before a fault whatever that write does.
PaintingOutcome model(ImageSize size, const std::vector<int64_t>& faults, int fail_from,
                      OutputBuffer& buffer) {
  put_header(buffer);
  RecordingSink sink(fail_from);
  PaintingOutcome out{{}, "", false};
  const int64_t total = int64_t{size.width} * size.height;
  const int64_t first_fault = faults.empty() ? total : faults[0];
  for (int64_t p = 0; p < total; ++p) {
    if (p == first_fault) {
      buffer.flush(sink);
      out.fault = fault_message(0);
      out.writes = sink.writes;
      return out;
    }
    if (buffer.fill + 3 > kOutputBlockBytes && !buffer.flush(sink)) {
      out.write_failed = true;
      out.writes = sink.writes;
      return out;
    }
    for (int c = 0; c < 3; ++c) buffer.bytes[buffer.fill++] = pixel_byte(p, c);
  }
  out.write_failed = !buffer.flush(sink);
  out.writes = sink.writes;
  return out;
}

struct WorkerRun {
  PaintingOutcome outcome;
  std::vector<std::unique_ptr<FakePainter>> painters;
};

WorkerRun run_workers(ImageSize size, const std::vector<int64_t>& faults, int fail_from,
                      int workers, OutputBuffer& buffer, int64_t slow_before = 0,
                      WorkerStart start = WorkerStart::all,
                      std::vector<uint8_t>* image = nullptr, int64_t slow_from = 0) {
  WorkerRun run;
  std::vector<RangePainter*> pointers;
  for (int w = 0; w < workers; ++w) {
    run.painters.push_back(std::make_unique<FakePainter>(faults, slow_before, image, slow_from));
    pointers.push_back(run.painters.back().get());
  }
  put_header(buffer);
  RecordingSink sink(fail_from);
  const PaintOutcome r = paint_in_order(size, pointers, buffer, sink, start);
  run.outcome = PaintingOutcome{sink.writes, r.fault != nullptr ? r.fault : "", r.write_failed};
  return run;
}

OutputBuffer buffer;  // 512 KiB: not on the stack

void expect_same(const PaintingOutcome& got, const PaintingOutcome& want,
                 const std::string& context) {
  ASSERT_EQ(got.fault, want.fault) << context;
  ASSERT_EQ(got.write_failed, want.write_failed) << context;
  ASSERT_EQ(got.writes.size(), want.writes.size()) << context;
  for (size_t i = 0; i < want.writes.size(); ++i) {
    ASSERT_TRUE(got.writes[i] == want.writes[i]) << context << ", write " << i;
  }
}

std::string describe(ImageSize size, const std::vector<int64_t>& faults, int fail_from,
                     int workers) {
  std::string text = std::to_string(size.width) + "x" + std::to_string(size.height) + " faults";
  for (int64_t f : faults) text += " " + std::to_string(f);
  return text + " failing from write " + std::to_string(fail_from) + ", " +
         std::to_string(workers) + " workers";
}

TEST(Workers, SameWritesFaultAndFailureAsOneThreadPixelByPixel) {
  const ImageSize sizes[] = {
      {1000, 600},  // blocks 0-2 full, block 3 partial
      {2, static_cast<int32_t>((kFirstBlock + kLaterBlock) / 2)},  // last block exactly full
      {20000, 20},                                                 // rows longer than a piece
      {1, 200000},                                                 // rows of one pixel
      {3, 1},
      {0, 5},
      {7, 0},
  };
  // Faults at the edges of the first blocks: the last pixel a block holds,
  // the first pixel after it (that block is then the fault's last write).
  const int64_t positions[] = {
      kNone,  0,     5, kFirstBlock - 1, kFirstBlock, kFirstBlock + 1, kFirstBlock + kLaterBlock,
      350000, 599999};
  for (const ImageSize size : sizes) {
    const int64_t total = int64_t{size.width} * size.height;
    for (const int64_t position : positions) {
      if (position >= total) continue;
      std::vector<int64_t> faults;
      if (position != kNone) faults = {position, position + 1000};
      for (const int fail_from : {-1, 0, 1, 2}) {
        const PaintingOutcome want = model(size, faults, fail_from, buffer);
        for (const int workers : {1, 2, 5, 16}) {
          const WorkerRun got = run_workers(size, faults, fail_from, workers, buffer);
          expect_same(got.outcome, want, describe(size, faults, fail_from, workers));
        }
        // As the tool starts them: as many as the painting's cost calls for.
        const WorkerRun got =
            run_workers(size, faults, fail_from, 16, buffer, 0, WorkerStart::as_needed);
        expect_same(got.outcome, want, describe(size, faults, fail_from, 16) + ", as needed");
      }
    }
  }
}

TEST(Workers, HelpersStartedWhenPaintingTurnsDearKeepTheOrder) {
  // Cheap first blocks go through the caller's buffer alone; the later ones
  // are dear, so helpers start and the other slots join mid-run: the writes,
  // the fault and the failed write stay those of one thread.
  const ImageSize size{1000, 800};
  const int64_t dear_from = kFirstBlock + kLaterBlock;
  for (const int64_t position : {kNone, dear_from + 3 * kLaterBlock / 2}) {
    std::vector<int64_t> faults;
    if (position != kNone) faults = {position};
    for (const int fail_from : {-1, 3}) {
      const PaintingOutcome want = model(size, faults, fail_from, buffer);
      const WorkerRun got = run_workers(size, faults, fail_from, 16, buffer,
                                        int64_t{size.width} * size.height, WorkerStart::as_needed,
                                        nullptr, dear_from);
      const std::string context = describe(size, faults, fail_from, 16) + ", as needed";
      expect_same(got.outcome, want, context);
#ifndef __EMSCRIPTEN__  // one worker there: no thread to start
      int used = 0;
      for (const auto& painter : got.painters) used += painter->calls > 0 ? 1 : 0;
      EXPECT_GT(used, 1) << context;
#endif
    }
  }
}

TEST(Workers, BlocksHeldInPlaceAreWrittenFromThereInOrder) {
  // Later blocks whose bytes a painter holds are written from there, the
  // others painted: faults and failed writes in either kind of block.
  const ImageSize size{1000, 700};
  std::vector<uint8_t> image(3 * static_cast<size_t>(size.width) * size.height);
  for (size_t i = 0; i < image.size(); ++i) {
    image[i] = pixel_byte(static_cast<int64_t>(i / 3), static_cast<int>(i % 3));
  }
  for (const int64_t position :
       {kNone, kFirstBlock + 5, kFirstBlock + kLaterBlock + 7, int64_t{650000}}) {
    std::vector<int64_t> faults;
    if (position != kNone) faults = {position};
    for (const int fail_from : {-1, 1, 2, 3}) {
      const PaintingOutcome want = model(size, faults, fail_from, buffer);
      for (const int workers : {1, 3, 16}) {
        FakePainter::painted = 0;
        const WorkerRun got =
            run_workers(size, faults, fail_from, workers, buffer, 0, WorkerStart::all, &image);
        expect_same(got.outcome, want, describe(size, faults, fail_from, workers) + ", in place");
        // Blocks 1 and 2 hold no fault here and are never painted (a failed
        // write looks at one pixel past its block).
        if (position == kNone) {
          EXPECT_LE(FakePainter::painted, 700000 - 2 * kLaterBlock + 1);
        }
      }
    }
  }
}

TEST(Workers, FirstFaultInPixelOrderWinsWhenALaterOneIsMetFirst) {
  // The pieces at the start are slow: the other workers meet the later
  // faults long before the first is found.
  const ImageSize size{1000, 600};
  const std::vector<int64_t> fault_sets[] = {
      {3000, 200000, 400000},              // the first in block 0
      {kFirstBlock + 10, 200000, 400000},  // the first in block 1, the others later
      {kFirstBlock, 590000},               // the first at block 1's first pixel
  };
  for (const std::vector<int64_t>& faults : fault_sets) {
    for (const int fail_from : {-1, 0, 1}) {
      const PaintingOutcome want = model(size, faults, fail_from, buffer);
      for (const int workers : {2, 4, 8}) {
        const WorkerRun got = run_workers(size, faults, fail_from, workers, buffer, kPiecePixels);
        expect_same(got.outcome, want, describe(size, faults, fail_from, workers));
      }
    }
  }
}

TEST(Workers, EachPainterStaysOnOneThreadAndOnePainterOnTheCaller) {
  const ImageSize size{1000, 600};
  for (const int workers : {1, 4, 16}) {
    const WorkerRun got = run_workers(size, {}, -1, workers, buffer);
    std::set<std::thread::id> threads;
    int used = 0;
    for (const auto& painter : got.painters) {
      EXPECT_FALSE(painter->shared) << workers << " workers";
      if (painter->calls > 0) {
        threads.insert(painter->owner);
        ++used;
      }
    }
    EXPECT_EQ(static_cast<int>(threads.size()), used) << workers << " workers";
    // The caller's painter may go unused when other workers take every piece.
    if (workers == 1) {
      EXPECT_GT(got.painters[0]->calls, 0);
    }
    if (got.painters[0]->calls > 0) {
      EXPECT_EQ(got.painters[0]->owner, std::this_thread::get_id()) << workers << " workers";
    }
  }
}

TEST(Workers, NoHelperPaintsAfterItsRunReturns) {
  // Short runs on every worker end while helpers are still starting: the
  // run need not wait for those, and none of them may paint for it later.
  for (int round = 0; round < 100; ++round) {
    const ImageSize size{1 + round * 37 % 300, 1 + round % 40};
    FakePainter::painted = 0;
    const WorkerRun got = run_workers(size, {}, -1, kMaxWorkers, buffer);
    const int64_t painted = FakePainter::painted.load();
    ASSERT_EQ(painted, int64_t{size.width} * size.height) << "round " << round;
    std::this_thread::sleep_for(std::chrono::microseconds(300));
    ASSERT_EQ(FakePainter::active.load(), 0) << "round " << round;
    ASSERT_EQ(FakePainter::painted.load(), painted) << "round " << round;
  }
}

TEST(Workers, StopSoonAfterTheRunEnds) {
  // A huge image whose writes fail, and one with an early fault: the workers
  // paint a few blocks past the end at most, not the image, and none paints on.
  const ImageSize size{65535, 65535};
  const int64_t slack = (kBlocksInFlight + 1) * kLaterBlock + kMaxWorkers * kPiecePixels;
  struct Case {
    std::vector<int64_t> faults;
    int fail_from;
    int64_t end;  // the last pixel that had to be painted
  } cases[] = {
      {{}, 0, kFirstBlock},
      {{}, 3, kFirstBlock + 3 * kLaterBlock},
      {{1000000}, -1, 1000000},
  };
  for (const Case& c : cases) {
    FakePainter::painted = 0;
    const WorkerRun got = run_workers(size, c.faults, c.fail_from, kMaxWorkers, buffer);
    EXPECT_EQ(FakePainter::active.load(), 0);
    EXPECT_LT(FakePainter::painted.load(), c.end + slack);
    EXPECT_EQ(got.outcome.write_failed, c.faults.empty());
  }
}

// WebAssembly builds have no affinity mask (nor threads): one worker there.
#ifndef __EMSCRIPTEN__
TEST(Workers, CountFollowsTheAffinityMask) {
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  std::vector<int> cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &all)) cpus.push_back(cpu);
  }
  for (const size_t count : {size_t{1}, size_t{2}}) {
    if (count > cpus.size()) continue;
    cpu_set_t some;
    CPU_ZERO(&some);
    for (size_t i = 0; i < count; ++i) CPU_SET(cpus[i], &some);
    ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
    EXPECT_EQ(worker_count(), std::min<int>(static_cast<int>(count), kMaxWorkers));
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
}
#endif

// The threads of the workers stay for the next run; a child process has none
// of them, and must paint with workers of its own rather than wait for them.
#ifndef __EMSCRIPTEN__
TEST(WorkersDeathTest, ChildProcessPaintsWithWorkersOfItsOwn) {
#ifdef RULEPAINT_TEST_EMULATOR
  GTEST_SKIP() << "qemu-user fails when a process with threads forks";
#endif
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
  GTEST_SKIP() << "ThreadSanitizer does not follow a process with threads into a fork";
#endif
#endif
  const ImageSize size{1000, 600};
  const PaintingOutcome want = model(size, {400000}, -1, buffer);
  expect_same(run_workers(size, {400000}, -1, 8, buffer).outcome, want, "parent");
  EXPECT_EXIT(
      {
        alarm(30);  // a child waiting for its parent's threads ends here
        const WorkerRun got = run_workers(size, {400000}, -1, 8, buffer);
        const bool same = got.outcome.fault == want.fault && got.outcome.writes == want.writes;
        std::_Exit(same ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}
#endif

}  // namespace
}  // namespace rulepaint::testing
