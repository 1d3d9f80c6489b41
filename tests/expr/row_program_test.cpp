// Row evaluation pinned to the compiled program evaluated pixel by pixel:
// random texts over the whole alphabet, random rows and runs of any length.
#include "expr/row_program.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "expr/operators.h"
#include "expr/program.h"
#include "rulepaint.h"

namespace rulepaint {
namespace {

class RandomText {
 public:
  explicit RandomText(uint32_t seed) : random_(seed) {}

  std::string next() {
    std::string text;
    if (below(10) == 0) {
      // Characters at random: missing operands, stray brackets, '#'.
      for (int n = below(40); n > 0; --n) text += pick("0123456789xywh+-*/()#<@>$=&|%");
    } else {
      text = expression(0);
    }
    if (text.size() > kMaxExpressionLength) text.resize(kMaxExpressionLength);
    return text;
  }

  int32_t value() {
    switch (below(6)) {
      case 0: return INT_MIN;
      case 1: return INT_MAX;
      case 2: return below(5) - 2;
      case 3: return static_cast<int32_t>(random_());
      default: return below(70000);
    }
  }

  int below(int n) { return static_cast<int>(random_() % static_cast<uint32_t>(n)); }

 private:
  char pick(const char* from) { return from[below(static_cast<int>(std::strlen(from)))]; }

  std::string operand(int depth) {
    static const char* const kLiterals[] = {"0",          "1",          "2",
                                            "2147483647", "2147483648", "4294967295",
                                            "99999999999", "256",       "65535"};
    const int choice = below(12);
    if (choice < 5) return std::string(1, pick("xxxywh"));
    if (choice == 5) return "(0-1)";  // -1 as a divisor, folded or not
    if (choice < 8) return kLiterals[below(9)];
    if (choice < 10 || depth > 4) return std::to_string(below(300));
    return "(" + expression(depth + 1) + ")";
  }

  std::string expression(int depth) {
    std::string text = operand(depth);
    for (int n = below(depth == 0 ? 7 : 3); n > 0; --n) {
      text += pick("+-*/%/%/%<@>$=&|");
      text += operand(depth);
    }
    return text;
  }

  std::mt19937 random_;
};

std::string describe(const Program& program) {
  char buffer[4096];
  disassemble(program, buffer, sizeof buffer);
  return buffer;
}

TEST(RowProgram, EveryLaneMatchesThePixelByPixelValue) {
  RandomText random(20240605);
  auto scratch = std::make_unique<RowScratch>();
  auto program = std::make_unique<Program>();
  auto row = std::make_unique<RowProgram>();
  auto values = std::make_unique<RowValues>();
  int sound = 0;
  for (int t = 0; t < 3000; ++t) {
    const std::string text = random.next();
    if (!compile_expression(text.c_str(), *program)) continue;
    ++sound;
    compile_row_program(*program, *row);
    for (int trial = 0; trial < 4; ++trial) {
      const int32_t y = random.value();
      const int32_t w = random.value();
      const int32_t h = random.value();
      const int32_t x0 = random.below(3) == 0 ? random.value() : random.below(70000);
      const int n = random.below(8) == 0 ? kMaxRowBlock : 1 + random.below(300);
      for (int j = 0; j < n; ++j) scratch->x[j] = wrap_add(x0, j);
      prepare_row(*row, y, w, h, *values);
      const int32_t* lanes = evaluate_row_block(*row, *values, *scratch, n);
      for (int j = 0; j < n; ++j) {
        const int32_t got = lanes != nullptr ? lanes[j] : values->uniform[0];
        const int32_t want = run_program(*program, ExpressionVariables{scratch->x[j], y, w, h});
        ASSERT_EQ(got, want) << "text " << text << "\nprogram " << describe(*program)
                             << "\nx=" << scratch->x[j] << " y=" << y << " w=" << w
                             << " h=" << h << " lane " << j << " of " << n;
      }
    }
  }
  EXPECT_GT(sound, 1500);  // the generator must mostly make sound texts
}

TEST(RowProgram, OnlyWhatNamesXRunsPerLane) {
  struct Case {
    const char* text;
    int steps;  // x-dependent instructions left for the lanes
  } cases[] = {
      {"y*y%7+h/2", 0},  // uniform: one value per row
      {"x", 0},
      {"x<w/2", 1},
      {"(x-w/2)*(x-w/2)+(y-h/2)*(y-h/2)", 3},  // the repeated factor once
      {"(x-w/2)*(w/2-x)", 3},
      {"x*255/w", 2},
      {"(x/64+y/64)%2=0", 4},
  };
  auto program = std::make_unique<Program>();
  auto row = std::make_unique<RowProgram>();
  for (const Case& c : cases) {
    ASSERT_TRUE(compile_expression(c.text, *program)) << c.text;
    compile_row_program(*program, *row);
    EXPECT_EQ(row->step_count, c.steps) << c.text << ": " << describe(*program);
    EXPECT_EQ(row->result.kind == RowOperand::uniform, c.steps == 0 && std::strcmp(c.text, "x") != 0)
        << c.text;
  }
}

}  // namespace
}  // namespace rulepaint
