// Painting on every CPU the process may use, with the bytes handed to the sink
// exactly as one thread hands them: the same blocks, the same fault, the same
// failed write.
#pragma once

#include <cstdint>
#include <span>

#include "image/bitmap_header.h"
#include "image/output_buffer.h"

namespace rulepaint {

// Workers of one run at most: beyond this, writing bounds a run anyway.
inline constexpr int kMaxWorkers = 16;

// Output blocks being painted or written at once: one being written while the
// workers fill the next ones, so that a worker the system stops for a while
// holds up the writer but not the others. Memory stays this many blocks
// whatever the image. On whole runs three were as fast as four on W2 to W5
// (4096 x 4096, 20-30 runs in turn) and hold half a megabyte less; two lost
// to them by a tenth on W4 (by a quarter on a loaded machine).
inline constexpr int kBlocksInFlight = 3;

// Pixels a worker paints per claim at first, about (whole rows where rows are
// shorter), unless its painter asks for more: small enough to share a block
// among every worker, large enough that claiming costs little beside painting.
// Pieces of cheap rules grow as the run learns what a pixel costs.
inline constexpr int64_t kPiecePixels = 8192;

// How many workers a run has: the CPUs of the process's affinity mask, 1 to
// kMaxWorkers; 1 in builds without threads.
int worker_count();

// Paints pixels in file order into bytes, three a pixel. Each worker owns one
// and calls it from its own thread only.
class RangePainter {
 public:
  virtual ~RangePainter() = default;
  // Writes the bytes of pixels [first, first + count) to `out` and returns how
  // many are finished: all of them, or those before the pixel that faulted,
  // whose message goes to `fault`.
  virtual int64_t paint(int64_t first, int64_t count, uint8_t* out, const char*& fault) = 0;
  // About how many pixels it paints best at once.
  virtual int64_t piece_pixels() const { return kPiecePixels; }
};

// Whether a run starts its workers as painting turns out to need them (the
// tool), or every one at once (tests and benchmarks of a given count).
enum class WorkerStart { as_needed, all };

// How the painting of a run ended.
struct PaintOutcome {
  const char* fault = nullptr;  // the message of the first fault in pixel order
  bool write_failed = false;    // a block before the fault could not be written
};

// Paints the pixels of a `size` image with up to one worker per painter (one
// painter at least; the calling thread is the first, and one painter means no
// other thread), starting as many as painting needs to keep up with writing
// or all of them, and hands them to `sink` in file order, in the blocks one
// thread hands on: the first holds what `buffer` holds already (the header)
// and the pixels that fit after it, each later one as many pixels as fit. On
// a fault, every pixel before it is handed on and the outcome is the fault,
// whether or not that last write succeeds; a failed write of a block before
// it ends the run at once. Every worker has stopped when it returns; `buffer`
// is left empty.
PaintOutcome paint_in_order(ImageSize size, std::span<RangePainter* const> painters,
                            OutputBuffer& buffer, ByteSink& sink,
                            WorkerStart start = WorkerStart::as_needed);

}  // namespace rulepaint
