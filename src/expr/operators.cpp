#include "expr/operators.h"

namespace rulepaint {
namespace {

using Relations = std::array<std::array<Relation, kOperatorCount + 1>, kOperatorCount + 1>;

// An operator-precedence parser's relations. Brackets: '(' shifts everything
// and matches ')'; ')' reduces everything and may not meet '('; the end
// marker frames the text and may not meet a lone ')'. Two binary operators:
// the tighter level wins, and equal levels reduce left to right or, for
// operators that do not chain, are a comparison error.
constexpr Relation relation(int top, int incoming) {
  const OperatorRow& t = kOperatorRows[top];
  const OperatorRow& in = kOperatorRows[incoming];
  if (top == kOpenBracket) {
    return incoming == kCloseBracket ? kMatch : incoming == kEndMarker ? kBracketError : kShift;
  }
  if (top == kCloseBracket) return incoming == kOpenBracket ? kBracketError : kReduce;
  if (top == kEndMarker) {
    return incoming == kEndMarker ? kMatch : incoming == kCloseBracket ? kBracketError : kShift;
  }
  if (incoming == kOpenBracket) return kShift;
  if (!in.binary) return kReduce;  // ')' and the end marker close what is open
  if (in.level != t.level) return in.level > t.level ? kShift : kReduce;
  return t.chaining == kNoChain ? kComparisonError : kReduce;
}

constexpr Relations make_relations() {
  Relations cells{};
  for (int top = 1; top <= kOperatorCount; ++top) {
    for (int incoming = 1; incoming <= kOperatorCount; ++incoming) cells[top][incoming] = relation(top, incoming);
  }
  return cells;
}

constexpr Relations kRelations = make_relations();

}  // namespace

Relation precedence(int top_code, int incoming_code) {
  return kRelations[top_code][incoming_code];
}

int32_t apply_operator(int32_t left, int code, int32_t right) {
  switch (static_cast<OperatorCode>(code)) {
#define RULEPAINT_APPLY(name, operator_code, character, value) \
  case operator_code: return meaning::name::apply(left, right);
    RULEPAINT_BINARY_OPERATORS(RULEPAINT_APPLY)
#undef RULEPAINT_APPLY
    default: return -2;  // a bracket, the end marker, or no character of the alphabet
  }
}

}  // namespace rulepaint
