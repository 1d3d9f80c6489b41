// The storage of compiled texts: vectors carved from one arena fall back to
// the heap when it is full, copies leave it, and a run's rules, however long
// their texts, fit the arena sized for them.
#include "expr/code_arena.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "expr/program.h"
#include "image/compiled_rules.h"
#include "rulepaint.h"

namespace rulepaint::testing {
namespace {

TEST(CodeArena, FullArenaFallsBackToTheHeapAndKeepsEveryValue) {
  CodeArena arena(64);
  CodeVector<int32_t> small{CodeAllocator<int32_t>(&arena)};
  small.assign({1, 2, 3});
  EXPECT_TRUE(arena.holds(small.data()));
  // Grows past the arena: the rest comes from the heap (ASan: nothing leaks).
  CodeVector<int32_t> grown{CodeAllocator<int32_t>(&arena)};
  for (int32_t i = 0; i < 100; ++i) grown.push_back(i);
  EXPECT_FALSE(arena.holds(grown.data()));
  for (int32_t i = 0; i < 100; ++i) ASSERT_EQ(grown[static_cast<size_t>(i)], i);
  EXPECT_EQ(small[0] + small[1] + small[2], 6);
}

TEST(CodeArena, ACopiedProgramOutlivesTheCompiledRules) {
  RuleTable table;
  Rule& rule = table.rules[++table.last_rule];
  std::strcpy(rule.condition, "x*7+y%5=3");
  std::strcpy(rule.then_expr[0], "x+y");
  auto rules = compile_rules(table, ImageSize{8, 8});
  ASSERT_TRUE(rules->arena->holds(rules->rules[0].condition.code.data()));
  Program copy = rules->rules[0].condition;
  Program assigned;
  assigned = rules->rules[0].then_expr[0];
  rules.reset();  // frees the arena: under ASan a copy still in it is a use after free
  EXPECT_EQ(run_program(copy, ExpressionVariables{2, 3, 8, 8}).value, 0);
  EXPECT_EQ(run_program(copy, ExpressionVariables{0, 3, 8, 8}).value, 1);
  EXPECT_EQ(run_program(assigned, ExpressionVariables{2, 3, 8, 8}).value, 5);
}

TEST(CodeArena, TheLongestTextsOfEveryRuleFitTheArenaSizedForThem) {
  // Texts of the most characters and most instructions, naming y so that
  // no part is cached, and empty else texts beside them.
  std::string longest = "x";
  while (longest.size() + 2 <= kMaxExpressionLength) longest += longest.size() % 4 == 1 ? "+y" : "+x";
  std::string colour = "x";
  while (colour.size() + 2 < kExpressionBytes) colour += "*y";
  RuleTable table;
  for (int k = 0; k < kMaxRules; ++k) {
    Rule& rule = table.rules[++table.last_rule];
    std::strcpy(rule.condition, longest.c_str());
    for (int i = 0; i < 3; ++i) std::strcpy(rule.then_expr[i], colour.c_str());
    rule.has_else = k % 2;
    if (rule.has_else) std::strcpy(rule.else_expr[1], colour.c_str());
  }
  for (ImageSize size : {ImageSize{1, 1}, ImageSize{300, 5}}) {
    const auto rules = compile_rules(table, size);
    for (int k = 0; k < rules->count; ++k) {
      const CompiledRule& compiled = rules->rules[k];
      const RowRule& row = rules->rows[k];
      ASSERT_EQ(compiled.condition.length, 2 * static_cast<int>(longest.size() / 2) + 1);
      EXPECT_TRUE(rules->arena->holds(compiled.condition.code.data())) << k;
      EXPECT_TRUE(rules->arena->holds(row.condition.steps.data())) << k;
      EXPECT_TRUE(rules->arena->holds(row.condition.uniforms.data())) << k;
      for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(rules->arena->holds(compiled.then_expr[i].code.data())) << k << " " << i;
        EXPECT_TRUE(rules->arena->holds(row.then_branch.texts[i].steps.data())) << k << " " << i;
        EXPECT_TRUE(rules->arena->holds(compiled.else_expr[i].code.data())) << k << " " << i;
      }
    }
  }
}

}  // namespace
}  // namespace rulepaint::testing
