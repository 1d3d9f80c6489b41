/*
 * Runs normalize_expression over a table of texts and checks its verdict and, for accepted texts,
 * the rewritten result. The function works in place, so the test body hands it a writable copy of
 * the row's text and then compares that copy with the expected form. Rows come from the
 * instantiation at the end, and PrintTo shows a failing row in escaped form.
 */
#include "rules/normalize.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "support/escaped.h"

namespace rulepaint {
namespace {

struct NormalizeCase {
  const char* text;
  bool accepted;
  const char* normal_form;  // when accepted
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// NormalizeCase.
void PrintTo(const NormalizeCase& c, std::ostream* out) {
  *out << testing::escaped(c.text);
  if (c.accepted) {
    *out << " -> " << testing::escaped(c.normal_form);
  } else {
    *out << " rejected";
  }
}

class NormalizeTest : public ::testing::TestWithParam<NormalizeCase> {};

TEST_P(NormalizeTest, ChecksAndFolds) {
  const NormalizeCase& c = GetParam();
  char buffer[128];
  // snprintf cuts without an error, so a row's text has to stay within 127 characters to be tested
  // whole.
  std::snprintf(buffer, sizeof buffer, "%s", c.text);
  // A wrong verdict ends the test here, before the buffer is compared. What a rejected text leaves
  // in the buffer is not checked.
  ASSERT_EQ(normalize_expression(buffer), c.accepted ? 1 : 0) << "text: " << c.text;
  if (c.accepted) {
    EXPECT_STREQ(buffer, c.normal_form) << "text: " << c.text;
  }
}

// Blanks are dropped, but only characters adjacent in the source text form a pair: "x <= w" gives
// "x@w", while "x < = 1" gives "x<=1" with both characters kept.
INSTANTIATE_TEST_SUITE_P(
    Cases, NormalizeTest,
    ::testing::Values(NormalizeCase{"x <= w", true, "x@w"},
                      NormalizeCase{"x>=1 && y<2 || h==3", true, "x$1&y<2|h=3"},
                      NormalizeCase{"x@y", true, "x@y"}, NormalizeCase{"x$y", true, "x$y"},
                      NormalizeCase{"x&y", true, "x&y"}, NormalizeCase{"x|y", true, "x|y"},
                      NormalizeCase{"(x + 1) * 2 % 3", true, "(x+1)*2%3"},
                      NormalizeCase{"1 2", true, "12"}, NormalizeCase{"x x", true, "xx"},
                      NormalizeCase{"x < = 1", true, "x<=1"},
                      // Pairs are folded scanning from the left, each taking both characters.
                      NormalizeCase{"<==", true, "@="}, NormalizeCase{"===", true, "=="},
                      NormalizeCase{"&&&", true, "&&"}, NormalizeCase{"<<=", true, "<@"},
                      NormalizeCase{"||||", true, "||"}, NormalizeCase{">=>=", true, "$$"},
                      NormalizeCase{"", true, ""}, NormalizeCase{" \t \n", true, ""},
                      NormalizeCase{"+)x(", true, "+)x("}, NormalizeCase{"#", true, "#"},
                      NormalizeCase{"w*h-y/x", true, "w*h-y/x"}, NormalizeCase{"X", false, ""},
                      NormalizeCase{"a", false, ""}, NormalizeCase{"x!=y", false, ""},
                      NormalizeCase{"1,2", false, ""}, NormalizeCase{"x:y", false, ""},
                      NormalizeCase{"1.5", false, ""}, NormalizeCase{"1\r", false, ""},
                      NormalizeCase{"\v", false, ""}, NormalizeCase{"\f", false, ""},
                      NormalizeCase{"x\x80", false, ""}, NormalizeCase{"1 \xff", false, ""}));

}  // namespace
}  // namespace rulepaint
