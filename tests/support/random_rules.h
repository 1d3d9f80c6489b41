// Random rule sets for differential tests: normal-form texts over the whole
// alphabet, mostly rules that split an image into regions, now and then a
// text that faults, so that faults come at the first pixel, mid-image or
// never. Header-only.
#pragma once

#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include "rulepaint.h"

namespace rulepaint::testing {

inline constexpr char kTextAlphabet[] = "0123456789xywh+-*/()#<@>$=&|%";

class RandomRules {
 public:
  explicit RandomRules(uint32_t seed) : random_(seed) {}

  int below(int n) { return static_cast<int>(random_() % static_cast<uint32_t>(n)); }
  bool chance(int percent) { return below(100) < percent; }

  // A condition that holds on part of an image: comparisons of x and y.
  std::string condition(size_t limit) {
    std::string text = comparison();
    for (int n = below(3); n > 0; --n) text += std::string(1, "&|"[below(2)]) + comparison();
    return finish(text, limit, 2);
  }

  // A colour value: arithmetic over the variables and literals.
  std::string value(size_t limit) { return finish(arithmetic(below(2)), limit, 5); }

  // A table of 1 to 10 rules: random else parts, rules without then texts,
  // the tenth rule with its condition only (as the reader leaves it).
  RuleTable table(size_t condition_limit = 46, size_t value_limit = 44) {
    RuleTable t;
    const int count = 1 + below(10);
    for (int k = 0; k < count; ++k) {
      Rule& rule = t.rules[k];
      copy(rule.condition, condition(condition_limit));
      if (k == kMaxRules - 1) break;
      if (chance(85)) {
        for (auto& text : rule.then_expr) copy(text, value(value_limit));
      }
      if (chance(40)) {
        rule.has_else = 1;
        for (auto& text : rule.else_expr) copy(text, value(value_limit));
      }
    }
    t.last_rule = count - 1;
    if (count > 1 && chance(30)) {
      // A fault that only pixels past some point reach, so that it comes mid-image.
      Rule& rule = t.rules[below(count - 1)];
      const std::string bound = std::to_string(1 + below(40));
      copy(rule.condition, below(2) == 0 ? "x+y>" + bound : "y*w+x=" + bound);
      copy(rule.then_expr[below(3)], below(2) == 0 ? "(x" : "1<x<y");
    }
    return t;
  }

 private:
  template <size_t N>
  static void copy(char (&field)[N], const std::string& text) {
    std::memcpy(field, text.c_str(), text.size() + 1);
  }

  char pick(const char* from) { return from[below(static_cast<int>(std::strlen(from)))]; }

  std::string literal() {
    static const char* const kSpecial[] = {"0", "2147483647", "2147483648", "4294967296", "007"};
    if (chance(10)) return kSpecial[below(5)];
    return std::to_string(below(chance(20) ? 1000 : 40));
  }

  std::string operand(int depth) {
    const int choice = below(10);
    if (choice < 5) return std::string(1, pick("xxyywh"));
    if (choice < 8 || depth > 2) return literal();
    return "(" + arithmetic(depth + 1) + ")";
  }

  std::string arithmetic(int depth) {
    std::string text = operand(depth);
    for (int n = below(depth == 0 ? 4 : 2); n > 0; --n) {
      text += pick("+-*/%*/%");
      text += operand(depth);
    }
    return text;
  }

  std::string comparison() { return arithmetic(1) + pick("<@>$=") + arithmetic(1); }

  // In about `percent` of texts, broken: a bracket or comparison fault, a
  // missing operand, a '#', or characters thrown in at random.
  std::string finish(std::string text, size_t limit, int percent) {
    switch (chance(percent) ? below(6) : -1) {
      case 0:
        text = "(" + text;
        break;
      case 1:
        text += ")";
        break;
      case 2:
        text += "<1=1";
        break;
      case 3:
        text.insert(static_cast<size_t>(below(static_cast<int>(text.size()) + 1)), "#");
        break;
      case 4:
        text += pick("+-*/<&|");
        break;
      case 5:
        text.clear();
        for (int n = below(20); n > 0; --n) text += pick(kTextAlphabet);
        break;
      default:
        break;
    }
    if (text.size() > limit) text.resize(limit);
    return text;
  }

  std::mt19937 random_;
};

// The table as text, one rule a line, for failure messages.
inline std::string describe_rules(const RuleTable& table) {
  std::string s;
  for (int k = 0; k <= table.last_rule; ++k) {
    const Rule& r = table.rules[k];
    s += "if:" + std::string(r.condition) + " then:" + r.then_expr[0] + "," + r.then_expr[1] + "," +
         r.then_expr[2];
    if (r.has_else != 0) {
      s += " else:" + std::string(r.else_expr[0]) + "," + r.else_expr[1] + "," + r.else_expr[2];
    }
    s += "\n";
  }
  return s;
}

}  // namespace rulepaint::testing
