#include "expr/operators.h"

#include <iterator>

namespace rulepaint {
namespace {

// A cell has no default: a row with a cell too few does not compile, where a
// plain array would fill it with 0, a relation of its own.
struct Cell {
  constexpr Cell(Relation r) : relation(r) {}  // implicit: rows read as relations
  Relation relation;
};

constexpr Relation S = kShift, M = kMatch, R = kReduce, B = kBracketError, C = kComparisonError;
constexpr int kAlphabetSize = static_cast<int>(std::size(kOperatorAlphabet)) - 1;

// Rows: the code on top of the operator stack; columns: the incoming code.
constexpr Cell precedence_table[][kAlphabetSize] = {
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
static_assert(std::size(precedence_table) == kAlphabetSize, "a row for every operator character");
static_assert(kRemainder == kAlphabetSize, "a code for every operator character");

}  // namespace

Relation precedence(int top_code, int incoming_code) {
  return precedence_table[top_code - 1][incoming_code - 1].relation;
}

int32_t apply_operator(int32_t left, int code, int32_t right) {
  switch (static_cast<OperatorCode>(code)) {
#define RULEPAINT_APPLY(name, operator_code, character, value) \
  case operator_code: return meaning::name::apply(left, right);
    RULEPAINT_BINARY_OPERATORS(RULEPAINT_APPLY)
#undef RULEPAINT_APPLY
    case kOpenBracket:
    case kCloseBracket:
    case kEndMarker: return -2;
  }
  return -2;  // no character of the alphabet
}

}  // namespace rulepaint
