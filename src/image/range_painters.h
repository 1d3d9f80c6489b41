// The painters of the three ways a picture is painted, each over compiled
// rules it only reads, and the wrappers that narrow what one paints. Which
// one paints a picture is the paint plan's choice (paint_plan.h).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "image/compiled_rules.h"
#include "image/paint_facts.h"
#include "image/range_painter.h"
#include "image/row_painter.h"

namespace rulepaint {

// What a painter makes: the bytes, the facts, or both.
struct PainterWork {
  PaintFacts* facts = nullptr;  // where to add the facts of every finished pixel, if anywhere
  bool bytes = true;            // false: `out` is left as it is
  // No pixel it is given faults (they lie before a fault already found):
  // without bytes, gathering alone finishes them.
  bool faultless = false;
};

// Pixels in file order, row by row in runs of kRowBlock.
class RowsPainter final : public RangePainter {
 public:
  RowsPainter(const CompiledRules& rules, PainterWork work);
  int64_t paint(int64_t first, int64_t count, uint8_t* out, const char*& fault) override;

 private:
  const CompiledRules& rules_;
  RowPainter painter_;
  int32_t width_;
  PainterWork work_;
};

// Pixels in file order from rules compiled along the columns: each column of
// the range in runs down the column, the first fault being the least in file
// order among the columns' first faults.
class ColumnsPainter final : public RangePainter {
 public:
  ColumnsPainter(const CompiledRules& rules, PainterWork work);
  int64_t paint(int64_t first, int64_t count, uint8_t* out, const char*& fault) override;
  int64_t piece_pixels() const override;

 private:
  const CompiledRules& rules_;
  RowPainter painter_;
  int64_t width_;  // of the picture
  PainterWork work_;
};

// The bytes of the first row of a picture whose rows are all alike, whole
// rows of them one after the other, and where that row faults.
struct RowTile {
  // Room for a header, so that the first block is written from here too.
  static constexpr size_t kHeadRoom = 64;
  // kHeadRoom bytes, then whole rows, a block and a row at least, or the
  // whole picture; left unfilled past a faulting row's fault.
  std::unique_ptr<uint8_t[]> storage;
  uint8_t* bytes = nullptr;  // the first row
  size_t size = 0;           // of the rows
  int32_t width = 0;
  int32_t fault_column = -1;   // the row's first faulting pixel; -1: none
  const char* fault = nullptr;
};

// Paints row 0 of `rules` into a tile: the rules read no y.
RowTile paint_row_tile(const CompiledRules& rules);

// Pixels of a picture whose rows are alike, copied from its tile.
class CopiedRowsPainter final : public RangePainter {
 public:
  explicit CopiedRowsPainter(const RowTile& tile) : tile_(tile) {}
  int64_t paint(int64_t first, int64_t count, uint8_t* out, const char*& fault) override;
  uint8_t* bytes_in_place(int64_t first, int64_t count, size_t before) const override;

 private:
  const RowTile& tile_;
};

// Rows [first, first + count) of a picture.
struct RowRange {
  int32_t first = 0;
  int32_t count = 0;
};

// The pixels of some rows of a picture as a picture of their own: its pixel
// p is the picture's pixel in the same column of the rows taken, in order
// (all rows when `rows` is empty); none at or past `limit`, where it faults
// with `limit_fault`.
class SampledPainter final : public RangePainter {
 public:
  SampledPainter(RangePainter& inner, int32_t width, std::span<const RowRange> rows,
                 int64_t limit, const char* limit_fault);
  int64_t paint(int64_t first, int64_t count, uint8_t* out, const char*& fault) override;
  int64_t piece_pixels() const override { return inner_.piece_pixels(); }

 private:
  int64_t picture_pixel(int64_t pixel) const;  // of the sample's pixel

  RangePainter& inner_;
  int64_t width_;
  std::vector<int64_t> starts_;  // the sample's row at which each range begins
  std::span<const RowRange> rows_;
  int64_t limit_;
  const char* limit_fault_;
};

}  // namespace rulepaint
