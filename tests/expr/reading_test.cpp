// The reading of a text is printed from the compiler's parse before folding,
// fully bracketed: evaluated by an evaluator with no length limit, it gives
// the text's value at every pixel, missing operands included.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "expr/operators.h"
#include "expr/program.h"
#include "support/random_rules.h"

namespace rulepaint {
namespace {

// Evaluates a fully bracketed reading of any length: a number, a variable or
// (left operator right). Nothing when the text is not of that form.
class BracketedEvaluator {
 public:
  BracketedEvaluator(std::string_view text, const ExpressionVariables& v) : text_(text), v_(v) {}

  std::optional<int32_t> value() {
    const std::optional<int32_t> result = term();
    if (at_ != text_.size()) return std::nullopt;
    return result;
  }

 private:
  std::optional<int32_t> term() {
    if (at_ >= text_.size()) return std::nullopt;
    const char c = text_[at_];
    if (c >= '0' && c <= '9') {
      int32_t n = 0;
      while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
        n = wrap_add(wrap_mul(n, 10), text_[at_++] - '0');
      }
      return n;
    }
    switch (c) {
      case 'x': ++at_; return v_.x;
      case 'y': ++at_; return v_.y;
      case 'w': ++at_; return v_.w;
      case 'h': ++at_; return v_.h;
      case '(': break;
      default: return std::nullopt;
    }
    ++at_;
    const std::optional<int32_t> left = term();
    if (!left || at_ >= text_.size()) return std::nullopt;
    int code = folded_code(text_[at_], at_ + 1 < text_.size() ? text_[at_ + 1] : '\0');
    if (code != 0 && text_[at_] != '=' && text_[at_] != '&' && text_[at_] != '|') {
      at_ += 2;
    } else {
      code = operator_code(text_[at_++]);
      if (code == 0 || !kOperatorRows[code].binary) return std::nullopt;
    }
    const std::optional<int32_t> right = term();
    if (!right || at_ >= text_.size() || text_[at_] != ')') return std::nullopt;
    ++at_;
    return apply_operator(*left, code, *right);
  }

  std::string_view text_;
  ExpressionVariables v_;
  size_t at_ = 0;
};

TEST(ParsedReading, PrintsTheParseBeforeFolding) {
  const struct {
    const char* text;
    const char* reading;
  } cases[] = {
      {"5-", "(0-5)"},            // a missing operand is the left one
      {"x<", "(0<x)"},
      {"x>-1", "(0>(x-1))"},      // the '-' takes x, the '>' takes the 0
      {"1+2*3", "(1+(2*3))"},
      {"x-1-2", "((x-1)-2)"},
      {"x*0+y", "((x*0)+y)"},     // folding would print y
      {"x@5|y$w", "((x<=5)|(y>=w))"},
      {"007", "007"},
      {"1(2)", "2"},              // the last operand is the value
      {"()", "0"},
      {"(1+2", ""},               // faults: no reading
      {"1<2<3", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(parsed_reading(c.text), c.reading) << c.text;
}

TEST(ParsedReading, HasTheTextsValueOnRandomTexts) {
  testing::RandomRules random(2604);
  const std::unique_ptr<Program> program(new Program);
  size_t longest = 0;
  for (int round = 0; round < 20000; ++round) {
    const std::string text = random.expression();
    const std::string reading = parsed_reading(text.c_str());
    const bool sound = compile_expression(text.c_str(), *program);
    ASSERT_EQ(reading.empty(), !sound) << text;
    if (!sound) continue;
    longest = std::max(longest, reading.size());
    for (int k = 0; k < 4; ++k) {
      const ExpressionVariables v{random.value(), random.value(), random.value(), random.value()};
      const std::optional<int32_t> got = BracketedEvaluator(reading, v).value();
      ASSERT_TRUE(got.has_value()) << text << " read as " << reading;
      ASSERT_EQ(*got, run_program(*program, v).value) << text << " read as " << reading;
    }
  }
  // Readings longer than the evaluator's limit were among them.
  EXPECT_GT(longest, static_cast<size_t>(kMaxExpressionLength));
}

}  // namespace
}  // namespace rulepaint
