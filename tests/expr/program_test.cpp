// Compile decisions: what is folded, what stays, the depth a program needs and
// which instructions vary along a row.
#include "expr/program.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace rulepaint {
namespace {

// Disassembles twice: a null buffer of size 0 yields the length without the terminating zero, then
// the second call fills a string of that length. The size passed is one more than the string's,
// for the terminator std::string keeps behind its characters; without it the last character would
// be cut.
std::string disassembly(const Program& program) {
  const int length = disassemble(program, nullptr, 0);
  std::string text(static_cast<std::size_t>(length), '\0');
  disassemble(program, text.data(), text.size() + 1);
  return text;
}

// Ignores whether the text compiled: a faulty text still leaves a program that lists as its fault
// message, which is what the Faults cases compare.
std::string compiled(const char* text) {
  Program program;
  compile_expression(text, program);
  return disassembly(program);
}

struct CompileCase {
  const char* text;
  const char* disassembly;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it a
// failing case would show as raw bytes.
void PrintTo(const CompileCase& c, std::ostream* out) {
  *out << '"' << c.text << '"';
}

class CompileTest : public ::testing::TestWithParam<CompileCase> {};

TEST_P(CompileTest, Disassembles) {
  EXPECT_EQ(compiled(GetParam().text), GetParam().disassembly) << "text: " << GetParam().text;
}

// In x- the lone x becomes the right operand and the left one counts as 0, so it lists exactly
// like 0-x. Constants inside a kept expression still fold: (0-1) becomes -1 while the division by
// it stays.
INSTANTIATE_TEST_SUITE_P(
    KeptAsWritten, CompileTest,
    ::testing::Values(CompileCase{"x<w/2", "push_x push_w push_const 2 div less"},
                      CompileCase{"y*w+x", "push_y push_w mul push_x add"},
                      CompileCase{"0-x", "push_const 0 push_x sub"},
                      CompileCase{"x-", "push_const 0 push_x sub"},
                      CompileCase{"h%w", "push_h push_w rem"},
                      CompileCase{"x/(0-1)", "push_x push_const -1 div"},
                      CompileCase{"x&1|y", "push_x push_const 1 logical_and push_y logical_or"}));

// One operand can settle the result without x: x|2 is 1 whatever x is, because | yields a truth
// value. x/0 is the value 0 and no fault, and 2147483647+1 wraps round to the smallest int32_t.
INSTANTIATE_TEST_SUITE_P(
    Folded, CompileTest,
    ::testing::Values(CompileCase{"2+3*4", "push_const 14"}, CompileCase{"", "push_const 0"},
                      CompileCase{"()", "push_const 0"}, CompileCase{"(1<2)<3", "push_const 1"},
                      CompileCase{"2147483647+1", "push_const -2147483648"},
                      CompileCase{"x*0", "push_const 0"}, CompileCase{"0*x", "push_const 0"},
                      CompileCase{"x/0", "push_const 0"}, CompileCase{"0/x", "push_const 0"},
                      CompileCase{"x%1", "push_const 0"}, CompileCase{"x%(0-1)", "push_const 0"},
                      CompileCase{"x&0", "push_const 0"}, CompileCase{"x|2", "push_const 1"},
                      CompileCase{"x+0", "push_x"}, CompileCase{"1*x", "push_x"},
                      CompileCase{"x/1", "push_x"}, CompileCase{"x*(y+0)", "push_x push_y mul"}));

// The program takes the value left on top; operands beneath it vanish.
INSTANTIATE_TEST_SUITE_P(SharedOperandStack, CompileTest,
                         ::testing::Values(CompileCase{"2(3-)", "push_const -1"},
                                           CompileCase{"x(y-)", "push_x push_y sub"},
                                           CompileCase{"x2", "push_const 2"},
                                           CompileCase{"(x)y", "push_y"},
                                           CompileCase{"w(h)(x*y)", "push_x push_y mul"},
                                           CompileCase{"x#y+", "push_x"}));

// A failed program lists as "fault: " and the message. x<y=1 fails for its second comparison at
// the same level, whereas the bracketed (1<2)<3 above folds to 1.
INSTANTIATE_TEST_SUITE_P(Faults, CompileTest,
                         ::testing::Values(CompileCase{"(1+2", "fault: bracket ')' mismatched."},
                                           CompileCase{"x<y=1",
                                                       "fault: comparison symbol error."}));

struct DepthCase {
  const char* text;
  int32_t max_depth;
};

void PrintTo(const DepthCase& c, std::ostream* out) {
  *out << '"' << c.text << '"';
}

class DepthTest : public ::testing::TestWithParam<DepthCase> {};

// The depth is that of the folded program: 2+3 needs one slot, not two. The compile is asserted
// first, so max_depth is read from a sound program.
TEST_P(DepthTest, RecordsTheDeepestStack) {
  Program program;
  ASSERT_TRUE(compile_expression(GetParam().text, program));
  EXPECT_EQ(program.max_depth, GetParam().max_depth) << "text: " << GetParam().text;
}

// In x+y+w+h each sum is taken before the next push, so two slots do; the brackets of x+(y+(w+h))
// hold back all the sums until four values are stacked. Operands that vanish take no slot, hence 1
// for x(y(w(h))).
INSTANTIATE_TEST_SUITE_P(Cases, DepthTest,
                         ::testing::Values(DepthCase{"2+3", 1}, DepthCase{"x", 1},
                                           DepthCase{"x+y+w+h", 2}, DepthCase{"x+(y+(w+h))", 4},
                                           DepthCase{"x|y&w<h+x*y", 6},
                                           DepthCase{"x(y(w(h)))", 1}));

// A later pass computes the uniform sub-expressions once per row: it needs to
// know which instructions vary with x and where each sub-expression starts.
TEST(ProgramTest, MarksWhatVariesAlongTheRow) {
  Program program;
  ASSERT_TRUE(compile_expression("x*(y+1)/w", program));
  // Pins the order first, since both lists below go by instruction index. The add at 3 begins at
  // 1, its push_y; the mul at 4 reaches back to push_x at 0 and so varies, as does the div at 6.
  ASSERT_EQ(disassembly(program), "push_x push_y push_const 1 add mul push_w div");
  std::vector<bool> varies;
  std::vector<int> begins;
  for (int i = 0; i < program.length; ++i) {
    varies.push_back(program.code[i].depends_on_x);
    begins.push_back(program.code[i].subtree_begin);
  }
  EXPECT_EQ(varies, (std::vector<bool>{true, false, false, false, true, false, true}));
  EXPECT_EQ(begins, (std::vector<int>{0, 1, 2, 1, 0, 5, 0}));
}

// The result is the full length, 35, even when the buffer is smaller; 8 bytes hold seven
// characters and the terminator. The disassembly helper above relies on this to measure before it
// writes.
TEST(ProgramTest, DisassemblyIsTruncatedLikeSnprintf) {
  Program program;
  ASSERT_TRUE(compile_expression("x<w/2", program));
  char small[8];
  EXPECT_EQ(disassemble(program, small, sizeof small), 35);
  EXPECT_STREQ(small, "push_x ");
}

}  // namespace
}  // namespace rulepaint
