// The pixel stage: from the rule table to the pixel bytes in the sink, by way
// of the paint plan, its painters and the ordered writer.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "image/bitmap_header.h"
#include "image/ordered_writer.h"
#include "image/output_buffer.h"
#include "image/paint_facts.h"
#include "image/range_painters.h"
#include "rulepaint.h"

namespace rulepaint {

// How the pixel stage ended.
struct PixelResult {
  const char* fault = nullptr;  // the message of the evaluation error that stopped it
  bool write_failed = false;    // a block could not be written
  int64_t fault_pixel = -1;     // the faulting pixel in file order; -1: none
  FaultSite fault_site;         // the text that faulted there
};

// Computes the pixels of a `size` image in file order into `buffer` (which may
// already hold the header) and hands full blocks and the rest to `sink`, on
// as many workers as the process has CPUs. On an evaluation error every pixel
// before the faulting one is handed on, none after.
PixelResult generate_pixels(const RuleTable& table, ImageSize size, OutputBuffer& buffer,
                            ByteSink& sink);

struct PaintOptions {
  int workers = 0;  // 1 to kMaxWorkers (one means no thread); 0: one per CPU
  WorkerStart start = WorkerStart::as_needed;
  // Where to put the painting's facts, over the pixels before the first
  // fault (gathered once the painting has found it, whatever the writes
  // did); nullptr: none are gathered, at no cost.
  PaintFacts* facts = nullptr;
};

// The same with `options`: the same bytes, blocks and outcome whatever they
// are. `compiled`, when the caller has it, is the table compiled along the
// rows for `size`: painting then does not compile it again.
PixelResult generate_pixels(const RuleTable& table, ImageSize size, OutputBuffer& buffer,
                            ByteSink& sink, const PaintOptions& options,
                            std::shared_ptr<const CompiledRules> compiled = nullptr);

// How the painting of a band of rows ended.
struct BandResult {
  const char* fault = nullptr;  // the message of the band's first fault in file order
  int64_t fault_pixel = -1;     // that pixel's index from the band's first pixel; -1: none
  bool write_failed = false;    // a write to the sink failed
  FaultSite fault_site;         // the text that faulted there
};

// Paints rows [first_row, first_row + row_count) of a `size` picture on the
// calling thread and hands their pixel bytes (no header) to `sink` in file
// order: on a fault, every byte of the band before the faulting pixel and
// none after. The rows are clamped to the picture.
BandResult paint_rows(const RuleTable& table, ImageSize size, int32_t first_row,
                      int32_t row_count, ByteSink& sink,
                      std::shared_ptr<const CompiledRules> compiled = nullptr);

// The facts of a painting of some rows, and where it stopped.
struct FactsResult {
  PaintFacts facts;             // over the rows' pixels before the first fault
  const char* fault = nullptr;  // the first fault in file order among the rows
  int32_t fault_x = -1;         // its pixel in the picture
  int32_t fault_y = -1;
  FaultSite fault_site;         // the text that faulted there
};

// Paints rows `rows` of a `size` picture (each clamped to the picture, in the
// order given; every row when empty) on up to `workers` workers (0: one per
// CPU), writing no byte anywhere, and gathers their facts.
// `compiled`, when given, is the table compiled along the rows for `size`.
FactsResult gather_facts(const RuleTable& table, ImageSize size,
                         std::span<const RowRange> rows = {}, int workers = 0,
                         std::shared_ptr<const CompiledRules> compiled = nullptr);

// Every `k`-th row of a `size` picture from row 0, as ranges for gather_facts.
std::vector<RowRange> every_kth_row(ImageSize size, int32_t k);

}  // namespace rulepaint
