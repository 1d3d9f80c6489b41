// A painter of runs of pixels of one row at a time, over compiled rules it
// only reads: it owns all the state painting changes, so several painters can
// paint different rows of one CompiledRules at once.
#pragma once

#include <cstdint>
#include <memory>

#include "expr/row_program.h"
#include "image/compiled_rules.h"
#include "image/paint_facts.h"
#include "rulepaint.h"

namespace rulepaint {

// Lanes of a run of pixels. Masks are 0 or -1 per lane.
inline constexpr int kLanes = kRowBlock + kLanePadding;

struct alignas(64) BlockLanes {
  int32_t pending[kLanes];    // -1: no rule has served the lane yet; kept once a rule splits the run
  int32_t then_mask[kLanes];
  int32_t else_mask[kLanes];
  int32_t fresh[kLanes];      // a branch's colours before they are merged
  int32_t colour[kLanes];     // the pixel's three bytes, byte 0 lowest
};

// Where the per-row values of every text of one rule live.
struct RuleRowValues {
  RowValueView condition;
  RowValueView then_texts[3];
  RowValueView else_texts[3];
};

// What one paint finished.
struct PaintedRun {
  int finished = 0;             // lanes [0, finished) hold their colours
  const char* fault = nullptr;  // the fault lane `finished` meets; nullptr: every lane finished
};

// Paints along the rows of CompiledRules (columns of the picture when its
// axis is columns).
class RowPainter {
 public:
  // Storage sized to the rules: their stack slots and per-row values.
  explicit RowPainter(const CompiledRules& rules);
  RowPainter(const RowPainter&) = delete;
  RowPainter& operator=(const RowPainter&) = delete;

  // Paints pixels x0 to x0 + n - 1 of row y (n from 1 to kRowBlock, all
  // within the image). Every pixel before the first faulting one is finished.
  PaintedRun paint(int32_t y, int32_t x0, int n);

  // The colours of the last paint, lanes [0, finished).
  const int32_t* colours() const { return lanes_.colour; }

  // Adds to `facts` what the rules did at pixels x0 to x0 + n - 1 of row y,
  // none of which may fault (the finished lanes of a paint). Leaves colours()
  // undefined.
  void gather(int32_t y, int32_t x0, int n, PaintFacts& facts);

 private:
  // Points each text's values at its part of the stores.
  void place_values();
  void prepare(int32_t y);

  const CompiledRules* rules_;
  bool prepared_ = false;  // values_ hold row `row_`
  int32_t row_ = 0;
  BlockLanes lanes_;
  RowScratch scratch_;
  RuleRowValues values_[kMaxRules];
  std::unique_ptr<int32_t[]> uniform_store_;
  std::unique_ptr<Divider[]> divider_store_;
};

}  // namespace rulepaint
