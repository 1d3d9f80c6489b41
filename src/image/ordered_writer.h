// The scheduler and the one writer: workers claim pieces of the picture and
// paint them into output blocks, and each block goes to the sink, in file
// order, exactly as one thread hands it on: the same blocks, the same fault,
// the same failed write.
#pragma once

#include <cstdint>
#include <span>

#include "image/bitmap_header.h"
#include "image/cpus.h"
#include "image/output_buffer.h"
#include "image/range_painter.h"

namespace rulepaint {

// Output blocks being painted or written at once: one being written while the
// workers fill the next, so that a worker the system stops for a while holds
// up the writer but not the others. Memory stays this many blocks whatever
// the picture.
inline constexpr int kBlocksInFlight = 3;

// Whether a run starts its workers as painting turns out to need them (the
// tool), or every one at once (tests and benchmarks of a given count).
enum class WorkerStart { as_needed, all };

// How the painting of a run ended.
struct PaintOutcome {
  const char* fault = nullptr;  // the message of the first fault in pixel order
  int64_t fault_pixel = -1;     // that pixel; -1: no fault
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
