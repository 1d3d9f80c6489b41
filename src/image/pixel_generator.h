// Computing every pixel from the first rule that serves it: compiled rules,
// a row painter and the encoder in one loop.
#pragma once

#include "image/bitmap_header.h"
#include "image/bmp_encoder.h"
#include "image/compiled_rules.h"
#include "image/output_buffer.h"
#include "image/row_painter.h"
#include "image/workers.h"
#include "rulepaint.h"

namespace rulepaint {

// How the pixel stage ended.
struct PixelResult {
  const char* fault = nullptr;  // the message of the evaluation error that stopped it
  bool write_failed = false;    // a block could not be written
};

// How the painting of a band of rows ended.
struct BandResult {
  const char* fault = nullptr;  // the message of the band's first fault in file order
  int64_t fault_pixel = -1;     // that pixel's index from the band's first pixel; -1: none
  bool write_failed = false;    // a write to the sink failed
};

// Pixels of one row evaluated at once by the row path; measured in
// bench/pixel_bench.cpp.
inline constexpr int kRowBlock = 1024;

// Computes the pixels of a `size` image in file order into `buffer` (which may
// already hold the header) and hands full blocks and the rest to `sink`, on
// as many workers as the process has CPUs. On an evaluation error every pixel
// before the faulting one is handed on, none after.
PixelResult generate_pixels(const RuleTable& table, ImageSize size, OutputBuffer& buffer,
                            ByteSink& sink);

// The same with up to `workers` workers (1 to kMaxWorkers; one means no
// thread), all of them started unless `start` says otherwise: the same bytes,
// blocks and outcome at every count.
PixelResult generate_pixels_with(const RuleTable& table, ImageSize size, OutputBuffer& buffer,
                                 ByteSink& sink, int workers, WorkerStart start = WorkerStart::all);

// Paints rows [first_row, first_row + row_count) of a `size` picture on the
// calling thread and hands their pixel bytes (no header) to `sink` in file
// order: on a fault, every byte of the band before the faulting pixel and
// none after. The rows are clamped to the picture.
BandResult paint_rows(const RuleTable& table, ImageSize size, int32_t first_row,
                      int32_t row_count, ByteSink& sink);

// The same, evaluating runs of `block_length` (1 to kMaxRowBlock) pixels at once.
PixelResult generate_pixels_in_rows(const RuleTable& table, ImageSize size, OutputBuffer& buffer,
                                    ByteSink& sink, int block_length);

// The same, one pixel after the other: the baseline the row path is measured
// and checked against.
PixelResult generate_pixels_by_pixel(const RuleTable& table, ImageSize size, OutputBuffer& buffer,
                                     ByteSink& sink);

// The image of `rules` painted in runs of `block_length` pixels by `painter`
// (reset for them: its storage can serve run after run) and handed to
// `encoder`; the result as above.
PixelResult paint_image(const CompiledRules& rules, RowPainter& painter, BmpEncoder& encoder,
                        int block_length);

}  // namespace rulepaint
