// The facts of a painting against a pixel-by-pixel count: per rule and branch
// the pixels served, per text the pixels that evaluated it and the least and
// greatest value, over the pixels before the first fault, on rows, columns
// and samples of rows, on one worker and on many.
#include "image/paint_facts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "expr/program.h"
#include "image/output_buffer.h"
#include "image/pixel_generator.h"
#include "rulepaint.h"
#include "support/random_rules.h"
#include "support/recording_sink.h"
#include "support/rule_tables.h"

namespace rulepaint::testing {
namespace {

// An empty fault with both coordinates at -1 means that no pixel faulted; otherwise the facts
// cover just the pixels ahead of the one named.
struct Expected {
  PaintFacts facts;
  std::string fault;
  int32_t fault_x = -1;
  int32_t fault_y = -1;
};

// Every text compiled on its own, evaluated pixel by pixel in file order over
// `rows` (every row when empty); a pixel that faults adds nothing.
class ReferenceFacts {
 public:
  // Slot 0 of a rule holds the condition, 1 to 3 the then texts and 4 to 6 the else texts. Compile
  // results are ignored here: a faulty text becomes a fault when a pixel runs it, so one in a
  // branch that no pixel takes does no harm.
  explicit ReferenceFacts(const RuleTable& table) : table_(table) {
    for (int k = 0; k <= table.last_rule; ++k) {
      compile_expression(table.rules[k].condition, programs_[k][0]);
      for (int i = 0; i < 3; ++i) {
        compile_expression(table.rules[k].then_expr[i], programs_[k][1 + i]);
        compile_expression(table.rules[k].else_expr[i], programs_[k][4 + i]);
      }
    }
  }

  // Ranges are walked in the order given, which need not be from top to bottom, so the first fault
  // is the first in that order. Ranges must already lie within the image, as nothing is clamped
  // here, and an empty list means the whole image.
  Expected count(ImageSize size, const std::vector<RowRange>& rows) const {
    Expected expected;
    std::vector<int32_t> order;
    if (rows.empty()) {
      for (int32_t y = 0; y < size.height; ++y) order.push_back(y);
    }
    for (const RowRange& range : rows) {
      for (int32_t y = range.first; y < range.first + range.count; ++y) order.push_back(y);
    }
    for (const int32_t y : order) {
      for (int32_t x = 0; x < size.width; ++x) {
        // Each pixel gathers its facts apart and they are merged once it has finished. A fault in
        // its third colour text thus also discards the condition and the two colours already
        // noted.
        PaintFacts pixel;
        const char* fault = paint(ExpressionVariables{x, y, size.width, size.height}, pixel);
        if (fault != nullptr) {
          expected.fault = fault;
          expected.fault_x = x;
          expected.fault_y = y;
          return expected;
        }
        expected.facts.merge(pixel);
      }
    }
    return expected;
  }

 private:
  // Walks the rules until one serves the pixel and returns the fault text, or null. A false
  // condition without an else passes the pixel on, but its value 0 still counts for that rule's
  // condition; a pixel that no rule takes is counted as unserved.
  const char* paint(const ExpressionVariables& v, PaintFacts& facts) const {
    facts.pixels = 1;
    for (int k = 0; k <= table_.last_rule; ++k) {
      RuleFacts& rule = facts.rules[k];
      const ProgramValue condition = run_program(programs_[k][0], v);
      if (condition.fault != nullptr) return condition.fault;
      rule.condition.add(condition.value, condition.value, 1);
      const bool holds = condition.value != 0;
      if (!holds && table_.rules[k].has_else == 0) continue;
      (holds ? rule.then_pixels : rule.else_pixels) = 1;
      for (int i = 0; i < 3; ++i) {
        const ProgramValue value = run_program(programs_[k][holds ? 1 + i : 4 + i], v);
        if (value.fault != nullptr) return value.fault;
        (holds ? rule.then_texts : rule.else_texts)[i].add(value.value, value.value, 1);
      }
      return nullptr;
    }
    facts.unserved = 1;
    return nullptr;
  }

  // Held by reference, so the table must outlive this object.
  const RuleTable& table_;
  std::unique_ptr<Program[][7]> programs_{new Program[kMaxRules][7]};
};

void expect_text(const TextFacts& got, const TextFacts& want, const std::string& where) {
  EXPECT_EQ(got.pixels, want.pixels) << where;
  // The least and greatest values mean something only once a pixel has been added, so they are
  // compared when both sides have some. A differing count has already been reported above.
  if (want.pixels > 0 && got.pixels > 0) {
    EXPECT_EQ(got.smallest, want.smallest) << where;
    EXPECT_EQ(got.largest, want.largest) << where;
    EXPECT_EQ(got.constant(), want.constant()) << where;
  }
}

void expect_facts(const PaintFacts& got, const PaintFacts& want, const std::string& context) {
  EXPECT_EQ(got.pixels, want.pixels) << context;
  EXPECT_EQ(got.unserved, want.unserved) << context;
  // Runs over all kMaxRules and not just the table's rules, so counts that stray into an unused
  // slot show up against the untouched expectation.
  for (int k = 0; k < kMaxRules; ++k) {
    const std::string rule = context + ", rule " + std::to_string(k);
    const RuleFacts& g = got.rules[k];
    const RuleFacts& w = want.rules[k];
    EXPECT_EQ(g.then_pixels, w.then_pixels) << rule;
    EXPECT_EQ(g.else_pixels, w.else_pixels) << rule;
    expect_text(g.condition, w.condition, rule + " condition");
    for (int i = 0; i < 3; ++i) {
      expect_text(g.then_texts[i], w.then_texts[i], rule + " then " + std::to_string(i));
      expect_text(g.else_texts[i], w.else_texts[i], rule + " else " + std::to_string(i));
    }
  }
}

// Accepts and drops the bytes; returning true lets the painting run on to its end or its fault.
class NoBytes final : public ByteSink {
 public:
  bool write(const uint8_t*, size_t) override { return true; }
};

// The facts that come with a painting, at several worker counts.
void expect_painting_facts(const RuleTable& table, ImageSize size, const std::string& context) {
  // One count serves all worker counts, since sharing out the work must change neither the facts
  // nor the fault. Each painting gets fresh facts and an emptied buffer, as the static buffer
  // outlives the loop.
  const Expected want = ReferenceFacts(table).count(size, {});
  for (const int workers : {1, 3, 16}) {
    static OutputBuffer buffer;
    buffer.fill = 0;
    NoBytes sink;
    PaintFacts facts;
    PaintOptions options{workers, WorkerStart::all, &facts};
    const PixelResult r = generate_pixels(table, size, buffer, sink, options);
    const std::string where = context + ", " + std::to_string(workers) + " workers";
    ASSERT_EQ(r.fault != nullptr ? std::string(r.fault) : "", want.fault) << where;
    expect_facts(facts, want.facts, where);
    // expect_facts uses EXPECT, which is not fatal, so HasFatalFailure would miss its mismatches.
    // Callers test HasFailure as well, because an ASSERT in here leaves only this function.
    if (::testing::Test::HasFailure()) return;
  }
}

TEST(PaintFacts, MatchAPixelByPixelCountOnRandomRules) {
  RandomRules random(3007);
  for (int round = 0; round < 80; ++round) {
    const RuleTable table = random.table();
    // Rows, columns (narrow and tall) and pictures of several blocks.
    const ImageSize size = round % 4 == 0   ? ImageSize{1 + random.below(9), 200 + random.below(900)}
                           : round % 4 == 1 ? ImageSize{700 + random.below(300), 200}
                                            : ImageSize{1 + random.below(300), 1 + random.below(40)};
    expect_painting_facts(table, size,
                          "round " + std::to_string(round) + ", " + std::to_string(size.width) +
                              "x" + std::to_string(size.height) + "\n" + describe_rules(table));
    if (HasFailure()) return;
  }
}

TEST(PaintFacts, CountOnlyPixelsBeforeTheFirstFault) {
  // Faults in a condition and in a colour text, at the first pixel, inside
  // the first block and past it; rows alike (no y) and uniform branches.
  const ImageSize size{600, 400};
  // With 600 pixels a row, 599 is the last pixel of row 0 and 180000 the first of row 300, so the
  // last case has 300 full rows to count before it.
  for (const int64_t fault : {int64_t{0}, int64_t{599}, int64_t{180000}}) {
    for (const bool in_colour : {false, true}) {
      expect_painting_facts(fault_at(fault, in_colour), size,
                            "fault at " + std::to_string(fault));
    }
  }
  expect_painting_facts(table_of({{"x<300", "300", "0", "x*4"}, {"x>w", "1", "2", "3"},
                                  {"1", "x/w*255", "0", "0", "1", "2", "3"}}),
                        size, "no y");
  // At x = 0 the condition 0%7<3 holds and leads straight to the text "(", so the very first pixel
  // faults and not even its condition is counted.
  expect_painting_facts(table_of({{"x%7<3", "(", "0", "0"}, {"1", "x", "y", "0"}}), size,
                        "faulty branch at pixel 0");
  // Without pixels no text is run, so the fault in the table must not be reported and the counts
  // stay 0.
  for (const ImageSize empty : {ImageSize{0, 5}, ImageSize{7, 0}}) {
    expect_painting_facts(fault_at(3, false), empty, "no pixel");
    EXPECT_EQ(gather_facts(fault_at(3, true), empty).facts.pixels, 0);
  }
}

TEST(PaintFacts, SamplesOfRowsWriteNothingAndStopAtTheirFirstFault) {
  RandomRules random(88);
  const ImageSize size{257, 300};
  for (int round = 0; round < 30; ++round) {
    // Every fifth round plants a fault at column 11 of row 100 + round, in a colour text when the
    // round is even; the other rounds take random rules.
    const RuleTable table =
        round % 5 == 0 ? fault_at(257 * (100 + round) + 11, round % 2 == 0) : random.table();
    const std::vector<std::vector<RowRange>> samples = {
        every_kth_row(size, 7), {{290, 30}, {5, 3}, {100, 1}}, {{-5, 2}, {299, 1}}};
    for (const std::vector<RowRange>& rows : samples) {
      std::vector<RowRange> clamped;
      for (const RowRange& r : rows) {
        // gather_facts receives the ranges as they are, while the reference needs them cut to the
        // image: {290, 30} becomes rows 290 to 299, and {-5, 2} ends at -3, before row 0, and is
        // dropped.
        const int32_t first = std::max(r.first, 0);
        const int32_t end = std::min(r.first + r.count, size.height);
        if (first < end) clamped.push_back(RowRange{first, end - first});
      }
      const Expected want = ReferenceFacts(table).count(size, clamped);
      const FactsResult got = gather_facts(table, size, rows, round % 2 == 0 ? 1 : 8);
      const std::string context = "round " + std::to_string(round) + "\n" + describe_rules(table);
      ASSERT_EQ(got.fault != nullptr ? std::string(got.fault) : "", want.fault) << context;
      // The place of the fault must match too, and it stays at -1, -1 on both sides when the
      // sample has none. Even rounds gather with one worker and odd ones with eight.
      EXPECT_EQ(got.fault_x, want.fault_x) << context;
      EXPECT_EQ(got.fault_y, want.fault_y) << context;
      expect_facts(got.facts, want.facts, context);
      if (HasFailure()) return;
    }
  }
}

}  // namespace
}  // namespace rulepaint::testing
