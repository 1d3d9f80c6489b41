#include "image/paint_plan.h"

namespace rulepaint {
namespace {

// Rows narrower than this, in pictures taller than wide, are painted a column
// at a time: a row's preparation then serves a run as long as the column, not
// a handful of pixels. Measured in bench/pixel_bench.cpp.
constexpr int32_t kColumnWidth = 128;

bool by_columns(ImageSize size) {
  return size.width > 0 && size.width < kColumnWidth && size.height > size.width;
}

}  // namespace

PaintPlan::PaintPlan(const RuleTable& table, ImageSize size, bool facts,
                     std::shared_ptr<const CompiledRules> along_rows)
    : size_(size) {
  if (by_columns(size)) {
    way_ = PaintWay::columns;
    rules_ = compile_rules(table, size, Axis::columns);
    return;
  }
  rules_ = along_rows != nullptr ? std::move(along_rows) : compile_rules(table, size, Axis::rows);
  // Rules that read no y paint every row alike (a faulty text faults at the
  // same column of every row): writing is then nearly all the cost.
  way_ = !facts && size.width > 0 && size.height > 1 && !rules_read(*rules_, OpCode::push_y)
             ? PaintWay::copied_rows
             : PaintWay::rows;
  if (way_ == PaintWay::copied_rows) tile_ = paint_row_tile(*rules_);
}

std::unique_ptr<RangePainter> PaintPlan::painter(PainterWork work) const {
  switch (way_) {
    case PaintWay::columns: return std::make_unique<ColumnsPainter>(*rules_, work);
    case PaintWay::copied_rows: return std::make_unique<CopiedRowsPainter>(tile_);
    case PaintWay::rows: break;
  }
  return std::make_unique<RowsPainter>(*rules_, work);
}

}  // namespace rulepaint
