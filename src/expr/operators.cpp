#include "expr/operators.h"

namespace rulepaint {
namespace {

constexpr int S = kShift, M = kMatch, R = kReduce, B = kBracketError, C = kComparisonError;

// Rows: the code on top of the operator stack; columns: the incoming code.
constexpr int precedence_table[15][15] = {
    //          +  -  *  /  (  )  #  <  @  >  $  =  &  |  %
    /* +  1 */ {R, R, S, S, S, R, R, R, R, R, R, R, R, R, S},
    /* -  2 */ {R, R, S, S, S, R, R, R, R, R, R, R, R, R, S},
    /* *  3 */ {R, R, R, R, S, R, R, R, R, R, R, R, R, R, R},
    /* /  4 */ {R, R, R, R, S, R, R, R, R, R, R, R, R, R, R},
    /* (  5 */ {S, S, S, S, S, M, B, S, S, S, S, S, S, S, S},
    /* )  6 */ {R, R, R, R, B, R, R, R, R, R, R, R, R, R, R},
    /* #  7 */ {S, S, S, S, S, B, M, S, S, S, S, S, S, S, S},
    /* <  8 */ {S, S, S, S, S, R, R, C, C, C, C, C, R, R, S},
    /* @  9 */ {S, S, S, S, S, R, R, C, C, C, C, C, R, R, S},
    /* > 10 */ {S, S, S, S, S, R, R, C, C, C, C, C, R, R, S},
    /* $ 11 */ {S, S, S, S, S, R, R, C, C, C, C, C, R, R, S},
    /* = 12 */ {S, S, S, S, S, R, R, C, C, C, C, C, R, R, S},
    /* & 13 */ {S, S, S, S, S, R, R, S, S, S, S, S, R, R, S},
    /* | 14 */ {S, S, S, S, S, R, R, S, S, S, S, S, S, R, S},
    /* % 15 */ {R, R, R, R, S, R, R, R, R, R, R, R, R, R, R},
};

}  // namespace

int table_index(const char* table, int c) {
  for (int i = 0; table[i] != '\0'; ++i) {
    if (static_cast<unsigned char>(table[i]) == c) return i + 1;
  }
  return 0;
}

int precedence(int top_code, int incoming_code) {
  return precedence_table[top_code - 1][incoming_code - 1];
}

int32_t apply_operator(int32_t left, int code, int32_t right) {
  switch (code) {
    case kPlus: return wrap_add(left, right);
    case kMinus: return wrap_sub(left, right);
    case kTimes: return wrap_mul(left, right);
    case kDivide: return safe_div(left, right);
    case kLess: return left < right ? 1 : 0;
    case kLessEqual: return left <= right ? 1 : 0;
    case kGreater: return left > right ? 1 : 0;
    case kGreaterEqual: return left >= right ? 1 : 0;
    case kEqual: return left == right ? 1 : 0;
    case kAnd: return (left != 0 && right != 0) ? 1 : 0;
    case kOr: return (left != 0 || right != 0) ? 1 : 0;
    case kRemainder: return safe_rem(left, right);
    default: return -2;
  }
}

}  // namespace rulepaint
