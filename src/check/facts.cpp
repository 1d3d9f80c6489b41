/*
 * Turns the pixel counts and value ranges recorded while a configuration's rules were painted into
 * summaries, warnings and text. summarize joins each rule's counts to the place of its texts in
 * the file, and the warnings, the explain text and the JSON fragment are written from that
 * Summary. add_fact_warnings may swap a sample's summary for one of whole facts before
 * FactWarnings reads it. Where counts are not enough, helpers run the compiled programs again at
 * chosen pixels. Rules are taken in file order, since an earlier rule takes pixels away from later
 * ones.
 */
#include "check/facts.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "expr/operators.h"
#include "expr/program.h"
#include "image/row_sample.h"
#include "text_input.h"

namespace rulepaint::check {
namespace {

// Indexed by the same i as a branch's three texts, programs and summaries, so this order has to
// match theirs.
constexpr const char* kColourNames[] = {"blue", "green", "red"};

// Looks at the compiled steps, not the text, so a variable that was folded away does not count as
// read. names_pixel asks the same of the text as written.
bool reads(const Program& program, OpCode op) {
  for (int i = 0; i < program.length; ++i) {
    if (program.code[i].op == op) return true;
  }
  return false;
}
// A text whose last step is a comparison or a logical operator: 0 or 1.
bool is_comparison(const Program& p) {
  // An empty program has no last step, and the index below would be -1.
  if (p.length == 0) return false;
  const OpCode op = p.code[p.length - 1].op;
  // Relies on the order of the OpCode enumerators: those from less to logical_or must stay
  // together, with nothing else among them.
  return op >= OpCode::less && op <= OpCode::logical_or;
}

// Null for an index that is negative or past the end, so a line that is absent needs no check of
// its own before the call. The pointer goes into the trace's own vector and holds only while that
// is unchanged.
const RuleLineRecord* record_at(const RunTrace& trace, int index) {
  return index < 0 || index >= static_cast<int>(trace.rule_lines.size())
             ? nullptr
             : &trace.rule_lines[static_cast<size_t>(index)];
}

TextSummary text_at(const RuleLineRecord* line, int text, const TextFacts& facts) {
  TextSummary t;
  if (line != nullptr) {
    const TextPlace place = text_place(*line, text);
    t.line = place.line;
    t.column = place.column;
    t.end_column = place.end_column;
  }
  t.pixels = facts.pixels;
  t.smallest = facts.smallest;
  t.largest = facts.largest;
  return t;
}

// The columns of a rule line's keyword.
std::pair<int, int> keyword_columns(const RunTrace& trace, const RuleLineRecord& line) {
  const FileLines source(trace.config_bytes);
  const std::string_view text = source.line(line.line);
  // Columns count from 1 and string offsets from 0. Colons before the keyword are stepped over, so
  // the marked span starts at its first letter.
  size_t begin = static_cast<size_t>(line.column - 1);
  while (begin < text.size() && text[begin] == ':') ++begin;
  const int length = line.report.keyword == 'i' ? 2 : 4;
  // Both ends are columns from 1, the last one included: for an 'i' line at column 1 whose text
  // starts with one colon, begin is 1 and the result is 2 to 3.
  return {static_cast<int>(begin) + 1, static_cast<int>(begin) + length};
}

// A number with its thousands grouped: 76,800.
std::string grouped(uint64_t n) {
  // Appended group by group: GCC 12 warns (-Wrestrict, a false positive) on
  // an insert into the string.
  const std::string digits = std::to_string(n);
  // The first group takes what is left over after groups of three: 76800 has 5 digits, so 2 come
  // first, then ",800". A length that divides by three starts with a full group, or the result
  // would begin with a comma.
  const size_t first = digits.size() % 3 == 0 ? 3 : digits.size() % 3;
  std::string out = digits.substr(0, first);
  for (size_t at = first; at < digits.size(); at += 3) out.append(",").append(digits, at, 3);
  return out;
}

// "1 row in N" where the sample takes about one row in N, N of 2 or more;
// a sample of more than about two rows in three is "1 row in 1" no longer.
std::string one_row_in(const Summary& s) {
  return s.row_step > 1 ? "1 row in " + std::to_string(s.row_step)
                        : grouped(static_cast<uint64_t>(s.rows_used)) + " of " +
                              grouped(static_cast<uint64_t>(s.height)) + " rows";
}

// Gives nothing when rows_used is 0, which stands for facts that are not from a sample, so callers
// can append the result to a message without a test.
std::string sample_words(const Summary& s, int32_t height) {
  if (s.rows_used == 0) return "";
  // At a step of 1 one_row_in already gives the rows used and the height, so they are not said a
  // second time.
  if (s.row_step <= 1) return " (from a sample of the picture: " + one_row_in(s) + ")";
  return " (from a sample of the picture: 1 row in " + std::to_string(s.row_step) + ", " +
         std::to_string(s.rows_used) + " of " + std::to_string(height) + " rows)";
}

// `n` pixels of the facts in words: exact, or scaled from a sample to the
// picture and said to be an estimate.
std::string pixel_count(const Summary& s, int64_t n) {
  if (s.rows_used == 0) return plural(static_cast<uint64_t>(n), "pixel", "pixels");
  const double scale = static_cast<double>(s.height) / static_cast<double>(s.rows_used);
  // The added 0.5 rounds to the nearest whole pixel: 100 pixels in 60 of 241 rows scale to 401.67
  // and are shown as 402.
  const auto estimate = static_cast<uint64_t>(static_cast<double>(n) * scale + 0.5);
  return "about " + grouped(estimate) + (estimate == 1 ? " pixel" : " pixels") +
         ", from " + one_row_in(s);
}

// Where a text that names only x (or only y) first leaves 0 to 255, in words;
// empty when it names both or never leaves.
std::string where_it_leaves(const Program& program, ImageSize size) {
  const bool x = reads(program, OpCode::push_x);
  const bool y = reads(program, OpCode::push_y);
  // Equal means both variables or neither. With both, no single first column or row describes
  // where the value leaves the range.
  if (x == y) return "";
  const int32_t count = x ? size.width : size.height;
  const char* name = x ? "x" : "y";
  int32_t first = -1;
  bool stays = true;
  bool above = false;
  for (int32_t v = 0; v < count; ++v) {
    // The variable that the program does not read is held at 0, so one pass along a single axis
    // covers every value it can take.
    const ExpressionVariables at{x ? v : 0, x ? 0 : v, size.width, size.height};
    const int32_t value = run_program(program, at).value;
    const bool out = value < 0 || value > 255;
    if (first < 0 && out) {
      // Only the first value outside is kept, with the side it left on. For x*2 in a picture 200
      // wide that is x = 128, where the value is 256.
      first = v;
      above = value > 255;
    } else if (first >= 0 && !out) {
      // A later value back inside the range turns "from x = 128 on" into "at x = 128", since the
      // rest of the axis is no longer all outside.
      stays = false;
    }
  }
  if (first <= 0) return "";  // never, or from the first pixel on: the range says it
  const std::string at = std::string(stays ? "from " : "at ") + name + " = " +
                         std::to_string(first) + (stays ? " on" : "");
  return at + (above ? ", the value passes 255 and starts again at 0"
                     : ", the value is below 0 and is written from 255 down");
}

// The mask keeps the low 8 bits, for negative values too: 300 gives 44 and -1 gives 255.
std::string low_byte(int32_t v) {
  return std::to_string(v) + " is written as " + std::to_string(v & 0xFF);
}

// A text as A/B*C, with A, B and C a number or a variable: B divides first.
std::optional<std::string> multiply_first(std::string_view text) {
  std::string parts[3];
  int k = 0;
  for (const char c : text) {
    if (c == ' ' || c == '\t') continue;
    // k counts the operators met so far, so '/' is accepted only first and '*' only second. In the
    // wrong place either one falls through to the letter-or-digit test below and ends the attempt,
    // as do brackets and '#'.
    if ((k == 0 && c == '/') || (k == 1 && c == '*')) {
      ++k;
      continue;
    }
    if (std::isalnum(static_cast<unsigned char>(c)) == 0) return std::nullopt;
    parts[k] += c;
  }
  if (k != 2 || parts[0].empty() || parts[1].empty() || parts[2].empty()) return std::nullopt;
  return parts[0] + "*" + parts[2] + "/" + parts[1];
}

// The same value at a spread of pixels over the whole picture, not only at
// those a branch serves.
bool same_everywhere(const Program& program, ImageSize size) {
  const int32_t xs[] = {0, 1, size.width / 3, size.width / 2, size.width - 1};
  const int32_t ys[] = {0, 1, size.height / 3, size.height / 2, size.height - 1};
  const int32_t first = run_program(program, {0, 0, size.width, size.height}).value;
  for (const int32_t x : xs) {
    for (const int32_t y : ys) {
      // In a picture with no width or height the last coordinate comes out as -1, which is no
      // pixel.
      if (x < 0 || y < 0) continue;
      if (run_program(program, {x, y, size.width, size.height}).value != first) return false;
    }
  }
  return true;
}

// Whether a text names x or y before any '#': the compiled program may have
// folded them away (x*0), which is just what a warning should tell.
bool names_pixel(const char* text) {
  // The view ends at the first '#', or at the end of the text if there is none, so an x in a
  // remark after it does not count.
  const std::string_view t(text, std::strcspn(text, "#"));
  return t.find_first_of("xy") != std::string_view::npos;
}

// A character that starts a binary operator in one of its spellings.
bool is_operator(char c) {
  if (kOperatorRows[operator_code(c)].binary) return true;
  // The first test finds characters that are binary operators by themselves. This pass adds those
  // that only begin a two-character spelling listed in a row's fold.
  for (const OperatorRow& row : kOperatorRows) {
    if (row.fold[0] != '\0' && row.fold[0] == c) return true;
  }
  return false;
}

// Gathers the warnings for one report. New ones wait in found_ and join the report only at the end
// of run, so flagged sees what earlier checks reported, while colours searches found_ for what
// this object has already noted. It keeps references to the report and the summary, and both must
// outlive it.
class FactWarnings {
 public:
  // Dereferences report.trace, so the caller must have made sure there is one. source_ is built
  // from trace_ and has to stay declared after it.
  FactWarnings(CheckReport& report, const Summary& summary, bool dead_parts)
      : report_(report), trace_(*report.trace), summary_(summary),
        source_(trace_.config_bytes), dead_parts_(dead_parts) {}

  void run() {
    // Needs no painted picture, so it runs even when the facts cannot be used. It must also come
    // before facts, because colours looks up its results in found_.
    missing_operands();
    // Facts that end at a fault, or belong to a run that failed or has errors, do not speak for
    // the whole picture, and a claim such as "serves no pixel" would then be wrong.
    if (summary_.painted && !summary_.before_fault && report_.rulepaint.status == 0 &&
        report_.count(Severity::error) == 0 && summary_.pixels > 0) {
      facts();
    }
    // Orders only the new warnings, by line and then column; the stable sort keeps two at the same
    // place in the order they were found. They go after the diagnostics the report already holds.
    std::stable_sort(found_.begin(), found_.end(), [](const Diagnostic& a, const Diagnostic& b) {
      return a.line != b.line ? a.line < b.line : a.column < b.column;
    });
    report_.diagnostics.insert(report_.diagnostics.end(), found_.begin(), found_.end());
  }

 private:
  static Diagnostic warning(Kind kind, int line, int column, int end_column,
                            std::string message) {
    return diagnostic_on(kind, line, column, end_column, std::move(message));
  }

  // Takes the text from the file's bytes instead of the stored copy, so an offset into it plus
  // t.column is a column in the file. The fixes depend on that.
  std::string shown(const TextSummary& t) const {
    return std::string(source_.span(t.line, t.column, t.end_column));
  }

  // Searches the report's earlier diagnostics, not found_, so that a line already warned about is
  // not reported twice for the same reason.
  bool flagged(Kind kind, int line) const {
    return std::any_of(report_.diagnostics.begin(), report_.diagnostics.end(),
                       [&](const Diagnostic& d) { return d.kind == kind && d.line == line; });
  }

  // Every text of a good rule line read into a rule: an operator whose right
  // operand is missing, which the evaluator takes as 0.
  void missing_operands() {
    for (const RuleLineRecord& line : trace_.rule_lines) {
      const RuleLineReport& r = line.report;
      if (r.fault != LineFault::none || r.rule < 0 || line.column != 1) continue;
      for (int i = 0; i < r.text_count; ++i) {
        // A text that faults draws its error (or unreached-fault) instead.
        if (!line.texts[i].known || line.texts[i].fault != nullptr) continue;
        // Only the place of the text matters here, so empty facts are passed and the counts in the
        // summary mean nothing.
        missing_operand(text_at(&line, i, {}), line.texts[i].text);
      }
    }
  }

  // An operator doubled or split as other languages write it (**, //, & &),
  // or % meant as percent: said as written, with what is meant.
  static bool meant_elsewhere(Diagnostic& d, const TextSummary& t, const std::string& text, size_t i,
                              size_t op_end, size_t next) {
    const char op = text[i];
    const char after = next < text.size() ? text[next] : '\0';
    // Turns offsets into file columns: from and to count from 0 with to left out, while an Edit's
    // last column is included. In a text at column 4, edit(2, 4) covers columns 6 to 7.
    auto edit = [&](size_t from, size_t to, std::string with) {
      return Edit{t.line, t.column + static_cast<int>(from), t.line, t.column + static_cast<int>(to) - 1,
                  std::move(with)};
    };
    // The operator is a single character and its double follows with no blank between, as in x**2
    // or x//2.
    if (op_end == i + 1 && next == op_end && after == op && (op == '*' || op == '/')) {
      if (op == '*') {
        d.message = "there is no '**' (power): rulepaint reads two '*', an operand missing, taken as 0: '" +
                    text + "' as '" + d.reading + "'; multiply instead, as in x*x for x squared";
        // Walks back over letters and digits to find what is raised. After a closing bracket, as
        // in (x+1)**2, the base stays empty and no fix is offered.
        size_t b = i;
        while (b > 0 && std::isalnum(static_cast<unsigned char>(text[b - 1])) != 0) --b;
        const std::string base = text.substr(b, i - b);
        // Only an exponent of exactly 2 is rewritten: x**2 becomes x*x, but x**25 does not match
        // because another digit follows. The second '*' exists, so i + 2 is at most the length and
        // compare cannot throw.
        if (!base.empty() && text.compare(i + 2, 1, "2") == 0 &&
            (i + 3 >= text.size() || std::isalnum(static_cast<unsigned char>(text[i + 3])) == 0)) {
          d.fixes.push_back({"write " + base + "*" + base, {edit(b, i + 3, base + "*" + base)}});
        }
      } else {
        d.message = "'//' is no operator: division is one '/' (it keeps no fraction), and rulepaint "
                    "reads '" + text + "' as '" + d.reading + "'";
        d.fixes.push_back({"write '/'", {edit(i, i + 2, "/")}});
      }
      return true;
    }
    // Here next lies beyond op_end, so at least one blank separates the two characters; written
    // together they would be one operator.
    if (op_end == i + 1 && next > op_end && after == op && (op == '&' || op == '|')) {
      d.message = std::string("'") + op + " " + op + "' with a blank between is two operators, an operand "
                  "missing between them: " + (op == '&' ? "and is '&' or '&&'" : "or is '|' or '||'") +
                  ", with no blank inside; rulepaint reads '" + text + "' as '" + d.reading + "'";
      // Deletes the blanks and the second character and keeps the first: in "a& &b" offsets 2 and
      // 3 go, which leaves "a&b".
      d.fixes.push_back({std::string("write '") + op + "'", {edit(op_end, next + 1, "")}});
      return true;
    }
    // A '%' with nothing to its right is read as meant for percent. The digits just before it give
    // the number: "50%" gets the fix "w*50/100". Without digits the message uses 50 as its example
    // and no fix is added.
    if (op == '%' && (after == '\0' || after == '#' || after == ')')) {
      size_t b = i;
      while (b > 0 && std::isdigit(static_cast<unsigned char>(text[b - 1])) != 0) --b;
      const std::string number = text.substr(b, i - b);
      d.message = "'%' is the remainder of a division, not percent, and lacks its right operand: "
                  "rulepaint reads '" + text + "' as '" + d.reading + "'; for " +
                  (number.empty() ? std::string("50") : number) + " percent of the width write w*" +
                  (number.empty() ? std::string("50") : number) + "/100";
      if (!number.empty()) {
        Fix fix{"write w*" + number + "/100", {edit(b, i + 1, "w*" + number + "/100")}};
        fix.suggestion = true;  // the width or the height: only the writer knows
        d.fixes.push_back(std::move(fix));
      }
      return true;
    }
    return false;
  }

  // Scans the text as written for the first operator with no operand to its right and reports that
  // one. stored is used only to show how the parser reads the text.
  void missing_operand(const TextSummary& t, const std::string& stored) {
    const std::string text = shown(t);
    for (size_t i = 0; i < text.size(); ++i) {
      // What follows '#' is not part of the expression, so operators there do not count.
      if (text[i] == '#') return;
      if (!is_operator(text[i])) continue;
      size_t op_end = i + 1;
      // A pair that folds into one operator is taken as a whole; otherwise its second character
      // would look like another operator and the first would seem to lack its operand.
      if (i + 1 < text.size() && folded_code(text[i], text[i + 1]) != 0) op_end = i + 2;
      size_t next = op_end;
      while (next < text.size() && (text[next] == ' ' || text[next] == '\t')) ++next;
      const char after = next < text.size() ? text[next] : '\0';
      if (!(after == '\0' || after == '#' || after == ')' || is_operator(after))) {
        // The loop adds 1, so the scan goes on at op_end, past both characters of a two-character
        // operator.
        i = op_end - 1;
        continue;
      }
      const std::string op = text.substr(i, op_end - i);
      // As the compiler parsed it: a missing operand is a 0 taken where the
      // parse finds one lacking, which is often the left one ('5-' is 0-5).
      const std::string reading = parsed_reading(stored.c_str());
      const int column = t.column + static_cast<int>(i);
      Diagnostic d = warning(Kind::missing_operand, t.line, column, t.column + static_cast<int>(op_end) - 1,
                             "'" + op + "' lacks an operand, and rulepaint takes a missing operand "
                             "as 0: it reads '" + text + "' as '" + reading + "'");
      // Set before meant_elsewhere is called, because the messages written there quote d.reading.
      d.reading = reading;
      if (meant_elsewhere(d, t, text, i, op_end, next)) {
        found_.push_back(std::move(d));
        return;
      }
      if (after == '\0' || after == '#') {
        // Takes the blanks before the operator along with it: "x +" becomes "x", not "x ".
        size_t cut = i;
        while (cut > 0 && (text[cut - 1] == ' ' || text[cut - 1] == '\t')) --cut;
        // With nothing but blanks before the operator, removing it would leave an empty text, so
        // no fix is offered.
        if (cut > 0) {
          d.fixes.push_back({"remove the '" + op + "'",
                             {{t.line, t.column + static_cast<int>(cut), t.line,
                               t.column + static_cast<int>(op_end) - 1, ""}}});
        }
      } else if (text[next] == '-') {
        // Finds the operand after the minus: in "x*-5" next is 2 and end is 4, so "-5" is replaced
        // and the text becomes "x*(0-5)". If no letter or digit follows the minus, as before a
        // bracket, end stays at next + 1 and the general message stands alone.
        size_t end = next + 1;
        while (end < text.size() && std::isalnum(static_cast<unsigned char>(text[end])) != 0) ++end;
        if (end > next + 1) {
          const std::string negated = "(0-" + text.substr(next + 1, end - next - 1) + ")";
          d.message += "; a negative number is written " + negated;
          d.fixes.push_back({"write " + negated,
                             {{t.line, t.column + static_cast<int>(next), t.line,
                               t.column + static_cast<int>(end) - 1, negated}}});
        }
      }
      found_.push_back(std::move(d));
      return;  // one per text: the first changes how the rest reads
    }
  }

  // A pixel where rule `k`'s condition holds though no pixel that reaches
  // the rule meets it, and the line of the rule above that serves it; read
  // from the compiled programs at up to 64 x 64 pixels spread over the picture.
  struct Taken {
    int32_t x = 0;
    int32_t y = 0;
    int line = 0;
  };
  // Scans from (0, 0), row by row, and returns the first pixel that fits, or nothing if no sampled
  // pixel does. The caller uses it to tell a condition that holds nowhere from one whose pixels an
  // earlier rule takes.
  std::optional<Taken> taken_above(size_t k, const Program& condition) const {
    const ImageSize size = trace_.size;
    if (size.width <= 0 || size.height <= 0) return std::nullopt;
    // Whole-number division with a floor of 1: a width of 640 steps by 10 and gives 64 columns,
    // while below 128 the step is 1 and every column is tried. Without the floor a narrow picture
    // would step by 0 and never end.
    const int32_t step_x = std::max<int32_t>(1, size.width / 64);
    const int32_t step_y = std::max<int32_t>(1, size.height / 64);
    for (int32_t y = 0; y < size.height; y += step_y) {
      for (int32_t x = 0; x < size.width; x += step_x) {
        const ProgramValue v = run_program(condition, ExpressionVariables{x, y, size.width, size.height});
        if (v.fault != nullptr || v.value == 0) continue;
        const ServingRule serving = serving_rule(*trace_.compiled, x, y);
        // Only a rule before k explains why the pixel never reached it; no rule, rule k itself or
        // a later one does not.
        if (serving.rule < 0 || static_cast<size_t>(serving.rule) >= k) continue;
        const RuleLineRecord* line = record_at(trace_, trace_.rules[static_cast<size_t>(serving.rule)].if_line);
        if (line == nullptr) continue;
        return Taken{x, y, line->line};
      }
    }
    return std::nullopt;
  }

  // Goes through the rules in order while served and serving_lines grow, so that a rule no pixel
  // reaches can name the lines above that took them all. The same k indexes the summary, the rule
  // table, the trace's records and the compiled rules.
  void facts() {
    const ImageSize size = trace_.size;
    const RuleTable& table = trace_.rule_table;
    const std::string sample = sample_words(summary_, size.height);
    if (trace_.compiled == nullptr) return;
    int64_t served = 0;  // by the rules above
    std::vector<int> serving_lines;
    for (size_t k = 0; k < summary_.rules.size(); ++k) {
      const RuleSummary& rule = summary_.rules[k];
      const Rule& texts = table.rules[k];
      const RuleRecord& record = trace_.rules[k];
      const RuleLineRecord* if_line = record_at(trace_, record.if_line);
      if (if_line == nullptr) continue;
      const CompiledRule& programs = trace_.compiled->rules[k];
      const bool condition_sound = programs.condition.fault == nullptr;
      // A condition that names neither x nor y, such as a plain 0 or 1, is the same everywhere by
      // its own wording, so the warnings on conditions below leave it alone.
      const bool condition_pixel = condition_sound && names_pixel(texts.condition);
      // No pixel got as far as this condition. There are no values to judge then, so the rule is
      // skipped even when no warning is given.
      if (rule.condition.pixels == 0) {
        // The claim needs facts that can show a dead part, and a rule already reported as
        // unreachable is not reported again.
        if (dead_parts_ && !flagged(Kind::unreachable_rule, if_line->line)) {
          const auto [c, e] = keyword_columns(trace_, *if_line);
          std::string lines;
          for (size_t n = 0; n < serving_lines.size(); ++n) {
            // Joins the line numbers with commas and a last "and": 2, 4 and 6.
            lines += (n == 0 ? "" : n + 1 == serving_lines.size() ? " and " : ", ") +
                     std::to_string(serving_lines[n]);
          }
          found_.push_back(warning(
              Kind::serves_no_pixel, if_line->line, c, e,
              "this rule serves no pixel: the rule" + std::string(serving_lines.size() == 1 ? "" : "s") +
                  " of line" + (serving_lines.size() == 1 ? " " : "s ") + lines +
                  (serving_lines.size() == 1 ? " above serves all " : " above serve all ") + plural(static_cast<uint64_t>(served), "pixel", "pixels") +
                  sample + "; move it above them or remove it"));
        }
        continue;
      }
      // Zero as both smallest and largest means that the condition failed at every counted pixel
      // that reached it.
      if (dead_parts_ && condition_pixel && rule.condition.smallest == 0 &&
          rule.condition.largest == 0) {
        // Met elsewhere: the pixels where it holds go to a rule above.
        if (const auto taken = taken_above(k, programs.condition)) {
          const auto [c, e] = keyword_columns(trace_, *if_line);
          found_.push_back(warning(
              Kind::serves_no_pixel, if_line->line, c, e,
              "this rule never paints: its condition '" + shown(rule.condition) + "' holds at (" +
                  std::to_string(taken->x) + ", " + std::to_string(taken->y) +
                  ") and the like, but the rule of line " + std::to_string(taken->line) +
                  " above paints those pixels first, and it is 0 at all " +
                  plural(static_cast<uint64_t>(rule.condition.pixels), "pixel", "pixels") +
                  " that reach it" + sample + "; move it above line " + std::to_string(taken->line) +
                  " or remove it"));
          // The rule has its warning, so never_met is not added for the same condition.
          continue;
        }
        found_.push_back(warning(
            Kind::never_met, rule.condition.line, rule.condition.column, rule.condition.end_column,
            "no pixel meets the condition '" + shown(rule.condition) + "': it is 0 at all " +
                plural(static_cast<uint64_t>(rule.condition.pixels), "pixel", "pixels") +
                " that reach it (x runs from 0 to " + std::to_string(size.width - 1) +
                " and y from 0 to " + std::to_string(size.height - 1) + ")" + sample +
                ", so its then line paints nothing"));
      }
      const RuleLineRecord* else_line = record_at(trace_, record.else_line);
      // With no else pixels but some then pixels, the condition held wherever it was tried. Asking
      // for then pixels keeps this apart from a rule that painted nothing at all.
      if (dead_parts_ && texts.has_else != 0 && else_line != nullptr && condition_pixel &&
          rule.else_part.pixels == 0 && rule.then_part.pixels > 0) {
        const auto [c, e] = keyword_columns(trace_, *else_line);
        found_.push_back(warning(
            Kind::serves_no_pixel, else_line->line, c, e,
            "this else line serves no pixel: the condition of line " +
                std::to_string(rule.if_line) + " holds at every pixel that reaches it" + sample +
                "; remove the else line or mend the condition"));
      }
      colours(rule.then_part, texts.then_expr, programs.then_expr, sample);
      if (texts.has_else != 0) colours(rule.else_part, texts.else_expr, programs.else_expr, sample);
      // Added after the rule's own checks, so served and serving_lines speak only of the rules
      // above whichever one is being looked at.
      served += rule.then_part.pixels + rule.else_part.pixels;
      if (rule.then_part.pixels + rule.else_part.pixels > 0) serving_lines.push_back(rule.if_line);
    }
  }

  // The branch's colours, the texts and the programs run in parallel, one of each per colour. Each
  // colour gets at most one warning: wrapping is tested first, then a comparison, then a constant.
  void colours(const BranchSummary& branch, const char (&texts)[3][kExpressionBytes],
               const Program (&programs)[3], const std::string& sample) {
    if (!branch.written || branch.pixels == 0) return;
    const ImageSize size = trace_.size;
    for (int i = 0; i < 3; ++i) {
      const TextSummary& t = branch.colours[i];
      const Program& program = programs[i];
      // Without pixels there is no range, without a line there is nowhere to point, and a program
      // with a fault cannot be run to explain its values.
      if (t.pixels == 0 || t.line == 0 || program.fault != nullptr) continue;
      const std::string text = shown(t);
      const std::string what = std::string(kColourNames[i]) + " value '" + text + "'";
      // Values that go round 0 to 255 many times make bands on purpose (a
      // moire); one that overshoots once is a ramp gone too far.
      const bool overshoots = static_cast<int64_t>(t.largest) - t.smallest < 512;
      if ((t.smallest < 0 || t.largest > 255) && (t.smallest == t.largest || overshoots)) {
        std::string words;
        if (t.smallest == t.largest) {
          words = "is " + std::to_string(t.smallest) +
                  ", outside 0 to 255, and a colour keeps only the low 8 bits: " +
                  low_byte(t.smallest);
        } else {
          const std::string where = where_it_leaves(program, size);
          words = "runs from " + std::to_string(t.smallest) + " to " + std::to_string(t.largest) +
                  ", outside 0 to 255, and a colour keeps only the low 8 bits" +
                  (where.empty() ? ": " + low_byte(t.largest < 256 ? t.smallest : t.largest)
                                 : ": " + where);
        }
        found_.push_back(warning(Kind::colour_wraps, t.line, t.column, t.end_column,
                                 "the " + what + " " + words + sample));
        continue;
      }
      // A text that lost its right operand has that warning; its 0 and 1 are
      // no comparison meant as a colour.
      const bool lost_operand = std::any_of(found_.begin(), found_.end(), [&](const Diagnostic& d) {
        return d.kind == Kind::missing_operand && d.line == t.line && d.column >= t.column &&
               d.column <= t.end_column;
      });
      if (is_comparison(program) && t.smallest >= 0 && t.largest <= 1 && !lost_operand) {
        found_.push_back(warning(
            Kind::comparison_colour, t.line, t.column, t.end_column,
            "the " + what + " is a comparison, so it is only 0 or 1, nearly black; to paint "
            "where '" + text + "' holds, make it a rule's condition: if:" + text));
        continue;
      }
      // The facts cover only the pixels this branch serves: in a branch that paints a single
      // column, x is constant there although the text is not. same_everywhere therefore tries the
      // program over the whole picture too.
      if (t.smallest == t.largest && t.pixels > 1 && names_pixel(texts[i]) &&
          same_everywhere(program, size)) {
        Diagnostic d = warning(Kind::constant_colour, t.line, t.column, t.end_column,
                               "the " + what + " names x or y but is " +
                                   std::to_string(t.smallest) + " at every pixel");
        // With x/w*255 the division gives 0 for every x below w, so the whole text is 0; the fix
        // swaps the order to x*255/w. Texts of another shape that hold a '/' get advice but no
        // edit.
        if (const std::optional<std::string> fixed = multiply_first(text)) {
          d.message += ": division is on whole numbers, so it divides first and keeps no "
                       "fraction; multiply first: " + *fixed;
          d.fixes.push_back({"write " + *fixed, {{t.line, t.column, t.line, t.end_column, *fixed}}});
        } else if (text.find('/') != std::string::npos) {
          d.message += ": division is on whole numbers and keeps no fraction, so divide "
                       "last, as in x*255/w, not x/w*255";
        }
        found_.push_back(std::move(d));
      }
    }
  }

  CheckReport& report_;
  const RunTrace& trace_;
  const Summary& summary_;
  FileLines source_;
  bool dead_parts_;  // whether the facts can tell that a part paints nothing
  std::vector<Diagnostic> found_;
};

// The columns or rows where a condition that names only x (or only y) holds,
// in words, when they are one run; empty otherwise.
std::string region_words(const Program& program, ImageSize size) {
  if (program.fault != nullptr) return "";
  const bool x = reads(program, OpCode::push_x);
  const bool y = reads(program, OpCode::push_y);
  if (x == y) return "";
  const int32_t count = x ? size.width : size.height;
  int32_t first = -1;
  int32_t last = -1;
  for (int32_t v = 0; v < count; ++v) {
    const ExpressionVariables at{x ? v : 0, x ? 0 : v, size.width, size.height};
    if (run_program(program, at).value == 0) continue;
    // A gap since the last hit means a second run, and "first to last" would then claim columns or
    // rows where the condition fails.
    if (last >= 0 && last != v - 1) return "";  // more than one run
    if (first < 0) first = v;
    last = v;
  }
  if (first < 0) return "";
  if (x) {
    if (first == 0 && last == count - 1) return "every column";
    // Both ends are included, so a run from 0 holds last + 1 columns: x<100 in a width of 320
    // gives "columns 0 to 99 (the left 100)". A run that touches neither edge gets no such note.
    return "columns " + std::to_string(first) + " to " + std::to_string(last) +
           (first == 0 ? " (the left " + std::to_string(last + 1) + ")"
            : last == count - 1 ? " (the right " + std::to_string(count - first) + ")"
                                : "");
  }
  if (first == 0 && last == count - 1) return "every row";
  // Rows count from the bottom: y = 0 is the bottom row.
  return "rows " + std::to_string(first) + " to " + std::to_string(last) +
         (first == 0 ? " (the bottom " + std::to_string(last + 1) + " rows)"
          : last == count - 1 ? " (the top " + std::to_string(count - first) + " rows)"
                              : "");
}

// Takes a share from 0 to 1: 0.25 gives "25.0%".
std::string percent(double share) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f%%", share * 100);
  return text;
}

}  // namespace

namespace {

Summary summary_of(const RunTrace& trace, const FactsRecord& record);

// Whether a sample's facts suggest that some part of a rule paints nothing:
// a sample cannot show that, so every row is then painted.
bool seems_dead(const Summary& s, const RunTrace& trace) {
  for (size_t k = 0; k < s.rules.size(); ++k) {
    // The then part counts even if no then line is written, but a missing else part is no sign of
    // anything, so that test asks for has_else first.
    if (s.rules[k].then_part.pixels == 0) return true;
    if (trace.rule_table.rules[k].has_else != 0 && s.rules[k].else_part.pixels == 0) return true;
  }
  return false;
}

}  // namespace

// Without a trace or facts the result is an empty Summary. Only summary_of sets painted, and that
// flag is what readers test before they use the rest.
Summary summarize(const CheckReport& report) {
  if (!report.trace || !report.trace->facts) return Summary{};
  return summary_of(*report.trace, *report.trace->facts);
}

namespace {

Summary summary_of(const RunTrace& trace, const FactsRecord& record) {
  Summary s;
  s.painted = true;
  s.pixels = record.facts.pixels;
  s.row_step = record.row_step;
  s.rows_used = record.rows_used;
  s.height = trace.size.height;
  s.before_fault = record.before_fault;
  s.unserved = record.facts.unserved;
  // Avoids a division by zero when no pixel was counted; the shares then come out as 0.
  const double all = s.pixels > 0 ? static_cast<double>(s.pixels) : 1;
  // last_rule is an index, so 1 is added for the count. The smaller of the two bounds keeps k
  // inside both the table and the trace's records.
  const int rules = std::min(trace.rule_table.last_rule + 1, static_cast<int>(trace.rules.size()));
  for (int k = 0; k < rules; ++k) {
    const RuleFacts& f = record.facts.rules[k];
    const RuleRecord& r = trace.rules[static_cast<size_t>(k)];
    RuleSummary rule;
    const RuleLineRecord* if_line = record_at(trace, r.if_line);
    rule.if_line = if_line != nullptr ? if_line->line : 0;
    rule.condition = text_at(if_line, 0, f.condition);
    auto branch = [&](BranchSummary& b, int index, int64_t pixels, const TextFacts (&texts)[3]) {
      const RuleLineRecord* line = record_at(trace, index);
      b.written = line != nullptr;
      b.line = line != nullptr ? line->line : 0;
      b.pixels = pixels;
      b.share = static_cast<double>(pixels) / all;
      for (int i = 0; i < 3; ++i) b.colours[i] = text_at(line, i, texts[i]);
    };
    branch(rule.then_part, r.then_line, f.then_pixels, f.then_texts);
    branch(rule.else_part, r.else_line, f.else_pixels, f.else_texts);
    // The region comes from running the condition, so without compiled programs it stays empty.
    if (trace.compiled != nullptr) {
      rule.region = region_words(trace.compiled->rules[k].condition, trace.size);
    }
    s.rules.push_back(rule);
  }
  return s;
}

}  // namespace

// Works only on a report with a trace and configuration bytes, since each warning points into that
// text.
void add_fact_warnings(CheckReport& report) {
  if (!report.trace || report.trace->config_bytes.empty()) return;
  Summary summary = summarize(report);
  const RunTrace& trace = *report.trace;
  bool dead_parts = true;
  // A part with no pixels in a sample may still paint in the rows left out. Only whole facts
  // settle it: they replace the sample's summary if present, and otherwise dead_parts goes false
  // and the warnings about parts that paint nothing are held back.
  if (summary.rows_used > 0 && seems_dead(summary, trace)) {
    // The look paints every row to be sure up to a bound; above, where that
    // would cost an editor seconds at every key, nothing is said of it.
    dead_parts = trace.whole_facts.has_value();
    if (dead_parts) summary = summary_of(trace, *trace.whole_facts);
  }
  FactWarnings(report, summary, dead_parts).run();
}

namespace {

// Why a check has no facts of what the rules paint, for this file.
std::string no_facts_reason(const RunTrace* trace) {
  if (trace == nullptr || !trace->rules_read) {
    return "rulepaint stops before it reads the rules, so nothing is painted";
  }
  if (trace->first_bad_line != 0) {
    return "rulepaint stops at the bad line " + std::to_string(trace->first_bad_line) +
           "; what each rule paints is counted once every rule line can be read";
  }
  const OpenRecord* opened = trace->open_of(FileRole::template_file);
  if (opened == nullptr || !opened->ok) return "the template cannot be opened, so there is no picture";
  if (!trace->header_read) return "the template holds no whole header, so there is no picture";
  if (trace->rule_table.last_rule < 0) return "there is no rule, so nothing is painted";
  if (trace->paint.fault != nullptr) {
    return "painting stops at a fault, and above the size up to which the check counts every "
           "pixel (--exact-up-to) the rows it samples are painted only where no pixel faults";
  }
  return "rulepaint stops before it paints";
}

}  // namespace

// Expects s to be the summary of this same report: once s.painted is true the trace is used
// without a check.
std::string render_explain(const CheckReport& report, const Summary& s) {
  std::string out;
  const FileLines source(report.bytes());
  // Has to come before the trace is dereferenced below, because an unpainted report may have none;
  // no_facts_reason accepts null.
  if (!s.painted) return "no facts: " + no_facts_reason(report.trace.get()) + "\n";
  const ImageSize size = report.trace->size;
  out += "the picture: " + std::to_string(size.width) + " x " + std::to_string(size.height) +
         " pixels, rows counted from the bottom (y = 0 is the bottom row)";
  if (s.rows_used > 0) {
    out += "; the facts come from a sample of " + std::to_string(s.rows_used) + " of its " +
           std::to_string(size.height) +
           " rows, chosen so that no period of y from 2 to 64 aliases with them: every count "
           "is an estimate, within " +
           std::to_string(kSampleErrorRows) + " rows' worth of pixels";
  }
  if (s.before_fault) {
    out += "; rulepaint stops at a fault, so the facts cover only the " +
           plural(static_cast<uint64_t>(s.pixels), "pixel", "pixels") + " before it";
  }
  out += "\n";
  for (size_t k = 0; k < s.rules.size(); ++k) {
    const RuleSummary& r = s.rules[k];
    out += "rule " + std::to_string(k + 1) + " (line " + std::to_string(r.if_line) +
           (r.then_part.written ? ", then line " + std::to_string(r.then_part.line) : "") +
           (r.else_part.written ? ", else line " + std::to_string(r.else_part.line) : "") +
           "): if:" + std::string(source.span(r.condition.line, r.condition.column,
                                               r.condition.end_column)) +
           "\n";
    if (!r.region.empty()) {
      // The region describes the condition over the whole picture, so from the second rule on the
      // text adds that only pixels left by the rules above count.
      out += "  the condition holds at " + r.region +
             (k > 0 ? ", of the pixels the rules above leave" : "") + "\n";
    }
    auto branch = [&](const char* name, const BranchSummary& b) {
      out += std::string("  ") + name + " paints " + pixel_count(s, b.pixels) + " (" +
             (s.rows_used > 0 ? "about " : "") + percent(b.share) + ")";
      if (!b.written && std::string(name) == "then") out += ", black: the rule has no then line";
      out += "\n";
      // A branch with no line has no texts to quote, and one with no pixels has no range of values
      // to show.
      if (!b.written || b.pixels == 0) return;
      for (int i = 0; i < 3; ++i) {
        const TextSummary& t = b.colours[i];
        out += std::string("    ") + kColourNames[i] + " " +
               std::string(source.span(t.line, t.column, t.end_column)) + ": ";
        // These are the values as computed, not cut to 8 bits, so they can lie outside 0 to 255.
        out += t.smallest == t.largest ? std::to_string(t.smallest)
                                       : std::to_string(t.smallest) + " to " +
                                             std::to_string(t.largest);
        out += "\n";
      }
    };
    branch("then", r.then_part);
    if (r.else_part.written) branch("else", r.else_part);
  }
  const double all = s.pixels > 0 ? static_cast<double>(s.pixels) : 1;
  // The pixels that no rule serves, given over the same total as the branches' shares and with the
  // same scaling when the facts come from a sample.
  out += "no rule: " + pixel_count(s, s.unserved) + " (" + (s.rows_used > 0 ? "about " : "") +
         percent(static_cast<double>(s.unserved) / all) + "), black\n";
  return out;
}

// Returns a fragment that starts with a comma, to be put after the earlier members of a JSON
// object that is still open. With no facts, or a rule past the end, it is empty and the object
// stays valid as it is. rule counts from 0.
std::string rule_facts_json(const Summary& s, size_t rule) {
  if (!s.painted || rule >= s.rules.size()) return "";
  const RuleSummary& r = s.rules[rule];
  auto text = [](const TextSummary& t) {
    // A text that was not evaluated at any pixel has no smallest or largest value, so null takes
    // the place of the object.
    if (t.pixels == 0) return std::string("null");
    return "{\"line\": " + std::to_string(t.line) + ", \"column\": " + std::to_string(t.column) +
           ", \"end_column\": " + std::to_string(t.end_column) +
           ", \"pixels\": " + std::to_string(t.pixels) +
           ", \"smallest\": " + std::to_string(t.smallest) +
           ", \"largest\": " + std::to_string(t.largest) +
           ", \"constant\": " + (t.smallest == t.largest ? "true" : "false") + "}";
  };
  auto branch = [&](const BranchSummary& b) {
    std::string out = "{\"pixels\": " + std::to_string(b.pixels);
    char share[32];
    std::snprintf(share, sizeof share, "%.6f", b.share);
    out += std::string(", \"share\": ") + share + ", \"colours\": [";
    // The array has three entries in either case; a branch with no line gives null for each.
    for (int i = 0; i < 3; ++i) out += (i == 0 ? "" : ", ") + (b.written ? text(b.colours[i]) : "null");
    return out + "]}";
  };
  std::string out = ", \"condition\": " + text(r.condition) + ", \"then_facts\": " +
                    branch(r.then_part) + ", \"else_facts\": " + branch(r.else_part) +
                    ", \"region\": ";
  // region_words builds the region from fixed words, numbers and brackets only, so it can go
  // between quotes without escaping.
  out += r.region.empty() ? "null" : "\"" + r.region + "\"";
  return out;
}

}  // namespace rulepaint::check
