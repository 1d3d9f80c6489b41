// The expression language, checked on the reference evaluator and on the
// compiled form alike: every case must give the same answer from both.
#include "expr/evaluator.h"

#include <gtest/gtest.h>

#include <climits>
#include <ostream>
#include <string>

#include "expr/operators.h"
#include "expr/program.h"
#include "rulepaint.h"

namespace rulepaint {
namespace {


// Evaluates short texts by two routes, evaluate_expression and compile_expression followed by
// run_program, and holds both to answers written out by hand. The reference takes its variables
// from the shared expression_variables, which has to be set before the call; the compiled route
// gets them as an argument of run_program. Tables of cases feed one parameterized test for values
// and one for faults, and this pixel supplies their variables. The tokenizer is also called
// directly at the end.
constexpr ExpressionVariables kPixel{3, 1, 8, 2};  // x, y, w, h

// Returns the value alone and drops any fault, so it suits texts that have a value. The variables
// set here stay in place after the call.
int32_t reference_value(const char* text, const ExpressionVariables& variables) {
  expression_variables = variables;
  return evaluate_expression(text).value;
}

int32_t compiled_value(const char* text, const ExpressionVariables& variables) {
  Program program;
  compile_expression(text, program);
  return run_program(program, variables).value;
}

struct ValueCase {
  const char* text;
  int32_t value;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ValueCase; without it a failing case would be printed as raw bytes.
void PrintTo(const ValueCase& c, std::ostream* out) {
  *out << '"' << c.text << "\" -> " << c.value;
}

class ExpressionValueTest : public ::testing::TestWithParam<ValueCase> {};

TEST_P(ExpressionValueTest, ReferenceAndCompiledGiveTheValue) {
  const ValueCase& c = GetParam();
  // EXPECT rather than ASSERT, so that when the reference is wrong the compiled answer is still
  // reported beside it.
  EXPECT_EQ(reference_value(c.text, kPixel), c.value) << "reference, text: " << c.text;
  EXPECT_EQ(compiled_value(c.text, kPixel), c.value) << "compiled, text: " << c.text;
}

// Levels from tightest: * / %, then + -, comparisons, &, and |. The cases give another answer if
// two levels are swapped or merged: 0&0<1 is 0&(0<1) = 0, where (0&0)<1 would be 1.
INSTANTIATE_TEST_SUITE_P(
    PrecedenceLevels, ExpressionValueTest,
    ::testing::Values(ValueCase{"2+3*4", 14}, ValueCase{"(2+3)*4", 20}, ValueCase{"2*3+4", 10},
                      ValueCase{"2+3%2", 3}, ValueCase{"2*3%4", 2}, ValueCase{"4-1<3", 0},
                      ValueCase{"2<3*1", 1}, ValueCase{"0&0<1", 0}, ValueCase{"1|1&0", 1},
                      ValueCase{"0&1|1", 1}, ValueCase{"1<2&2<1|1", 1}, ValueCase{"1|0&0", 1},
                      ValueCase{"(1|0)&0", 0}));

// Grouping from the right would show: 100%7%3 is 2%3 = 2, but 100%(7%3) would be 0.
INSTANTIATE_TEST_SUITE_P(
    LeftAssociativity, ExpressionValueTest,
    ::testing::Values(ValueCase{"3-2-1", 0}, ValueCase{"8/4/2", 1}, ValueCase{"5-3+1", 3},
                      ValueCase{"2*3/4", 1}, ValueCase{"8/2%3", 1}, ValueCase{"8%3*2", 4},
                      ValueCase{"100%7%3", 2}, ValueCase{"1|0|0", 1}, ValueCase{"1&1&0", 0}));

// Quotients round toward zero and a remainder takes the sign of the dividend: -7/2 is -3, not -4,
// and -7%3 is -1.
INSTANTIATE_TEST_SUITE_P(
    TruncatingDivision, ExpressionValueTest,
    ::testing::Values(ValueCase{"7/2", 3}, ValueCase{"0-7/2", -3}, ValueCase{"(0-7)/2", -3},
                      ValueCase{"(0-7)/(0-2)", 3}, ValueCase{"7%3", 1}, ValueCase{"(0-7)%3", -1},
                      ValueCase{"7%(0-3)", 1}, ValueCase{"(0-7)%(0-3)", -1}));

// With y = 1 the divisor y-1 is a zero that is not written as a constant. INT_MIN is spelled
// 0-2147483647-1, and dividing it by -1 wraps back to INT_MIN.
INSTANTIATE_TEST_SUITE_P(
    ZeroDivisorsAndMinusOne, ExpressionValueTest,
    ::testing::Values(ValueCase{"7/0", 0}, ValueCase{"7%0", 0}, ValueCase{"0/0", 0},
                      ValueCase{"x/(y-1)", 0}, ValueCase{"x%(y-1)", 0},
                      ValueCase{"(0-2147483647-1)/(0-1)", INT_MIN},
                      ValueCase{"(0-2147483647-1)%(0-1)", 0}, ValueCase{"7%(0-1)", 0},
                      ValueCase{"7/(0-1)", -7}));

// Literals wrap modulo 2^32 just as sums and products do: 99999999999 - 23 * 4294967296 =
// 1215752191.
INSTANTIATE_TEST_SUITE_P(
    WrapAround, ExpressionValueTest,
    ::testing::Values(ValueCase{"2147483647+1", INT_MIN}, ValueCase{"0-2147483647-2", INT_MAX},
                      ValueCase{"2147483648", INT_MIN}, ValueCase{"4294967295", -1},
                      ValueCase{"4294967296", 0}, ValueCase{"99999999999", 1215752191},
                      ValueCase{"65536*65536", 0}, ValueCase{"65535*65537", -1},
                      ValueCase{"007", 7}));

// Comparisons are signed, so 2147483648, which wraps to INT_MIN, is below 0. Brackets turn a
// comparison into an operand: 1<(2<3) is 1<1 = 0.
INSTANTIATE_TEST_SUITE_P(
    Comparisons, ExpressionValueTest,
    ::testing::Values(ValueCase{"3$3", 1}, ValueCase{"2$3", 0}, ValueCase{"3=3", 1},
                      ValueCase{"3=4", 0}, ValueCase{"x@y", 0}, ValueCase{"x@3", 1},
                      ValueCase{"x<3", 0}, ValueCase{"x>y", 1}, ValueCase{"(0-1)<1", 1},
                      ValueCase{"2147483648<0", 1}, ValueCase{"(1<2)<3", 1},
                      ValueCase{"1<(2<3)", 0}, ValueCase{"(x<y)<(1<2)", 1},
                      ValueCase{"1<2&2<3", 1}));

// Operands count as zero or not zero and the answer is 0 or 1: 10&5 is 1, though the two share no
// bits.
INSTANTIATE_TEST_SUITE_P(
    LogicalOperators, ExpressionValueTest,
    ::testing::Values(ValueCase{"10&5", 1}, ValueCase{"10&0", 0}, ValueCase{"0|7", 1},
                      ValueCase{"0|0", 0}, ValueCase{"(0-1)&(0-1)", 1}, ValueCase{"x|0", 1}));

INSTANTIATE_TEST_SUITE_P(
    VariablesAndBrackets, ExpressionValueTest,
    ::testing::Values(ValueCase{"w*h", 16}, ValueCase{"y*w+x", 11}, ValueCase{"((2))", 2},
                      ValueCase{"(((1+2)*(3+4)))", 21}, ValueCase{"h-(w-(y-x))", -8}));

// Nothing after # is read, so the stray brackets there cause no fault.
INSTANTIATE_TEST_SUITE_P(
    EndMarkerInText, ExpressionValueTest,
    ::testing::Values(ValueCase{"5#(", 5}, ValueCase{"1+2#3*4", 3}, ValueCase{"#", 0},
                      ValueCase{"#)", 0}, ValueCase{"x#", 3}, ValueCase{"2*(3)#)", 6},
                      ValueCase{"x>y#<", 1}));

// The operand stack is shared across brackets: an operator inside a bracket
// can take its left operand from before it; operands beneath the top are
// ignored at the end.
INSTANTIATE_TEST_SUITE_P(
    OperandsWithoutOperator, ExpressionValueTest,
    ::testing::Values(ValueCase{"2(3)", 3}, ValueCase{"(2)3", 3}, ValueCase{"2x", 3},
                      ValueCase{"x2", 2}, ValueCase{"2(3-)", -1}, ValueCase{"x(y-)", 2},
                      ValueCase{"2(+3)", 5}, ValueCase{"2(3)-", -1}, ValueCase{"2(3)+4", 7},
                      ValueCase{"(2)(3)*4", 12}, ValueCase{"w(h)(y)x", 3}));

// An operator takes its right operand first, so the left one is missing: 5- is 0-5, and 8< is 0<8
// = 1. In 2*-3 the * is applied before the - and gives 0*2 = 0, then 0-3 = -3.
INSTANTIATE_TEST_SUITE_P(
    MissingOperandsAreZero, ExpressionValueTest,
    ::testing::Values(ValueCase{"", 0}, ValueCase{"()", 0}, ValueCase{"-5", -5},
                      ValueCase{"5-", -5}, ValueCase{"2*-3", -3}, ValueCase{"+", 0},
                      ValueCase{"(-x)", -3}, ValueCase{"x--", 3}, ValueCase{"5/", 0},
                      ValueCase{"/5", 0}, ValueCase{"8<", 1}, ValueCase{"<8", 1},
                      ValueCase{"8>", 0}, ValueCase{"x|", 1}, ValueCase{"&x", 0}));

TEST(ExpressionValueTest, ConditionFollowsTheColumn) {
  for (int32_t x = 0; x < 8; ++x) {
    const ExpressionVariables pixel{x, 1, 8, 2};
    EXPECT_EQ(reference_value("x<w/2", pixel), x < 4 ? 1 : 0) << "x = " << x;
    EXPECT_EQ(compiled_value("x<w/2", pixel), x < 4 ? 1 : 0) << "x = " << x;
  }
}

// Characters past the 98th are never read, by either form.
TEST(ExpressionValueTest, ReadsAtMost98Characters) {
  std::string text = "1";
  for (int i = 1; i < 49; ++i) text += "+1";  // 97 characters, value 49
  // The + is the 98th character and is read, but with its operand cut off it adds 49 to a missing
  // 0. Reading the 5 would give 54.
  text += "+5";                               // the 5 is the 99th character
  EXPECT_EQ(reference_value(text.c_str(), kPixel), 49);
  EXPECT_EQ(compiled_value(text.c_str(), kPixel), 49);
}

struct FaultCase {
  const char* text;
  const char* message;
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << '"' << c.text << '"'; }

class ExpressionFaultTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(ExpressionFaultTest, FaultsWithTheRunsMessage) {
  const FaultCase& c = GetParam();
  // Set by hand because reference_value would lose the fault that this test is about.
  expression_variables = kPixel;
  const ProgramValue reference = evaluate_expression(c.text);
  ASSERT_NE(reference.fault, nullptr) << "text: " << c.text;
  EXPECT_STREQ(reference.fault, c.message) << "text: " << c.text;

  Program program;
  // A failed compile still leaves a program that can be run, and running it reports the fault, so
  // the message reaches the caller by the same path as a value.
  EXPECT_FALSE(compile_expression(c.text, program)) << "text: " << c.text;
  const ProgramValue compiled = run_program(program, kPixel);
  ASSERT_NE(compiled.fault, nullptr) << "text: " << c.text;
  EXPECT_STREQ(compiled.fault, c.message) << "text: " << c.text;
}

// Only & or | opens room for another comparison: the + in 1<2+3<4 does not, and in 1<2&3<4=1 it is
// the right side that chains. 1<=2 counts as two comparisons.
INSTANTIATE_TEST_SUITE_P(
    ComparisonsDoNotChain, ExpressionFaultTest,
    ::testing::Values(FaultCase{"1<2<3", kComparisonMessage},
                      FaultCase{"1<2=1", kComparisonMessage},
                      FaultCase{"1<2+3<4", kComparisonMessage},
                      FaultCase{"1<=2", kComparisonMessage},
                      FaultCase{"x$y@w", kComparisonMessage},
                      FaultCase{"1<2&3<4=1", kComparisonMessage},
                      FaultCase{"(1=2>3)", kComparisonMessage}));

// In (5#) the closing bracket lies behind the end marker, so the open one is never matched.
INSTANTIATE_TEST_SUITE_P(
    MismatchedBrackets, ExpressionFaultTest,
    ::testing::Values(FaultCase{"(1+2", kBracketMessage}, FaultCase{"((1)", kBracketMessage},
                      FaultCase{"1+2)", kBracketMessage}, FaultCase{"(1))", kBracketMessage},
                      FaultCase{"(5#)", kBracketMessage}, FaultCase{")", kBracketMessage},
                      FaultCase{"(", kBracketMessage}, FaultCase{"x<y)", kBracketMessage}));

TEST(NextTokenTest, SkipsNonTokensAndStopsAtTheEnd) {
  const char text[] = "a1 +\tx.";
  int position = 0;
  // Each call moves position past what it read, skipping the a, the blanks and the full stop. The
  // second 0 shows that a call at the end stays there.
  for (const int expected : {int{'1'}, int{'+'}, int{'x'}, 0, 0}) {
    EXPECT_EQ(next_token(text, position), expected);
  }
  EXPECT_EQ(position, 7);  // at the NUL, not past it
}

}  // namespace
}  // namespace rulepaint
