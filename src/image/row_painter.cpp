#include "image/row_painter.h"

#include <algorithm>
#include <cstdint>

#include "expr/lane_target.h"

namespace rulepaint {
namespace {

// A block is a run of lanes (pixels) of one row. `live` lanes matter: when a
// lane reaches a faulty text, the block is cut to the lanes before it, since
// no pixel after a fault is written.
//
// What paint_lanes calls is inlined into it, so that its loops are compiled
// for each instruction set it is built for: out of line they would run the
// baseline code only.

// A branch's row form with this row's values of its texts.
struct Branch {
  const RowBranch& row;
  const RowValueView (&values)[3];
};

[[gnu::always_inline]] inline int first_lane(const int32_t* mask, int live) {
  int j = 0;
  while (j < live && mask[j] == 0) ++j;
  return j;
}

// Colour byte `shift / 8` of every lane from `values`, into `out`.
[[gnu::always_inline]] inline
void merge_byte(int32_t* __restrict out, const int32_t* values, int shift, bool first, int n) {
  if (first) {
    for (int j = 0; j < n; ++j) out[j] = (values[j] & 0xFF) << shift;
  } else {
    for (int j = 0; j < n; ++j) out[j] |= (values[j] & 0xFF) << shift;
  }
}

// The lanes of `mask` (all lanes when nullptr) take the branch's colours.
[[gnu::always_inline]] inline
void serve(const Branch& branch, const int32_t* mask, int& live, const char*& fault,
           RowScratch& scratch, BlockLanes& lanes) {
  if (branch.row.fault != nullptr) {
    const int first = mask == nullptr ? 0 : first_lane(mask, live);
    if (first < live) {
      live = first;
      fault = branch.row.fault;
    }
    return;
  }
  const int n = live;
  int32_t* const target = mask == nullptr ? lanes.colour : lanes.fresh;
  int32_t uniform_part = 0;
  bool any_lanes = false;
  for (int i = 0; i < 3; ++i) {
    const int32_t* values = evaluate_row_block(branch.row.texts[i], branch.values[i], scratch, n);
    if (values == nullptr) {
      uniform_part |= (branch.values[i].uniform[0] & 0xFF) << (8 * i);
    } else {
      merge_byte(target, values, 8 * i, !any_lanes, n);
      any_lanes = true;
    }
  }
  if (!any_lanes) {
    if (mask == nullptr) {
      for (int j = 0; j < n; ++j) lanes.colour[j] = uniform_part;
    } else {
      for (int j = 0; j < n; ++j) {
        lanes.colour[j] = (lanes.colour[j] & ~mask[j]) | (uniform_part & mask[j]);
      }
    }
    return;
  }
  if (mask == nullptr) {
    if (uniform_part != 0) {
      for (int j = 0; j < n; ++j) lanes.colour[j] |= uniform_part;
    }
    return;
  }
  for (int j = 0; j < n; ++j) {
    lanes.colour[j] = (lanes.colour[j] & ~mask[j]) | ((lanes.fresh[j] | uniform_part) & mask[j]);
  }
}

// The row's colour of a uniform branch.
[[gnu::always_inline]] inline int32_t uniform_colour(const RowValueView (&values)[3]) {
  int32_t colour = 0;
  for (int i = 0; i < 3; ++i) colour |= (values[i].uniform[0] & 0xFF) << (8 * i);
  return colour;
}

// A rule with an else whose branches are both uniform serves every pending
// lane in one pass: a select, where splitting and two masked merges would
// take three.
[[gnu::always_inline]] inline
void serve_both_uniform(const RuleRowValues& rule_values, const int32_t* values, bool untouched,
                        int n, BlockLanes& lanes) {
  const int32_t then_colour = uniform_colour(rule_values.then_texts);
  const int32_t else_colour = uniform_colour(rule_values.else_texts);
  if (untouched) {
    for (int j = 0; j < n; ++j) lanes.colour[j] = values[j] != 0 ? then_colour : else_colour;
    return;
  }
  for (int j = 0; j < n; ++j) {
    const int32_t pick = values[j] != 0 ? then_colour : else_colour;
    const int32_t pending = lanes.pending[j];
    lanes.colour[j] = (lanes.colour[j] & ~pending) | (pick & pending);
  }
}

// Splits the pending lanes by the condition's values; returns whether any
// lane is left pending. `served_then` and `served_else` tell which masks
// hold a lane. While `untouched`, every lane is pending and lanes.pending is
// not read; it is written when some lanes stay pending.
[[gnu::always_inline]] inline
bool split_lanes(const int32_t* values, bool has_else, bool untouched, int n, bool& served_then,
                 bool& served_else, BlockLanes& lanes) {
  int32_t any_then = 0;
  int32_t any_else = 0;
  if (!has_else) {
    // The lanes left pending are written in the same pass: no else mask is
    // wanted, and copying it into pending would take a pass of its own.
    if (untouched) {
      for (int j = 0; j < n; ++j) {
        const int32_t holds = values[j] != 0 ? -1 : 0;
        lanes.then_mask[j] = holds;
        lanes.pending[j] = ~holds;
        any_then |= holds;
        any_else |= ~holds;
      }
    } else {
      for (int j = 0; j < n; ++j) {
        const int32_t holds = values[j] != 0 ? -1 : 0;
        const int32_t pending = lanes.pending[j];
        lanes.then_mask[j] = pending & holds;
        lanes.pending[j] = pending & ~holds;
        any_then |= pending & holds;
        any_else |= pending & ~holds;
      }
    }
    served_then = any_then != 0;
    served_else = false;
    return any_else != 0;
  }
  if (untouched) {
    for (int j = 0; j < n; ++j) {
      const int32_t holds = values[j] != 0 ? -1 : 0;
      lanes.then_mask[j] = holds;
      lanes.else_mask[j] = ~holds;
      any_then |= holds;
      any_else |= ~holds;
    }
  } else {
    for (int j = 0; j < n; ++j) {
      const int32_t holds = values[j] != 0 ? -1 : 0;
      const int32_t pending = lanes.pending[j];
      lanes.then_mask[j] = pending & holds;
      lanes.else_mask[j] = pending & ~holds;
      any_then |= pending & holds;
      any_else |= pending & ~holds;
    }
  }
  // A rule with else serves every lane it is asked about: none is left pending.
  served_then = any_then != 0;
  served_else = any_else != 0;
  return false;
}

// Paints lanes [0, n), pixels x0 to x0 + n - 1 of the prepared row, into
// lanes.colour; returns how many are finished, all of them unless `fault` is set.
[[gnu::always_inline]] inline int paint_lanes(const CompiledRules& rules,
                                              const RuleRowValues* row_values,
                                              RowScratch& scratch, BlockLanes& lanes, int32_t x0,
                                              int n, const char*& fault) {
  if (rules.reads_x) {
    for (int j = 0; j < n; ++j) scratch.x[j] = x0 + j;
  } else {
    scratch.x[0] = x0;  // where cached parts start
  }
  int live = n;
  // No lane served yet: every lane is pending, and lanes.pending is not read.
  bool untouched = true;
  bool left = true;  // some lane may still be pending
  for (int k = 0; k < rules.count && left; ++k) {
    const RowRule& rule = rules.rows[k];
    const RuleRowValues& rule_values = row_values[k];
    if (rule.condition_fault != nullptr) {
      const int first = untouched ? 0 : first_lane(lanes.pending, live);
      if (first < live) {
        live = first;
        fault = rule.condition_fault;
      }
      left = false;
      break;
    }
    const Branch then_branch{rule.then_branch, rule_values.then_texts};
    const Branch else_branch{rule.else_branch, rule_values.else_texts};
    const int32_t* values = evaluate_row_block(rule.condition, rule_values.condition, scratch, live);
    if (values == nullptr) {
      // The whole row decides alike.
      const bool holds = rule_values.condition.uniform[0] != 0;
      if (!holds && !rule.has_else) continue;
      serve(holds ? then_branch : else_branch, untouched ? nullptr : lanes.pending, live, fault,
            scratch, lanes);
      left = false;
      break;
    }
    if (rule.has_else && rule.then_branch.uniform && rule.else_branch.uniform) {
      serve_both_uniform(rule_values, values, untouched, live, lanes);
      untouched = false;
      left = false;
      break;
    }
    bool served_then = false;
    bool served_else = false;
    left = split_lanes(values, rule.has_else, untouched, live, served_then, served_else, lanes);
    if (served_then) serve(then_branch, lanes.then_mask, live, fault, scratch, lanes);
    if (served_else) serve(else_branch, lanes.else_mask, live, fault, scratch, lanes);
    if (served_then || served_else) untouched = false;
  }
  if (untouched) {
    if (left) {
      for (int j = 0; j < live; ++j) lanes.colour[j] = 0;
    }
  } else if (left) {
    for (int j = 0; j < live; ++j) lanes.colour[j] &= ~lanes.pending[j];
  }
  return live;
}

// paint_lanes with its mask and colour loops built for the baseline and, on
// x86-64, for AVX2, picked at run time.
int paint_block_baseline(const CompiledRules& rules, const RuleRowValues* row_values,
                         RowScratch& scratch, BlockLanes& lanes, int32_t x0, int n,
                         const char*& fault) {
  return paint_lanes(rules, row_values, scratch, lanes, x0, n, fault);
}

#if RULEPAINT_X86_64
RULEPAINT_AVX2 int paint_block_avx2(const CompiledRules& rules, const RuleRowValues* row_values,
                                    RowScratch& scratch, BlockLanes& lanes, int32_t x0, int n,
                                    const char*& fault) {
  return paint_lanes(rules, row_values, scratch, lanes, x0, n, fault);
}

RULEPAINT_AVX512 int paint_block_avx512(const CompiledRules& rules,
                                        const RuleRowValues* row_values, RowScratch& scratch,
                                        BlockLanes& lanes, int32_t x0, int n, const char*& fault) {
  return paint_lanes(rules, row_values, scratch, lanes, x0, n, fault);
}
#endif

int paint_block(const CompiledRules& rules, const RuleRowValues* row_values, RowScratch& scratch,
                BlockLanes& lanes, int32_t x0, int n, const char*& fault) {
#if RULEPAINT_X86_64
  switch (active_lane_form()) {
    case LaneForm::avx512:
      return paint_block_avx512(rules, row_values, scratch, lanes, x0, n, fault);
    case LaneForm::avx2: return paint_block_avx2(rules, row_values, scratch, lanes, x0, n, fault);
    case LaneForm::baseline: break;
  }
#endif
  return paint_block_baseline(rules, row_values, scratch, lanes, x0, n, fault);
}

// The facts of lanes [0, n) of the prepared row, which no fault reaches:
// each rule's condition over the lanes still pending, each branch's texts
// over the lanes it serves. Kept apart from paint_block, which it follows
// step for step, so that painting without facts pays nothing for them.
// Adds the values of the lanes of `mask` (0 or -1 each), `count` of them, to
// `facts`: branch-free, so that the loop runs on vectors.
[[gnu::always_inline]] inline void add_values(TextFacts& facts, const int32_t* values,
                                              int32_t uniform, const int32_t* mask, int64_t count,
                                              int n) {
  if (count == 0) return;
  if (values == nullptr) {
    facts.add(uniform, uniform, count);
    return;
  }
  int32_t low = INT32_MAX;
  int32_t high = INT32_MIN;
  for (int j = 0; j < n; ++j) {
    const int32_t m = mask[j];
    const int32_t v = values[j];
    low = std::min(low, (v & m) | (INT32_MAX & ~m));
    high = std::max(high, (v & m) | (INT32_MIN & ~m));
  }
  facts.add(low, high, count);
}

[[gnu::always_inline]] inline int64_t count_lanes(const int32_t* mask, int n) {
  int32_t count = 0;
  for (int j = 0; j < n; ++j) count -= mask[j];
  return count;
}

[[gnu::always_inline]] inline void gather_branch(const RowBranch& branch,
                                                 const RowValueView (&values)[3],
                                                 const int32_t* mask, int64_t count,
                                                 RowScratch& scratch, int n,
                                                 TextFacts (&facts)[3]) {
  for (int i = 0; i < 3; ++i) {
    const int32_t* lanes = evaluate_row_block(branch.texts[i], values[i], scratch, n);
    add_values(facts[i], lanes, values[i].uniform[0], mask, count, n);
  }
}

[[gnu::always_inline]] inline void gather_lanes(const CompiledRules& rules,
                                                const RuleRowValues* row_values,
                                                RowScratch& scratch, BlockLanes& lanes,
                                                int32_t x0, int n, PaintFacts& facts) {
  if (rules.reads_x) {
    for (int j = 0; j < n; ++j) scratch.x[j] = x0 + j;
  } else {
    scratch.x[0] = x0;
  }
  for (int j = 0; j < n; ++j) lanes.pending[j] = -1;
  int64_t pending = n;
  for (int k = 0; k < rules.count && pending > 0; ++k) {
    const RowRule& rule = rules.rows[k];
    const RuleRowValues& rule_values = row_values[k];
    RuleFacts& rule_facts = facts.rules[k];
    const int32_t* values = evaluate_row_block(rule.condition, rule_values.condition, scratch, n);
    const int32_t uniform = rule_values.condition.uniform[0];
    add_values(rule_facts.condition, values, uniform, lanes.pending, pending, n);
    const int32_t else_lanes = rule.has_else ? -1 : 0;
    const auto split = [&](int j, int32_t holds) {
      lanes.then_mask[j] = lanes.pending[j] & holds;
      lanes.else_mask[j] = lanes.pending[j] & ~holds & else_lanes;
      lanes.pending[j] &= ~(lanes.then_mask[j] | lanes.else_mask[j]);
    };
    if (values == nullptr) {
      for (int j = 0; j < n; ++j) split(j, uniform != 0 ? -1 : 0);
    } else {
      for (int j = 0; j < n; ++j) split(j, values[j] != 0 ? -1 : 0);
    }
    const int64_t then_count = count_lanes(lanes.then_mask, n);
    const int64_t else_count = count_lanes(lanes.else_mask, n);
    rule_facts.then_pixels += then_count;
    rule_facts.else_pixels += else_count;
    // The branches' texts run after the split: they use the scratch the
    // condition's values were in.
    if (then_count > 0) {
      gather_branch(rule.then_branch, rule_values.then_texts, lanes.then_mask, then_count,
                    scratch, n, rule_facts.then_texts);
    }
    if (else_count > 0) {
      gather_branch(rule.else_branch, rule_values.else_texts, lanes.else_mask, else_count,
                    scratch, n, rule_facts.else_texts);
    }
    pending -= then_count + else_count;
  }
  facts.unserved += pending;
  facts.pixels += n;
}

void gather_block_baseline(const CompiledRules& rules, const RuleRowValues* row_values,
                           RowScratch& scratch, BlockLanes& lanes, int32_t x0, int n,
                           PaintFacts& facts) {
  gather_lanes(rules, row_values, scratch, lanes, x0, n, facts);
}

#if RULEPAINT_X86_64
RULEPAINT_AVX2 void gather_block_avx2(const CompiledRules& rules,
                                      const RuleRowValues* row_values, RowScratch& scratch,
                                      BlockLanes& lanes, int32_t x0, int n, PaintFacts& facts) {
  gather_lanes(rules, row_values, scratch, lanes, x0, n, facts);
}

RULEPAINT_AVX512 void gather_block_avx512(const CompiledRules& rules,
                                          const RuleRowValues* row_values, RowScratch& scratch,
                                          BlockLanes& lanes, int32_t x0, int n,
                                          PaintFacts& facts) {
  gather_lanes(rules, row_values, scratch, lanes, x0, n, facts);
}
#endif

void gather_block(const CompiledRules& rules, const RuleRowValues* row_values, RowScratch& scratch,
                  BlockLanes& lanes, int32_t x0, int n, PaintFacts& facts) {
#if RULEPAINT_X86_64
  switch (active_lane_form()) {
    case LaneForm::avx512: gather_block_avx512(rules, row_values, scratch, lanes, x0, n, facts); return;
    case LaneForm::avx2: gather_block_avx2(rules, row_values, scratch, lanes, x0, n, facts); return;
    case LaneForm::baseline: break;
  }
#endif
  gather_block_baseline(rules, row_values, scratch, lanes, x0, n, facts);
}

void prepare_text(const RowProgram& program, const char* fault, int32_t y, ImageSize size,
                  RowValueView values) {
  if (fault == nullptr) prepare_row(program, y, size.width, size.height, values);
}

}  // namespace

RowPainter::RowPainter(const CompiledRules& rules)
    : rules_(&rules), scratch_(rules.slot_count, rules.row_size.width) {
  place_values();
}

void RowPainter::place_values() {
  const CompiledRules& rules = *rules_;
  int needed = 0;
  const auto count = [&](const RowProgram& program, const char* fault) {
    if (fault == nullptr) needed += program.uniform_count;
  };
  for (int k = 0; k < rules.count; ++k) {
    const CompiledRule& rule = rules.rules[k];
    const RowRule& row = rules.rows[k];
    count(row.condition, rule.condition.fault);
    for (int i = 0; i < 3; ++i) {
      count(row.then_branch.texts[i], rule.then_expr[i].fault);
      count(row.else_branch.texts[i], rule.else_expr[i].fault);
    }
  }
  uniform_store_.reset(new int32_t[static_cast<size_t>(needed) + 1]);
  divider_store_.reset(new Divider[static_cast<size_t>(needed) + 1]);
  int used = 0;
  const auto place = [&](const RowProgram& program, const char* fault, RowValueView& view) {
    view = RowValueView(uniform_store_.get() + used, divider_store_.get() + used);
    if (fault == nullptr) used += program.uniform_count;
  };
  for (int k = 0; k < rules.count; ++k) {
    const CompiledRule& rule = rules.rules[k];
    const RowRule& row = rules.rows[k];
    RuleRowValues& values = values_[k];
    place(row.condition, rule.condition.fault, values.condition);
    for (int i = 0; i < 3; ++i) {
      place(row.then_branch.texts[i], rule.then_expr[i].fault, values.then_texts[i]);
      place(row.else_branch.texts[i], rule.else_expr[i].fault, values.else_texts[i]);
    }
  }
}

void RowPainter::prepare(int32_t y) {
  if (prepared_ && row_ == y) return;
  const CompiledRules& rules = *rules_;
  for (int k = 0; k < rules.count; ++k) {
    const CompiledRule& rule = rules.rules[k];
    const RowRule& row = rules.rows[k];
    RuleRowValues& values = values_[k];
    prepare_text(row.condition, rule.condition.fault, y, rules.row_size, values.condition);
    for (int i = 0; i < 3; ++i) {
      prepare_text(row.then_branch.texts[i], rule.then_expr[i].fault, y, rules.row_size,
                   values.then_texts[i]);
      prepare_text(row.else_branch.texts[i], rule.else_expr[i].fault, y, rules.row_size,
                   values.else_texts[i]);
    }
  }
  prepared_ = true;
  row_ = y;
}

PaintedRun RowPainter::paint(int32_t y, int32_t x0, int n) {
  prepare(y);
  PaintedRun run;
  run.finished = paint_block(*rules_, values_, scratch_, lanes_, x0, n, run.fault);
  return run;
}

void RowPainter::gather(int32_t y, int32_t x0, int n, PaintFacts& facts) {
  if (n <= 0) return;
  prepare(y);
  gather_block(*rules_, values_, scratch_, lanes_, x0, n, facts);
}

}  // namespace rulepaint
