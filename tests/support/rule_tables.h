// Rule tables written out in tests: each rule as its condition, three then
// texts and, optionally, three else texts, all in normal form.
#pragma once

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "rulepaint.h"

namespace rulepaint::testing {

inline RuleTable table_of(std::initializer_list<std::vector<std::string>> rules) {
  RuleTable table;
  for (const std::vector<std::string>& texts : rules) {
    Rule& rule = table.rules[++table.last_rule];
    std::strcpy(rule.condition, texts[0].c_str());
    for (int i = 0; i < 3; ++i) std::strcpy(rule.then_expr[i], texts[1 + i].c_str());
    if (texts.size() > 4) {
      rule.has_else = 1;
      for (int i = 0; i < 3; ++i) std::strcpy(rule.else_expr[i], texts[4 + i].c_str());
    }
  }
  return table;
}

// Colours that differ from pixel to pixel up to file pixel `fault`, where a
// faulty condition (or, with `in_colour`, a faulty colour text) is reached.
inline RuleTable fault_at(int64_t fault, bool in_colour) {
  const std::string before = "y*w+x<" + std::to_string(fault);
  if (in_colour) {
    return table_of(
        {{before, "x*y%256", "(x+y)%7*30", "y%256", "x%256", "0", "1"}, {"1", "x", "7<(1", "0"}});
  }
  return table_of({{before, "x*y%256", "(x+y)%7*30", "y%256"}, {"(1", "0", "0", "0"}});
}

}  // namespace rulepaint::testing
