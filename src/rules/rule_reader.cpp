#include "rules/rule_reader.h"

#include <cstring>

#include "rules/normalize.h"

namespace rulepaint {
namespace {

enum class LineKind { kIgnored, kIf, kThen, kElse };

// Splits `line` into its keyword kind and the remainder after the colon that
// ends the keyword (empty when no colon ends it).
LineKind classify(char* line, char** remainder) {
  char* keyword = line;
  while (*keyword == ':') ++keyword;
  char* colon = std::strchr(keyword, ':');
  size_t length = colon != nullptr ? static_cast<size_t>(colon - keyword) : std::strlen(keyword);
  *remainder = colon != nullptr ? colon + 1 : keyword + length;
  auto is = [&](const char* word) {
    return length == std::strlen(word) && std::strncmp(keyword, word, length) == 0;
  };
  if (length == 0) return LineKind::kIgnored;
  if (is("if")) return LineKind::kIf;
  if (is("then")) return LineKind::kThen;
  if (is("else")) return LineKind::kElse;
  return LineKind::kIgnored;
}

bool is_separator(char c) { return c == ',' || c == '\n'; }

// Splits `remainder` in place at runs of commas and line feeds, normalises the
// fields in order and copies the first three into `out` (when not null).
// False for no field, a rejected field, or a count other than three.
bool read_fields(char* remainder, char (*out)[kExpressionBytes]) {
  int count = 0;
  char* p = remainder;
  for (;;) {
    while (is_separator(*p)) ++p;
    if (*p == '\0') break;
    char* field = p;
    while (*p != '\0' && !is_separator(*p)) ++p;
    const bool last = *p == '\0';
    *p = '\0';
    if (normalize_expression(field) == 0) return false;
    if (count < 3 && out != nullptr) {
      std::memcpy(out[count], field, std::strlen(field) + 1);
    }
    ++count;
    if (last) break;
    ++p;
  }
  return count == 3;
}

}  // namespace

bool read_rule_file(TextInput& input, RuleTable& table, int* bad_line) {
  table = RuleTable{};
  char line[kRuleLineBytes];
  int line_number = 2;
  while (table.last_rule < kMaxRules - 1) {
    if (!input.read_line(line, kRuleLineBytes)) break;
    ++line_number;
    char* remainder = nullptr;
    const LineKind kind = classify(line, &remainder);
    if (kind == LineKind::kIgnored) continue;
    Rule* rule = table.last_rule >= 0 ? &table.rules[table.last_rule] : nullptr;
    bool good = false;
    if (kind == LineKind::kIf) {
      size_t length = std::strlen(remainder);
      if (length > 0 && remainder[length - 1] == '\n') remainder[--length] = '\0';
      good = length > 0 && normalize_expression(remainder) != 0;
      if (good) {
        Rule& started = table.rules[++table.last_rule];
        std::memcpy(started.condition, remainder, std::strlen(remainder) + 1);
      }
    } else if (kind == LineKind::kThen) {
      // Texts of a line that belongs to no rule are examined, then discarded.
      good = read_fields(remainder, rule != nullptr ? rule->then_expr : nullptr);
    } else {
      good = read_fields(remainder, rule != nullptr ? rule->else_expr : nullptr);
      if (good && rule != nullptr) rule->has_else = 1;
    }
    if (!good) {
      *bad_line = line_number;
      return false;
    }
  }
  return true;
}

}  // namespace rulepaint
