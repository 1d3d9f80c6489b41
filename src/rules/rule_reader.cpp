#include "rules/rule_reader.h"

#include <cstring>

#include "rules/normalize.h"
#include "rules/vocabulary.h"

namespace rulepaint {
namespace {

enum class LineKind { kIgnored, kIf, kThen, kElse };

// Splits `line` into its keyword kind and the remainder after the colon that
// ends the keyword (empty when no colon ends it).
LineKind classify(char* line, char** keyword_start, char** remainder, bool* has_colon) {
  char* keyword = line;
  while (*keyword == vocabulary::kLeadingColon) ++keyword;
  char* colon = std::strchr(keyword, vocabulary::kKeywordColon);
  size_t length = colon != nullptr ? static_cast<size_t>(colon - keyword) : std::strlen(keyword);
  *keyword_start = keyword;
  *remainder = colon != nullptr ? colon + 1 : keyword + length;
  *has_colon = colon != nullptr;
  auto is = [&](const char* word) {
    return length == std::strlen(word) && std::strncmp(keyword, word, length) == 0;
  };
  if (length == 0) return LineKind::kIgnored;
  if (is(vocabulary::kKeywords[0])) return LineKind::kIf;
  if (is(vocabulary::kKeywords[1])) return LineKind::kThen;
  if (is(vocabulary::kKeywords[2])) return LineKind::kElse;
  return LineKind::kIgnored;
}

bool is_separator(char c) {
  return c == vocabulary::kFieldSeparator || c == '\n';
}

// Where one text of a line stands and why it was rejected. The reader only
// fills what an observer reads, and the offsets cost nothing without one.
class LineScan {
 public:
  LineScan(char* line, RuleLineReport& report) : line_(line), report_(report) {}

  int offset(const char* p) const { return static_cast<int>(p - line_); }

  // Normalises `text` (which ends at `end`) in place; on rejection records a
  // bad character, or the '#' before it when there is one.
  bool normalize(char* text, const char* end) {
    const void* hash = std::memchr(text, '#', static_cast<size_t>(end - text));
    int rejected = 0;
    if (normalize_expression(text, &rejected) != 0) return true;
    report_.character = static_cast<unsigned char>(text[rejected]);
    const int bad = offset(text) + rejected;
    if (hash != nullptr && offset(static_cast<const char*>(hash)) < bad) {
      fail(LineFault::after_hash, offset(static_cast<const char*>(hash)), offset(end));
    } else {
      fail(LineFault::bad_character, bad, bad + 1);
    }
    return false;
  }

  void fail(LineFault fault, int begin, int end) {
    report_.fault = fault;
    report_.fault_begin = begin;
    report_.fault_end = end;
  }

 private:
  char* line_;
  RuleLineReport& report_;
};

// Splits `remainder` in place at runs of commas and line feeds, normalises the
// fields in order and keeps the first three in `out`. False for no field, a
// rejected field, or a count other than three.
bool read_fields(char* remainder, char (&out)[3][kExpressionBytes], LineScan& scan,
                 RuleLineReport& report) {
  int count = 0;
  char* p = remainder;
  for (;;) {
    while (is_separator(*p)) ++p;
    if (*p == '\0') break;
    char* field = p;
    while (*p != '\0' && !is_separator(*p)) ++p;
    const bool last = *p == '\0';
    *p = '\0';
    if (count < 3) {
      report.text_begin[count] = scan.offset(field);
      report.text_end[count] = scan.offset(p);
    }
    if (!scan.normalize(field, p)) return false;
    if (count < 3) std::memcpy(out[count], field, std::strlen(field) + 1);
    ++count;
    if (last) break;
    ++p;
  }
  report.field_count = count;
  return count == 3;
}

}  // namespace

char line_keyword(const char* piece) {
  char* keyword = nullptr;
  char* remainder = nullptr;
  bool has_colon = false;
  // classify reads only; it takes a mutable line for the reader's sake.
  const LineKind kind = classify(const_cast<char*>(piece), &keyword, &remainder, &has_colon);
  if (!has_colon) return 0;
  return kind == LineKind::kIf ? 'i' : kind == LineKind::kThen ? 't' : kind == LineKind::kElse ? 'e' : 0;
}

bool read_rule_file(TextInput& input, RuleTable& table, int* bad_line, RuleReadObserver* observer) {
  table = RuleTable{};
  char line[kRuleLineBytes];
  int line_number = 2;
  bool all_good = true;
  // Past a bad if line (read on by an observer) its then and else lines are
  // its own, not the rule's above: once the line is mended they belong to it.
  bool in_bad_rule = false;
  while (table.last_rule < kMaxRules - 1) {
    if (!input.read_line(line, kRuleLineBytes)) break;
    ++line_number;
    char* keyword = nullptr;
    char* remainder = nullptr;
    bool has_colon = false;
    const LineKind kind = classify(line, &keyword, &remainder, &has_colon);
    if (kind == LineKind::kIgnored) continue;
    RuleLineReport report;
    report.line_number = line_number;
    report.rule = in_bad_rule ? -1 : table.last_rule;
    LineScan scan(line, report);
    size_t length = std::strlen(remainder);
    if (length > 0 && remainder[length - 1] == '\n') --length;
    const int text_end = scan.offset(remainder) + static_cast<int>(length);
    if (!has_colon) {
      scan.fail(LineFault::bare_keyword, scan.offset(keyword), scan.offset(remainder));
    } else if (length == 0) {
      scan.fail(LineFault::empty_text, scan.offset(remainder), scan.offset(remainder));
    }
    bool good = report.fault == LineFault::none;
    if (kind == LineKind::kIf) {
      report.keyword = 'i';
      report.rule = -1;  // until the line starts a rule
      report.text_count = 1;
      report.text_begin[0] = scan.offset(remainder);
      report.text_end[0] = text_end;
      remainder[length] = '\0';
      good = good && scan.normalize(remainder, remainder + length);
      if (good) {
        Rule& started = table.rules[++table.last_rule];
        std::memcpy(started.condition, remainder, std::strlen(remainder) + 1);
        report.rule = table.last_rule;
      }
      in_bad_rule = !good;
    } else {
      report.keyword = kind == LineKind::kThen ? 't' : 'e';
      report.text_count = 3;
      // Kept apart until the whole line is good, so that a line read past
      // (by an observer) leaves its rule as it was.
      char fields[3][kExpressionBytes] = {};
      good = good && read_fields(remainder, fields, scan, report);
      if (!good && report.fault == LineFault::none) {
        scan.fail(LineFault::field_count, scan.offset(remainder), text_end);
      }
      // Texts of a line that belongs to no rule are examined, then discarded.
      if (good && report.rule >= 0) {
        Rule& rule = table.rules[table.last_rule];
        char(*out)[kExpressionBytes] = kind == LineKind::kThen ? rule.then_expr : rule.else_expr;
        std::memcpy(out, fields, sizeof fields);
        if (kind == LineKind::kElse) rule.has_else = 1;
      }
    }
    const bool read_on = observer != nullptr && observer->examined(report);
    if (!good) {
      if (all_good) *bad_line = line_number;
      all_good = false;
      if (!read_on) return false;
    }
  }
  return all_good;
}

}  // namespace rulepaint
