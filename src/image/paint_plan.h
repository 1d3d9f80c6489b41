// How a picture is painted: the one place that knows the ways. From the rules
// and the picture's shape it picks a way, compiles the rules for it and makes
// each worker's painter; the ordered writer then hands the work out.
#pragma once

#include <cstdint>
#include <memory>

#include "image/compiled_rules.h"
#include "image/paint_facts.h"
#include "image/range_painter.h"
#include "image/range_painters.h"
#include "rulepaint.h"

namespace rulepaint {

enum class PaintWay : uint8_t {
  rows,         // along each row
  columns,      // down each column: narrow, tall pictures
  copied_rows,  // the first row painted once, every later one copied: no text reads y
};

class PaintPlan {
 public:
  // A plan for `table` over a `size` picture; `facts` when painters are to
  // gather facts, which only the painting ways can. `along_rows`, when
  // given, is `table` compiled along the rows for `size`, used instead of
  // compiling again where the plan paints along rows.
  PaintPlan(const RuleTable& table, ImageSize size, bool facts = false,
            std::shared_ptr<const CompiledRules> along_rows = nullptr);

  PaintWay way() const { return way_; }
  // Whether some pixel may reach a faulty text.
  bool can_fault() const { return rules_->can_fault; }
  ImageSize size() const { return size_; }

  // Workers worth having out of `available`: one where rows are copied,
  // whose writer alone keeps up.
  int workers(int available) const { return way_ == PaintWay::copied_rows ? 1 : available; }

  // A painter for one worker, doing `work` (facts only where the plan was
  // made for them).
  std::unique_ptr<RangePainter> painter(PainterWork work = {}) const;

 private:
  PaintWay way_;
  ImageSize size_;
  std::shared_ptr<const CompiledRules> rules_;
  RowTile tile_;  // copied_rows only
};

}  // namespace rulepaint
