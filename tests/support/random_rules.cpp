/*
 * Builds the random test inputs by recursive descent: operand and any_operators call each other
 * for free texts, arithmetic and its operand lambda do so for rule texts, and table and config
 * assemble conditions and colours from those. Each draw comes from the object's one generator, so
 * a text depends on the seed and on the draws made before it. Adding, removing or reordering a
 * draw therefore changes everything a seed yields afterwards. Breakage is put in on purpose at
 * several levels, by damage, finish, table and config, so that faults and rejected lines come up
 * beside good input.
 */
#include "support/random_rules.h"

#include <climits>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

#include "expr/operators.h"

namespace rulepaint::testing {
namespace {

// Codes start at 1 while the alphabet string starts at index 0, hence the -1; kOperatorRows, by
// contrast, is indexed by the code itself.
char op(int code) {
  return kOperatorAlphabet[code - 1];
}

std::string ops(std::initializer_list<int> codes) {
  std::string s;
  for (int code : codes) s += op(code);
  return s;
}

// Binary operators weighted for random texts: division and remainder often,
// so that zero divisors come up, and logic often enough to chain comparisons.
const std::string& weighted_binary() {
  // Built on the first call, which lets it use operator_kinds() without depending on the
  // initialization order of globals. A character repeated in the string is drawn that much more
  // often.
  static const std::string s = operator_kinds().arithmetic + ops({kDivide, kRemainder}) +
                               operator_kinds().comparisons + operator_kinds().logic +
                               operator_kinds().logic;
  return s;
}

// Cuts the text to N - 1 bytes so that the terminator always fits; bytes after the terminator keep
// what they held.
template <size_t N>
void copy(char (&field)[N], const std::string& text) {
  const size_t n = text.size() < N - 1 ? text.size() : N - 1;
  std::memcpy(field, text.data(), n);
  field[n] = '\0';
}

// One non-empty text is enough, so a then part with a single text still counts and is written with
// its empty fields.
bool has_then(const Rule& rule) {
  return rule.then_expr[0][0] != '\0' || rule.then_expr[1][0] != '\0' ||
         rule.then_expr[2][0] != '\0';
}

}  // namespace

const std::string& expression_alphabet() {
  static const std::string s = std::string("0123456789") + kVariableSet + kOperatorAlphabet;
  return s;
}

const OperatorKinds& operator_kinds() {
  static const OperatorKinds kinds = [] {
    OperatorKinds k;
    // Row 0 is left out because no operator has code 0, and rows that are not binary are skipped,
    // so that a pick from these strings always wants an operand on both sides.
    for (int code = 1; code <= kOperatorCount; ++code) {
      const OperatorRow& row = kOperatorRows[code];
      if (!row.binary) continue;
      (row.kind == kArithmetic ? k.arithmetic : row.kind == kComparison ? k.comparisons : k.logic) +=
          row.character;
    }
    return k;
  }();
  return kinds;
}

// The last two of the seven cases share the default range of -200 to 1799; case 2 gives -2 to 2,
// which brings up zero and -1.
int32_t RandomRules::value() {
  switch (below(7)) {
    case 0:
      return INT_MIN;
    case 1:
      return INT_MAX;
    case 2:
      return below(5) - 2;
    case 3:
      return static_cast<int32_t>(random_());
    case 4:
      return below(70000);
    default:
      return below(2000) - 200;
  }
}

std::string RandomRules::literal() {
  static const char* const kSpecial[] = {"0",          "1",          "2",          "007",
                                         "256",        "65535",      "65536",      "2147483647",
                                         "2147483648", "4294967295", "4294967296", "99999999999"};
  // The special literals sit on both sides of the 16-bit and 32-bit limits, such as 2147483647 and
  // 2147483648, and include one with leading zeros.
  if (chance(15)) return kSpecial[below(static_cast<int>(std::size(kSpecial)))];
  return std::to_string(below(chance(20) ? 100000 : 300));
}

// Operands of free texts: x more often than the other letters, -1 as a
// divisor, literals, bracketed sub-texts down to depth 5.
std::string RandomRules::operand(int depth) {
  // Of twelve choices, 0 to 4 give a letter, 5 gives minus one written as a subtraction, 6 to 9 a
  // literal, and 10 and 11 a bracket. From depth 5 on the bracket choices give a literal too,
  // which is what ends the recursion with any_operators.
  const int choice = below(12);
  if (choice < 5) return std::string(1, pick("xxxyywh"));
  if (choice == 5) return std::string("(0") + op(kMinus) + "1)";
  if (choice < 10 || depth > 4) return literal();
  return "(" + any_operators(depth + 1) + ")";
}

std::string RandomRules::any_operators(int depth) {
  std::string text = operand(depth);
  // The outer text gets up to six further operands and a nested one up to two, which keeps
  // bracketed texts short. The operands stay at this depth; only operand's brackets go one deeper.
  for (int n = below(depth == 0 ? 7 : 3); n > 0; --n) {
    text += pick(weighted_binary());
    text += operand(depth);
  }
  return text;
}

void RandomRules::damage(std::string& text) {
  // The position is drawn before the edit, in a statement of its own, so the order of the draws is
  // fixed. It is below the size, so an insertion lands before an existing character; in an empty
  // text it is 0, where inserting still works but erasing and overwriting are skipped.
  const size_t at = text.empty() ? 0 : static_cast<size_t>(below(static_cast<int>(text.size())));
  switch (below(4)) {
    case 0:
      text.insert(at, 1, pick(expression_alphabet()));
      break;
    case 1:
      if (!text.empty()) text.erase(at, 1);
      break;
    case 2:
      if (!text.empty()) text[at] = pick(expression_alphabet());
      break;
    default:
      text.insert(at, 1, pick(ops({kEndMarker, kOpenBracket, kCloseBracket, kMinus})));
      break;
  }
}

std::string RandomRules::expression(size_t limit) {
  std::string text;
  if (below(8) == 0) {
    // Characters at random: mostly faults and missing operands.
    for (int n = below(40); n > 0; --n) text += pick(expression_alphabet());
  } else {
    text = any_operators(0);
    // A quarter of the remaining seven eighths, about 22% of all texts, get one to three edits.
    if (below(4) == 0) {
      for (int n = 1 + below(3); n > 0; --n) damage(text);
    }
  }
  // The cut comes last and looks at no token, so it can itself leave a bracket open or an operator
  // without its operand.
  if (text.size() > limit) text.resize(limit);
  return text;
}

// Rule texts: small literals, so that comparisons with x and y split small
// images into regions.
std::string RandomRules::arithmetic(int depth) {
  auto rule_operand = [&]() -> std::string {
    const int choice = below(10);
    if (choice < 5) return std::string(1, pick("xxyywh"));
    // Past depth 2 the bracket choices fall through to numbers, which ends the recursion. Most
    // numbers are below 40, a fifth of the plain ones below 1000.
    if (choice < 8 || depth > 2) {
      if (chance(10)) return literal();
      return std::to_string(below(chance(20) ? 1000 : 40));
    }
    return "(" + arithmetic(depth + 1) + ")";
  };
  static const std::string weighted =
      operator_kinds().arithmetic + ops({kTimes, kDivide, kRemainder});
  std::string text = rule_operand();
  for (int n = below(depth == 0 ? 4 : 2); n > 0; --n) {
    text += pick(weighted);
    text += rule_operand();
  }
  return text;
}

// Draws are made one statement at a time: the operands of + are evaluated
// in an order each compiler picks, and every target must draw the same tables.
std::string RandomRules::comparison() {
  // Starting at depth 1 limits each side to two operands outside brackets, so that conditions of
  // up to three comparisons stay short.
  std::string text = arithmetic(1);
  text += pick(operator_kinds().comparisons);
  text += arithmetic(1);
  return text;
}

std::string RandomRules::condition(size_t limit) {
  std::string text = comparison();
  for (int n = below(3); n > 0; --n) {
    text += pick(operator_kinds().logic);
    text += comparison();
  }
  return finish(text, limit, 2);
}

std::string RandomRules::colour(size_t limit) {
  // Depth 0 allows up to four operands and depth 1 up to two, so colours come in both sizes.
  return finish(arithmetic(below(2)), limit, 5);
}

// In about `percent` of texts, broken: a bracket or comparison fault, a
// missing operand, a '#', or characters thrown in at random.
std::string RandomRules::finish(std::string text, size_t limit, int percent) {
  // The kind of break is drawn only when the text is to be broken; -1 matches no case and leaves
  // it whole.
  switch (chance(percent) ? below(6) : -1) {
    case 0:
      text = "(" + text;
      break;
    case 1:
      text += ")";
      break;
    case 2:
      // Adds a second and third comparison after the text, so that comparisons are chained without
      // brackets.
      text += "<1=1";
      break;
    case 3:
      text.insert(static_cast<size_t>(below(static_cast<int>(text.size()) + 1)), 1, op(kEndMarker));
      break;
    case 4:
      text +=
          pick(operator_kinds().arithmetic + operator_kinds().comparisons + operator_kinds().logic);
      break;
    case 5:
      text.clear();
      for (int n = below(20); n > 0; --n) text += pick(expression_alphabet());
      break;
    default:
      break;
  }
  // Cutting after the break keeps the limit for every case, but it can also cut off the break just
  // added, or break a text that was whole.
  if (text.size() > limit) text.resize(limit);
  return text;
}

RuleTable RandomRules::table(size_t condition_limit, size_t value_limit) {
  RuleTable t;
  const int count = 1 + below(kMaxRules);
  for (int k = 0; k < count; ++k) {
    Rule& rule = t.rules[k];
    copy(rule.condition, condition(condition_limit));
    // The last rule a table has room for keeps its condition only. This is reached only when count
    // equals kMaxRules.
    if (k == kMaxRules - 1) break;
    if (chance(85)) {
      for (auto& text : rule.then_expr) copy(text, colour(value_limit));
    }
    if (chance(40)) {
      rule.has_else = 1;
      for (auto& text : rule.else_expr) copy(text, colour(value_limit));
    }
  }
  t.last_rule = count - 1;
  // With a single rule, below(count - 1) would divide by zero. The last rule is never chosen, and
  // the rule's other then texts stay as they were, possibly empty.
  if (count > 1 && chance(30)) {
    // A fault that only pixels past some point reach, so that it comes mid-image.
    Rule& rule = t.rules[below(count - 1)];
    const std::string bound = std::to_string(1 + below(40));
    // The bound is at least 1, so neither condition holds at pixel 0. With bound 5, x+y>5 first
    // holds in the top row at x = 6, if the image is that wide, while y*w+x=5 holds at file pixel
    // 5 alone. An earlier rule may still take those pixels first.
    copy(rule.condition, below(2) == 0 ? "x+y>" + bound : "y*w+x=" + bound);
    const int faulty = below(3);
    copy(rule.then_expr[faulty], below(2) == 0 ? "(x" : "1<x<y");
  }
  return t;
}

std::string RandomRules::rule_lines(const RuleTable& table) {
  const std::string end = chance(30) ? "\r\n" : "\n";
  // Blanks keep apart the pairs that the reader would otherwise fold, so the
  // table read back is the one generated; an empty field must still be a field.
  auto spaced = [](const char* text) {
    if (*text == '\0') return std::string(" ");
    std::string s;
    for (const char* p = text; *p != '\0'; ++p) {
      s += *p;
      // The terminator is checked first, so no blank is added after the last character.
      if (p[1] != '\0' && folded_code(p[0], p[1]) != 0) s += ' ';
    }
    return s;
  };
  auto three = [&](const char(*texts)[kExpressionBytes]) {
    return spaced(texts[0]) + "," + spaced(texts[1]) + "," + spaced(texts[2]);
  };
  std::string s;
  for (int k = 0; k <= table.last_rule; ++k) {
    const Rule& rule = table.rules[k];
    if (chance(20)) s += "# rule " + std::to_string(k) + end;
    s += "if:" + spaced(rule.condition) + end;
    // Empty then texts give no line at all, but an else line is written whenever has_else is set,
    // even with three empty texts, since the flag has to come back as well.
    if (has_then(rule)) s += "then:" + three(rule.then_expr) + end;
    if (rule.has_else != 0) s += "else:" + three(rule.else_expr) + end;
  }
  return s;
}

// Blanks between tokens, and the two-character spellings the table gives.
std::string RandomRules::spelled(const std::string& text) {
  std::string s;
  for (char c : text) {
    if (chance(6)) s += pick(" \t");
    // The row is looked up for digits and letters too, so whatever operator_code returns for them
    // must index a row with a non-null fold. The 50% draw is made only for characters that have a
    // longer spelling.
    if (const char* fold = kOperatorRows[operator_code(c)].fold; *fold != '\0' && chance(50)) {
      s += fold;    } else {
      s += c;
    }
  }
  return s;
}

std::string RandomRules::rule_line(const char* keyword, const std::string& body) {
  // The prefix is drawn on each call, so a line built again from its plain text may differ from
  // the first try in its colons as well.
  return (chance(5) ? "::" : "") + std::string(keyword) + ":" + body;
}

std::string RandomRules::config(const std::string& template_name, const std::string& output_name) {
  constexpr size_t kLineLimit = kRuleLineBytes - 2;  // longer lines arrive in pieces
  std::vector<std::string> lines{template_name, output_name};
  // Written spelled out when that still fits a line, else in normal form.
  auto add = [&](const char* keyword, const std::string& plain, const std::string& fancy) {
    std::string line = rule_line(keyword, fancy);
    // The plain form is short enough by construction: at most 2 + 3 + 40 = 45 characters for a
    // condition, and 2 + 5 + 3 * 12 + 2 = 45 for three fields.
    if (line.size() > kLineLimit) line = rule_line(keyword, plain);
    lines.push_back(line);
  };
  // Returns the same three colours twice: the plain form with single commas, and the written form,
  // which may carry stray commas before, between or after the fields.
  auto fields = [&](bool fancy) {
    std::string plain[3], written[3];
    for (int i = 0; i < 3; ++i) {
      plain[i] = colour(12);
      written[i] = fancy ? spelled(plain[i]) : plain[i];
      if (written[i].empty()) written[i] = " ";  // an empty field must still be a field
      if (plain[i].empty()) plain[i] = " ";
    }
    std::string sep = chance(10) ? ",," : ",";
    std::string a = plain[0] + "," + plain[1] + "," + plain[2];
    std::string b = (chance(5) ? "," : "") + written[0] + sep + written[1] + "," + written[2];
    if (chance(5)) b += ",";
    return std::pair{a, b};
  };
  auto ignored = [&]() -> std::string {
    static const char* const kIgnored[] = {
        "# a comment", "",          "Then:1,2,3", " if:x",  "then :1,2,3", "if",
        "x<w/2",       "rule one:", "::",         "IF:x<1", "#if:(",       "\t"};
    return kIgnored[below(static_cast<int>(std::size(kIgnored)))];
  };

  if (chance(5)) {
    auto [plain, fancy] = fields(true);
    add(chance(50) ? "then" : "else", plain, fancy);  // before any rule: read, then dropped
  }
  // A few files have no rules at all, and about a tenth of the rest may go up to 13, past what a
  // table holds.
  const int rules = chance(3) ? 0 : 1 + below(chance(10) ? 13 : kMaxRules);
  for (int k = 0; k < rules; ++k) {
    if (chance(15)) lines.push_back(ignored());
    const std::string cond = condition(40);
    add("if", cond, spelled(cond));
    // All three draws are made for every rule, in this order, even when there is no else part for
    // else_first to place.
    const bool with_then = chance(85), with_else = chance(40), else_first = chance(20);
    if (with_else && else_first) {
      auto [plain, fancy] = fields(chance(60));
      add("else", plain, fancy);
    }
    if (with_then) {
      auto [plain, fancy] = fields(chance(60));
      add("then", plain, fancy);
      if (chance(5)) {
        auto [plain2, fancy2] = fields(chance(60));
        add("then", plain2, fancy2);  // the second replaces the first
      }
    }
    if (with_else && !else_first) {
      auto [plain, fancy] = fields(chance(60));
      add("else", plain, fancy);
    }
  }
  if (lines.size() > 2 && chance(15)) {
    // One line the reader rejects, anywhere among the rule lines.
    static const char* const kBad[] = {"if:",        "if:x!=1", "then:1,2",      "then:1,2,3,4",
                                       "then:",      "else:,,", "if:x:y",        "if:1,2",
                                       "then:1,X,3", "if:1.5",  "else:1\r2,3,4", "if:x<1 or y"};
    std::string bad = kBad[below(static_cast<int>(std::size(kBad)))];
    if (chance(20))
      bad = "if:" + std::string(46 + static_cast<size_t>(below(20)), '1');  // in pieces
    // The offset runs from 2 to lines.size(), so the two name lines stay first and the bad line
    // may also come last. With 5 lines, below(4) gives 0 to 3 and the index is 2 to 5.
    lines.insert(lines.begin() + 2 + below(static_cast<int>(lines.size()) - 1), bad);
  }
  const std::string end = chance(30) ? "\r\n" : "\n";
  std::string s;
  for (size_t i = 0; i < lines.size(); ++i) {
    s += lines[i];
    if (i + 1 < lines.size() || !chance(10)) s += end;  // now and then no LF at the end
  }
  return s;
}

std::string RandomRules::junk_lines() {
  static const std::string kTextBytes = expression_alphabet() + " ";
  // The length is given because the literal begins with a NUL, at which a string built from the
  // pointer alone would end.
  static const std::string kHostileBytes("\0\r\x1a,:\xff\x80\x01\t", 9);
  static const char* const kStarts[] = {"if:", "then:", "else:", "::if:", "# ", ""};
  auto text = [&] {
    std::string t;
    for (int n = 1 + below(6); n > 0; --n) t += pick(kTextBytes);
    return t;
  };
  // Rule-like lines, a sixth of them with a hostile byte put in anywhere.
  std::string junk;
  for (int lines = below(8); lines > 0; --lines) {
    const std::string start = kStarts[below(static_cast<int>(std::size(kStarts)))];
    std::string line = start + text();
    // These keywords get three fields, so that many of the lines get past a field count and reach
    // the checks on the texts themselves.
    if (start == "then:" || start == "else:") {
      line += "," + text();
      line += "," + text();
    }
    if (below(6) == 0) {
      // A third of the hostile bytes are any of the 256 values, a line feed among them, which
      // splits the line in two.
      const char hostile = below(3) == 0 ? static_cast<char>(below(256)) : pick(kHostileBytes);
      line.insert(static_cast<size_t>(below(static_cast<int>(line.size()) + 1)), 1, hostile);
    }
    junk += line + (below(4) == 0 ? "\r\n" : "\n");
  }
  return junk;
}

// Writes the texts just as the table holds them, without the separating blanks of rule_lines, so
// the result is for reading and may not read back as the same table. A negative last_rule gives an
// empty string.
std::string describe_rules(const RuleTable& table) {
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
