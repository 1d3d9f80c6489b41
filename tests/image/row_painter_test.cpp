// Compiled rules and row painters: serving_rule pinned on hand-made tables,
// and painters that share one CompiledRules, paint rows in any order and are
// reused for other rules, against serving_rule pixel by pixel.
#include "image/row_painter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "expr/operators.h"
#include "image/compiled_rules.h"
#include "rulepaint.h"
#include "support/random_rules.h"

namespace rulepaint::testing {
namespace {

// Rules as {condition, then texts..., else texts...}.
RuleTable table_of(std::initializer_list<std::vector<const char*>> rules) {
  RuleTable table;
  for (const std::vector<const char*>& texts : rules) {
    Rule& rule = table.rules[++table.last_rule];
    std::strcpy(rule.condition, texts[0]);
    for (size_t i = 0; i < 3 && 1 + i < texts.size(); ++i) std::strcpy(rule.then_expr[i], texts[1 + i]);
    if (texts.size() > 4) {
      rule.has_else = 1;
      for (int i = 0; i < 3; ++i) std::strcpy(rule.else_expr[i], texts[4 + i]);
    }
  }
  return table;
}

TEST(ServingRule, TellsRuleBranchColourOrFault) {
  struct Case {
    RuleTable table;
    int32_t x, y;
    int rule;
    ServingRule::Branch branch;
    int faulty_colour;
    const char* fault;
    uint8_t colour[3];
  } cases[] = {
      // The first rule whose condition holds, or whose else is reached.
      {table_of({{"x<5", "1", "2", "3"}, {"1", "x", "y", "w+h"}}), 2, 0, 0, ServingRule::kThen,
       -1, nullptr, {1, 2, 3}},
      {table_of({{"x<5", "1", "2", "3"}, {"1", "x", "y", "w+h"}}), 7, 1, 1, ServingRule::kThen,
       -1, nullptr, {7, 1, 14}},
      {table_of({{"x<5", "1", "2", "3", "4", "5", "x*100"}}), 9, 0, 0, ServingRule::kElse, -1,
       nullptr, {4, 5, 900 % 256}},
      // No rule serves: black.
      {table_of({{"x<5", "1", "2", "3"}}), 9, 0, -1, ServingRule::kNone, -1, nullptr, {0, 0, 0}},
      // A faulty condition faults where it is reached, not before.
      {table_of({{"x<5", "1", "2", "3"}, {"(", "1", "2", "3"}}), 2, 3, 0, ServingRule::kThen, -1,
       nullptr, {1, 2, 3}},
      {table_of({{"x<5", "1", "2", "3"}, {"(", "1", "2", "3"}}), 6, 3, 1, ServingRule::kNone, -1,
       kBracketMessage, {0, 0, 0}},
      // A faulty colour text of the serving branch; the other branch's faults do not count.
      {table_of({{"x<5", "1", "1<2<3", "(", "4", "5", "6"}}), 0, 0, 0, ServingRule::kThen, 1,
       kComparisonMessage, {0, 0, 0}},
      {table_of({{"x<5", "1", "1<2<3", "(", "4", "5", "6"}}), 5, 0, 0, ServingRule::kElse, -1,
       nullptr, {4, 5, 6}},
  };
  int index = 0;
  for (const Case& c : cases) {
    const auto rules = compile_rules(c.table, ImageSize{10, 4});
    const ServingRule got = serving_rule(*rules, c.x, c.y);
    const std::string context = "case " + std::to_string(index++);
    EXPECT_EQ(got.rule, c.rule) << context;
    EXPECT_EQ(got.branch, c.branch) << context;
    EXPECT_EQ(got.faulty_colour, c.faulty_colour) << context;
    EXPECT_EQ(got.fault != nullptr ? got.fault : "", std::string(c.fault != nullptr ? c.fault : ""))
        << context;
    // The message's address names the text: the rule and the branch's text.
    const FaultSite site = fault_site(got.fault);
    EXPECT_EQ(site.rule, c.fault != nullptr ? c.rule : -1) << context;
    if (c.fault != nullptr) {
      EXPECT_EQ(site.role, c.branch == ServingRule::kThen   ? TextRole::then_text
                           : c.branch == ServingRule::kElse ? TextRole::else_text
                                                            : TextRole::condition)
          << context;
      EXPECT_EQ(site.text, std::max(c.faulty_colour, 0)) << context;
    }
    for (int i = 0; i < 3; ++i) EXPECT_EQ(got.colour[i], c.colour[i]) << context << " byte " << i;
  }
}

// Colour of (x, y) as the pixel-by-pixel order gives it, or -1 at a fault.
int32_t expected_colour(const CompiledRules& rules, int32_t x, int32_t y) {
  const ServingRule s = serving_rule(rules, x, y);
  if (s.fault != nullptr) return -1;
  return s.colour[0] | (s.colour[1] << 8) | (s.colour[2] << 16);
}

// Paints row y in runs of `block` with `painter` and checks every pixel; a
// fault must stop the run exactly at the first faulting pixel.
void check_row(RowPainter& painter, const CompiledRules& rules, int32_t y, int block,
               const std::string& context) {
  for (int32_t x0 = 0; x0 < rules.size.width; x0 += block) {
    const int n = rules.size.width - x0 < block ? rules.size.width - x0 : block;
    const PaintedRun run = painter.paint(y, x0, n);
    for (int j = 0; j < run.finished; ++j) {
      ASSERT_EQ(painter.colours()[j], expected_colour(rules, x0 + j, y))
          << context << " at " << x0 + j << "," << y;
    }
    if (run.fault != nullptr) {
      ASSERT_EQ(run.fault, serving_rule(rules, x0 + run.finished, y).fault) << context;
    } else {
      ASSERT_EQ(run.finished, n) << context;
    }
  }
}

TEST(RowPainter, PaintersShareRulesAndPaintRowsInAnyOrder) {
  RandomRules random(4242);
  for (int t = 0; t < 60; ++t) {
    const RuleTable table = random.table();
    const ImageSize size{1 + random.below(60), 1 + random.below(8)};
    const auto rules = compile_rules(table, size);
    const auto forward = std::make_unique<RowPainter>(*rules);
    const auto backward = std::make_unique<RowPainter>(*rules);
    const std::string context = describe_rules(table);
    // Interleaved: each painter keeps its own per-row values while the other
    // paints another row.
    for (int32_t i = 0; i < size.height; ++i) {
      check_row(*forward, *rules, i, 7, context);
      check_row(*backward, *rules, size.height - 1 - i, 16, context);
    }
  }
}

}  // namespace
}  // namespace rulepaint::testing
