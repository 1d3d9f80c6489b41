// The row path at every block length against the pixel path: the same bytes
// handed on in the same blocks, the same fault, the same failed write.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "expr/row_program.h"
#include "image/output_buffer.h"
#include "image/pixel_generator.h"
#include "support/reference_painters.h"
#include "rulepaint.h"
#include "support/lane_forms.h"
#include "support/random_rules.h"

namespace rulepaint::testing {
namespace {

// Records every block handed on; fails from write number `fail_from` on.
class BlockSink final : public ByteSink {
 public:
  explicit BlockSink(int fail_from = -1) : fail_from_(fail_from) {}
  // Counts only the writes it accepted, so once one is refused the count stands still and every
  // later write is refused too. With fail_from 1 the first block is kept and the second write
  // fails; a negative value never fails.
  bool write(const uint8_t* data, size_t size) override {
    if (fail_from_ >= 0 && static_cast<int>(blocks.size()) >= fail_from_) return false;
    // Copies the bytes, because the buffer they point into is filled again after the write.
    blocks.emplace_back(reinterpret_cast<const char*>(data), size);
    return true;
  }
  std::vector<std::string> blocks;

 private:
  int fail_from_;
};

// What a caller can observe of one painting; the two paths have to agree on all of it.
struct Outcome {
  std::vector<std::string> blocks;
  std::string fault;
  bool write_failed;
};

// Shared by every run, so runs must not overlap. Pixel bytes of an earlier run stay in it; run()
// resets only the header and the fill.
OutputBuffer buffer;  // too large for the stack

template <typename Generate>
Outcome run(Generate generate, int fail_from) {
  // Six bytes stand in front of the pixels, so the first block holds fewer pixels than later ones;
  // per_buffer below subtracts the same 6.
  std::memcpy(buffer.bytes, "header", 6);
  buffer.fill = 6;
  BlockSink sink(fail_from);
  const PixelResult r = generate(buffer, sink);
  // No fault becomes the empty string, so faults are compared by their text and not by address.
  return Outcome{sink.blocks, r.fault != nullptr ? r.fault : "", r.write_failed};
}

// The pixel path runs once and serves as the reference for all block lengths. It returns void
// because ASSERT_ macros leave only this function; the calling test goes on with its next case.
void expect_same_at_every_block_length(const RuleTable& table, ImageSize size, int fail_from,
                                       const std::string& context) {
  const Outcome want = run(
      [&](OutputBuffer& b, ByteSink& s) { return generate_pixels_by_pixel(table, size, b, s); },
      fail_from);
  for (int block : {1, 2, 3, 7, 64, kRowBlock - 1, kRowBlock}) {
    const Outcome got = run(
        [&](OutputBuffer& b, ByteSink& s) {
          return generate_pixels_in_rows(table, size, b, s, block);
        },
        fail_from);
    ASSERT_EQ(got.fault, want.fault) << context << " block " << block;
    ASSERT_EQ(got.write_failed, want.write_failed) << context << " block " << block;
    // Must come before the loop, which indexes got.blocks by the reference's count.
    ASSERT_EQ(got.blocks.size(), want.blocks.size()) << context << " block " << block;
    for (size_t i = 0; i < want.blocks.size(); ++i) {
      // Compared inside ASSERT_TRUE so that a mismatch does not print whole blocks of binary data.
      ASSERT_TRUE(got.blocks[i] == want.blocks[i])
          << context << " block " << block << ", write " << i;
    }
  }
}

TEST(RowBlocks, RandomRuleSetsMatchThePixelPath) {
  for_each_lane_form([](LaneForm form) {
    // Built inside the lambda, so each lane form starts again from the same seed.
    RandomRules random(77);
    for (int t = 0; t < 300; ++t) {
      const RuleTable table = random.table();
      const ImageSize size{random.below(40), random.below(6)};
      expect_same_at_every_block_length(table, size, -1,
                                        std::string(lane_form_name(form)) + " lanes, " +
                                            describe_rules(table) + " size " +
                                            std::to_string(size.width) + "x" +
                                            std::to_string(size.height));
    }
  });
}

// Each list is a condition and three then texts, optionally followed by three else texts: exactly
// four or seven entries, as the indices are not checked. The texts are copied, so the pointers
// need to live only for the call.
RuleTable table_of(std::initializer_list<std::vector<const char*>> rules) {
  RuleTable table;
  for (const std::vector<const char*>& texts : rules) {
    Rule& rule = table.rules[++table.last_rule];
    std::strcpy(rule.condition, texts[0]);
    for (int i = 0; i < 3; ++i) std::strcpy(rule.then_expr[i], texts[1 + i]);
    if (texts.size() > 4) {
      rule.has_else = 1;
      for (int i = 0; i < 3; ++i) std::strcpy(rule.else_expr[i], texts[4 + i]);
    }
  }
  return table;
}

// In the fourth table the fault comes at x=6 of row 0: x=1 and x=5 go to the first rule, x=0 and 2
// to 4 satisfy x<5, and 6 is the first to reach the else text "(".
TEST(RowBlocks, RulesWithBothBranchesUniformPerRow) {
  // Such a rule serves all its pending lanes in one select: first, after
  // rules that served some lanes, and beside a faulty branch, which must not
  // take that way.
  const RuleTable tables[] = {
      table_of({{"x<w/2", "255", "0", "0", "0", "0", "255"}}),
      table_of({{"x%5<2", "x", "y", "7"}, {"(x/3+y)%2=0", "255", "y", "1", "0", "y*2", "h"}}),
      table_of({{"x>y", "x", "y", "7", "1", "x", "3"}, {"x%3=y%4", "9", "y", "w", "0", "1", "2"}}),
      table_of({{"x%4=1", "1", "2", "3"}, {"x<y+5", "1", "2", "3", "(", "0", "0"}}),
      table_of({{"((x-w/2)*(x-w/2)+(y-h/2)*(y-h/2))/4%8<4", "x%256", "y%256", "128"},
                {"(x/4+y/4)%2=0", "255", "255", "255", "0", "0", "0"}}),
  };
  int index = 0;
  for (const RuleTable& table : tables) {
    // A width of 37 is no multiple of 2, 3 or 7 and is below 64, so rows end in a short run or fit
    // within one block.
    expect_same_at_every_block_length(table, ImageSize{37, 23}, -1,
                                      "table " + std::to_string(index++));
  }
}

TEST(RowBlocks, BlocksFaultsAndFailedWritesPastTheBufferSize) {
  // Images larger than the output buffer, so that blocks are handed on
  // mid-image; faults just before and after the first hand-over.
  const int64_t per_buffer = static_cast<int64_t>(kOutputBlockBytes - 6) / 3;
  const int32_t width = 1000;
  const auto row_of = [&](int64_t pixel) { return std::to_string(pixel / width); };
  const std::string early = row_of(per_buffer - 1);
  const std::string late = row_of(per_buffer + width);
  // First false at pixel per_buffer - 1, the last one the first block can hold. Were
  // kOutputBlockBytes 524288, per_buffer would be 174760 and the condition y<174|x<759, failing
  // first at x=759 of row 174.
  const std::string early_cond = "y<" + early + "|x<" + std::to_string((per_buffer - 1) % width);
  // Adding a whole width before dividing puts the start of this row past the first block: with the
  // same numbers row 175, pixel 175000. The first rule has no else, so the faulty second condition
  // is reached there.
  const std::string late_cond = "y<" + late;
  struct Case {
    RuleTable table;
    int fail_from;
  } cases[] = {
      {table_of({{"x<w/2", "x", "y", "x*y", "w-x", "y%7", "(x+y)/3"}}), -1},
      {table_of({{"x<w/2", "x", "y", "x*y", "w-x", "y%7", "(x+y)/3"}}), 0},
      {table_of({{early_cond.c_str(), "x", "y", "7", "1<2=1", "0", "0"}}), -1},
      {table_of({{early_cond.c_str(), "x", "y", "7", "1<2=1", "0", "0"}}), 0},
      {table_of({{late_cond.c_str(), "x", "y", "7"}, {"(", "0", "0", "0"}}), -1},
      {table_of({{late_cond.c_str(), "x", "y", "7"}, {"(", "0", "0", "0"}}), 0},
      {table_of({{late_cond.c_str(), "x", "y", "7"}, {"(", "0", "0", "0"}}), 1},
  };
  // Three rows beyond the rounded-down quotient make the image larger than two buffers of pixels.
  const ImageSize size{width, static_cast<int32_t>(2 * per_buffer / width + 3)};
  int index = 0;
  for (const Case& c : cases) {
    expect_same_at_every_block_length(c.table, size, c.fail_from,
                                      "case " + std::to_string(index++));
  }
}

}  // namespace
}  // namespace rulepaint::testing
