// The precedence relations the table's levels give, pinned cell by cell to the
// parser's table as it was written out by hand before it was derived.
#include "expr/operators.h"

#include <gtest/gtest.h>

#include <cstring>

namespace rulepaint {
namespace {

TEST(Operators, RelationsAreTheWrittenTable) {
  constexpr char kColumns[] = "+-*/()#<@>$=&|%";
  // Rows: the character on top of the operator stack; columns: the incoming one.
  // S shift, M match, R reduce, B bracket error, C comparison error.
  const char* const kTable[] = {
      //  +-*/()#<@>$=&|%
      /* + */ "RRSSSRRRRRRRRRS",
      /* - */ "RRSSSRRRRRRRRRS",
      /* * */ "RRRRSRRRRRRRRRR",
      /* / */ "RRRRSRRRRRRRRRR",
      /* ( */ "SSSSSMBSSSSSSSS",
      /* ) */ "RRRRBRRRRRRRRRR",
      /* # */ "SSSSSBMSSSSSSSS",
      /* < */ "SSSSSRRCCCCCRRS",
      /* @ */ "SSSSSRRCCCCCRRS",
      /* > */ "SSSSSRRCCCCCRRS",
      /* $ */ "SSSSSRRCCCCCRRS",
      /* = */ "SSSSSRRCCCCCRRS",
      /* & */ "SSSSSRRSSSSSRRS",
      /* | */ "SSSSSRRSSSSSSRS",
      /* % */ "RRRRSRRRRRRRRRR",
  };
  auto letter = [](Relation r) {
    switch (r) {
      case kShift: return 'S';
      case kMatch: return 'M';
      case kReduce: return 'R';
      case kBracketError: return 'B';
      case kComparisonError: return 'C';
    }
    return '?';
  };
  for (int row = 0; row < 15; ++row) {
    for (int column = 0; column < 15; ++column) {
      const int top = operator_code(kColumns[row]);
      const int incoming = operator_code(kColumns[column]);
      ASSERT_NE(top, 0);
      ASSERT_NE(incoming, 0);
      EXPECT_EQ(letter(precedence(top, incoming)), kTable[row][column])
          << kColumns[row] << " on top, " << kColumns[column] << " incoming";
    }
  }
  // The codes are the characters' places in the alphabet as written.
  EXPECT_EQ(std::strncmp(kOperatorAlphabet, kColumns, 15), 0);
}

}  // namespace
}  // namespace rulepaint
