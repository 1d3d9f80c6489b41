// The compiled form pinned to the reference evaluator: random texts over the
// whole alphabet and random variable values, comparing value and fault.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "expr/evaluator.h"
#include "expr/operators.h"
#include "expr/program.h"
#include "rulepaint.h"
#include "run_end.h"
#include "support/run_end_trap.h"

namespace rulepaint {
namespace {

using testing::Outcome;
using testing::outcome_of;
using testing::RunEndTrap;

constexpr char kAlphabet[] = "0123456789xywh+-*/()#<@>$=&|%";

class TextGenerator {
 public:
  explicit TextGenerator(uint32_t seed) : random_(seed) {}

  std::string next() {
    std::string text;
    switch (below(8)) {
      case 0:  // characters at random: mostly faults and missing operands
        for (int n = below(40); n > 0; --n) text += pick(kAlphabet);
        break;
      default:  // something like what rule authors write, then damaged a little
        text = expression(0);
        for (int n = below(4) == 0 ? below(4) : 0; n > 0; --n) damage(text);
        break;
    }
    // Now and then past the evaluator's limit, which both forms must cut alike.
    const std::size_t limit = below(50) == 0 ? 110 : kMaxExpressionLength;
    if (text.size() > limit) text.resize(limit);
    return text;
  }

  int32_t value() {
    switch (below(6)) {
      case 0:
        return INT_MIN;
      case 1:
        return INT_MAX;
      case 2:
        return static_cast<int32_t>(below(5)) - 2;
      case 3:
        return static_cast<int32_t>(random_());
      default:
        return static_cast<int32_t>(below(2000)) - 200;
    }
  }

 private:
  int below(int n) { return static_cast<int>(random_() % static_cast<uint32_t>(n)); }
  char pick(const char* from) { return from[below(static_cast<int>(std::strlen(from)))]; }

  std::string literal() {
    static const char* const kSpecial[] = {"0",           "1",          "2147483647",
                                           "2147483648",  "4294967295", "4294967296",
                                           "99999999999", "007",        "65536"};
    if (below(4) == 0) return kSpecial[below(static_cast<int>(std::size(kSpecial)))];
    return std::to_string(below(below(3) == 0 ? 100000 : 20));
  }

  std::string operand(int depth) {
    const int choice = below(10);
    if (choice < 4) return std::string(1, pick("xywh"));
    if (choice < 7 || depth > 4) return literal();
    return "(" + expression(depth + 1) + ")";
  }

  std::string expression(int depth) {
    std::string text = operand(depth);
    for (int n = below(depth == 0 ? 6 : 3); n > 0; --n) {
      // Division and remainder often, so that zero divisors come up.
      text += pick("+-*/%/%<@>$=&|&|");
      text += operand(depth);
    }
    return text;
  }

  void damage(std::string& text) {
    const std::size_t at =
        text.empty() ? 0 : static_cast<std::size_t>(below(static_cast<int>(text.size())));
    switch (below(4)) {
      case 0:
        text.insert(at, 1, pick(kAlphabet));
        break;
      case 1:
        if (!text.empty()) text.erase(at, 1);
        break;
      case 2:
        if (!text.empty()) text[at] = pick(kAlphabet);
        break;
      default:
        text.insert(at, 1, pick("#()-"));
        break;
    }
  }

  std::mt19937 random_;
};

// The facts a row evaluator will rely on: the stack never goes deeper than
// max_depth and ends with one value; each instruction's sub-expression starts
// at subtree_begin and varies with x exactly when it contains push_x.
void expect_well_formed(const Program& program, const std::string& text) {
  int height = 0;
  int deepest = 0;
  int heights[kMaxInstructions + 1] = {0};
  for (int i = 0; i < program.length; ++i) {
    const Instruction& in = program.code[i];
    heights[i] = height;
    height += stack_effect(in.op);
    deepest = height > deepest ? height : deepest;
    ASSERT_GE(height, 1) << "text: " << text;
    ASSERT_LE(in.subtree_begin, i) << "text: " << text;
    ASSERT_EQ(heights[in.subtree_begin] + 1, height)
        << "sub-expression at " << i << ", text: " << text;
    bool has_x = false;
    for (int j = in.subtree_begin; j <= i; ++j)
      has_x = has_x || program.code[j].op == OpCode::push_x;
    ASSERT_EQ(in.depends_on_x, has_x) << "instruction " << i << ", text: " << text;
  }
  ASSERT_EQ(height, 1) << "text: " << text;
  ASSERT_EQ(deepest, program.max_depth) << "text: " << text;
}

void compare(const std::string& text, const ExpressionVariables& variables,
             const Program& program) {
  const Outcome reference = outcome_of([&] {
    expression_variables = variables;
    return evaluate_expression(text.c_str());
  });
  const Outcome compiled = outcome_of([&] { return run_program(program, variables); });
  ASSERT_EQ(compiled, reference) << "text \"" << text << "\" with x=" << variables.x
                                 << " y=" << variables.y << " w=" << variables.w
                                 << " h=" << variables.h;
}

// Texts a random walk seldom reaches: the deepest stacks, the longest
// programs and every operator without operands.
std::vector<std::string> extreme_texts() {
  std::string nested, chain, operators, brackets;
  while (nested.size() + 3 <= kMaxExpressionLength) nested += "x+(";
  nested += "y";
  while (chain.size() + 2 <= kMaxExpressionLength) chain += "x|y&w<h+x*y";
  for (int i = 0; operators.size() < kMaxExpressionLength; ++i) operators += "+-*/<&|%"[i % 8];
  while (brackets.size() + 2 <= kMaxExpressionLength) brackets += "(x";
  return {nested,
          chain,
          operators,
          brackets,
          std::string(98, '9'),
          std::string(98, 'x'),
          std::string(49, '(') + std::string(49, ')'),
          std::string(98, '-')};
}

TEST(ProgramDifferentialTest, CompiledMatchesReference) {
  RunEndTrap trap;
  TextGenerator generator(20260522);
  int sound = 0;
  int faulty = 0;
  int varying = 0;
  std::vector<std::string> texts = extreme_texts();
  for (int i = 0; i < 60000; ++i) texts.push_back(generator.next());
  for (const std::string& text : texts) {
    Program program;
    const bool compiled = compile_expression(text.c_str(), program);
    if (compiled) {
      ++sound;
      varying += program.code[program.length - 1].depends_on_x ? 1 : 0;
      expect_well_formed(program, text);
      if (::testing::Test::HasFatalFailure()) return;
    } else {
      ++faulty;
    }
    for (int round = 0; round < (compiled ? 8 : 2); ++round) {
      const ExpressionVariables variables{generator.value(), generator.value(), generator.value(),
                                          generator.value()};
      compare(text, variables, program);
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
  // A generator that drifted to one kind of text would prove little.
  EXPECT_GT(sound, 20000);
  EXPECT_GT(faulty, 5000);
  EXPECT_GT(varying, 5000);
}

}  // namespace
}  // namespace rulepaint
