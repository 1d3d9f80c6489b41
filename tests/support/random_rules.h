// The one generator of random inputs for the tests: expression texts, rule
// tables and whole config.txt files, all from one seed. Every random test
// draws from it, so that what "random" covers is decided in one place: the
// characters come from the operator alphabet and the variable set of the
// expression language itself.
//
//   RandomRules random(seed);
//   random.expression();   // one text over the whole alphabet
//   random.table();        // a rule table as the reader would leave it
//   random.config();       // a whole config.txt, name lines and all
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#include "rulepaint.h"

namespace rulepaint::testing {

// Every character an expression text may hold after the reader's check:
// digits, the variable letters and the operator characters.
const std::string& expression_alphabet();

// Operators by kind, taken from the operator alphabet by their codes.
struct OperatorKinds {
  std::string arithmetic;   // + - * / %
  std::string comparisons;  // < @ > $ =
  std::string logic;        // & |
};
const OperatorKinds& operator_kinds();

class RandomRules {
 public:
  explicit RandomRules(uint32_t seed) : random_(seed) {}

  int below(int n) { return static_cast<int>(random_() % static_cast<uint32_t>(n)); }
  bool chance(int percent) { return below(100) < percent; }
  char pick(std::string_view from) {
    return from[static_cast<size_t>(below(static_cast<int>(from.size())))];
  }
  uint32_t bits() { return random_(); }

  // A value for a variable: the 32-bit edges, small ones around 0, any.
  int32_t value();

  // An expression text over the whole alphabet, normal form: mostly what
  // rule authors write (every operator, brackets, literals at the 32-bit
  // edges, zero divisors), about a fifth of them damaged a little, an eighth
  // characters at random. Cut to `limit` characters.
  std::string expression(size_t limit = kMaxExpressionLength);

  // Parts of rule sets that split an image into regions; now and then
  // broken (a bracket or comparison fault, a missing operand, a '#'), so
  // that faults come at the first pixel, mid-image or never.
  std::string condition(size_t limit);  // comparisons of x and y joined by & and |
  std::string colour(size_t limit);     // arithmetic over the variables

  // A table of 1 to 10 rules as a good reading leaves it: random else parts,
  // rules without then texts, the tenth with its condition only, and in
  // about 30% a fault that only pixels past some point reach.
  RuleTable table(size_t condition_limit = 46, size_t value_limit = 44);

  // Rule lines that read back as exactly `table`, with the comments, blanks
  // and CR LF line ends a reader must see through.
  std::string rule_lines(const RuleTable& table);

  // A whole config.txt: the two name lines and rule lines as people write
  // them: blanks, two-character operators (<= >= && || ==), ignored and
  // comment lines, colons before keywords, stray commas, else before then,
  // a second then line, CR LF, no LF at the end, more than ten rules. About
  // one file in six holds a line the reader rejects (a bad character, a
  // wrong field count, an empty condition, a line past 48 characters).
  std::string config(const std::string& template_name = "in.bmp",
                     const std::string& output_name = "out.bmp");

  // Rule-like lines with hostile bytes (NUL, lone CR, Ctrl-Z, bytes above
  // 0x7F, separators) put in anywhere, for the reader's worst days.
  std::string junk_lines();

 private:
  std::string literal();
  std::string operand(int depth);
  std::string arithmetic(int depth);
  std::string any_operators(int depth);
  std::string comparison();
  std::string finish(std::string text, size_t limit, int percent);
  void damage(std::string& text);
  std::string spelled(const std::string& text);  // a normal-form text as a person might write it
  std::string rule_line(const char* keyword, const std::string& body);

  std::mt19937 random_;
};

// The table as text, one rule a line, for failure messages.
std::string describe_rules(const RuleTable& table);

}  // namespace rulepaint::testing
