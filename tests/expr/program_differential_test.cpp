// The compiled form pinned to the reference evaluator: random texts over the
// whole alphabet and random variable values, comparing value and fault.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "expr/evaluator.h"
#include "expr/operators.h"
#include "expr/program.h"
#include "rulepaint.h"
#include "support/random_rules.h"
#include "support/outcome.h"

namespace rulepaint {
namespace {

using testing::Outcome;
using testing::outcome_of;
using testing::RandomRules;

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
  expression_variables = variables;
  const Outcome reference = outcome_of(evaluate_expression(text.c_str()));
  const Outcome compiled = outcome_of(run_program(program, variables));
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
  RandomRules random(20260522);
  int sound = 0;
  int faulty = 0;
  int varying = 0;
  std::vector<std::string> texts = extreme_texts();
  for (int i = 0; i < 60000; ++i) {
    // Now and then past the evaluator's limit, which both forms must cut alike.
    texts.push_back(random.expression(random.below(50) == 0 ? 110 : kMaxExpressionLength));
  }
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
      const ExpressionVariables variables{random.value(), random.value(), random.value(),
                                          random.value()};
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
