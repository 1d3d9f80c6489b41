// Shared types and limits of rulepaint: the rule table and the variables an
// expression reads.
#pragma once

#include <cstdint>

namespace rulepaint {

inline constexpr int kMaxRules = 10;            // rule slots of one run
inline constexpr int kRuleLineBytes = 50;       // line buffer of the rule reader
inline constexpr int kNameLineBytes = 100;      // buffer of each file-name line
inline constexpr int kConditionBytes = 200;     // stored condition text
inline constexpr int kExpressionBytes = 50;     // stored colour expression text
inline constexpr int kMaxExpressionLength = 98; // longest text the evaluator takes

// One conditional rule; every text is a NUL-terminated normal-form text.
struct Rule {
  int32_t has_else = 0;
  char condition[kConditionBytes] = {};
  char then_expr[3][kExpressionBytes] = {};
  char else_expr[3][kExpressionBytes] = {};
};

// The rules of one run, in the order their `if` lines were read.
struct RuleTable {
  Rule rules[kMaxRules] = {};
  int32_t last_rule = -1;  // index of the most recently started rule; -1: none
};

// Which text of a rule: its condition or one of a branch's colour texts.
enum class TextRole : uint8_t { condition, then_text, else_text };

// The text of the rules a painting faulted at.
struct FaultSite {
  int rule = -1;  // -1: no fault, or one of no text
  TextRole role = TextRole::condition;
  int text = 0;   // 0 to 2 for a colour text
};

// The four values an expression can name; one set per process.
struct ExpressionVariables {
  int32_t x = 0;
  int32_t y = 0;
  int32_t w = 0;
  int32_t h = 0;
};

// The reference evaluator's input, set by whoever calls it (the tests' and the
// fuzzers' reference painters); the painters run compiled programs and never touch it.
extern ExpressionVariables expression_variables;

}  // namespace rulepaint
