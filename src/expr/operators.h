// The operator alphabet, the variable set, their classification, the
// precedence table and the meaning of each operator.
#pragma once

#include <array>
#include <cstdint>

namespace rulepaint {

// The fifteen operator characters; a character's code is its 1-based position.
inline constexpr char kOperatorAlphabet[] = "+-*/()#<@>$=&|%";
// The four variable letters, positions 1 to 4.
inline constexpr char kVariableSet[] = "xywh";

enum OperatorCode : int {
  kPlus = 1, kMinus, kTimes, kDivide, kOpenBracket, kCloseBracket, kEndMarker,
  kLess, kLessEqual, kGreater, kGreaterEqual, kEqual, kAnd, kOr, kRemainder,
};

// 1-based position of each byte in a NUL-terminated table, 0 where absent (NUL
// itself is never a member): compiling a text asks this of every character, so
// it is one load rather than a search of the table.
using ByteIndex = std::array<uint8_t, 256>;
constexpr ByteIndex byte_index(const char* table) {
  ByteIndex index{};
  for (int i = 0; table[i] != '\0'; ++i) {
    index[static_cast<unsigned char>(table[i])] = static_cast<uint8_t>(i + 1);
  }
  return index;
}
inline constexpr ByteIndex kOperatorIndex = byte_index(kOperatorAlphabet);
inline constexpr ByteIndex kVariableIndex = byte_index(kVariableSet);
// The operator code of byte `c` (0 to 255), or 0.
constexpr int operator_code(int c) { return kOperatorIndex[static_cast<unsigned char>(c)]; }
// The 1-based variable of byte `c` (0 to 255), or 0.
constexpr int variable_index(int c) { return kVariableIndex[static_cast<unsigned char>(c)]; }
static_assert(operator_code('+') == kPlus && operator_code('%') == kRemainder &&
              operator_code('\0') == 0 && operator_code('x') == 0 && operator_code(0xff) == 0);
static_assert(variable_index('x') == 1 && variable_index('h') == 4 && variable_index('\0') == 0 &&
              variable_index('+') == 0);

// Relations of the precedence table.
enum Relation : int {
  kShift = -1,
  kMatch = 0,
  kReduce = 1,
  kBracketError = -2,
  kComparisonError = -3,
};

// Cell of the 15 x 15 table: row = code on top of the operator stack,
// column = incoming code, both 1..15.
Relation precedence(int top_code, int incoming_code);

// Messages of the two syntax faults and of a character that is no token.
inline constexpr char kBracketMessage[] = "bracket ')' mismatched.\n";
inline constexpr char kComparisonMessage[] = "comparison symbol error.\n";
inline constexpr char kUnknownVariableMessage[] = "unknown variable\n";

// 32-bit two's-complement arithmetic without undefined behaviour.
constexpr int32_t wrap_add(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
constexpr int32_t wrap_sub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
constexpr int32_t wrap_mul(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
// Truncating division; x / 0 is 0 and INT_MIN / -1 wraps to INT_MIN.
constexpr int32_t safe_div(int32_t a, int32_t b) {
  if (b == 0) return 0;
  if (b == -1) return wrap_sub(0, a);
  return a / b;
}
// Remainder with the sign of `a`; x % 0 and x % -1 are 0.
constexpr int32_t safe_rem(int32_t a, int32_t b) {
  if (b == 0 || b == -1) return 0;
  return a % b;
}

// Every binary operator once: its instruction's name, its code, its character
// and its value for the left operand l and the right operand r. The compiled
// instructions, their names, the reference's reduce step, constant folding and
// the row loops all come from this list; a new operator is one entry here (and
// its row and column in the precedence table).
#define RULEPAINT_BINARY_OPERATORS(X)                                                  \
  X(add, kPlus, '+', wrap_add(l, r))                              /* wrapped */        \
  X(sub, kMinus, '-', wrap_sub(l, r))                             /* wrapped */        \
  X(mul, kTimes, '*', wrap_mul(l, r))                             /* low 32 bits */    \
  X(div, kDivide, '/', safe_div(l, r))                            /* see safe_div */   \
  X(less, kLess, '<', static_cast<int32_t>(l < r))                /* 1 or 0 */         \
  X(less_equal, kLessEqual, '@', static_cast<int32_t>(l <= r))    /* 1 or 0 */         \
  X(greater, kGreater, '>', static_cast<int32_t>(l > r))          /* 1 or 0 */         \
  X(greater_equal, kGreaterEqual, '$', static_cast<int32_t>(l >= r)) /* 1 or 0 */      \
  X(equal, kEqual, '=', static_cast<int32_t>(l == r))             /* 1 or 0 */         \
  X(logical_and, kAnd, '&', static_cast<int32_t>((l != 0) & (r != 0))) /* both set */  \
  X(logical_or, kOr, '|', static_cast<int32_t>((l | r) != 0))     /* either set */     \
  X(rem, kRemainder, '%', safe_rem(l, r))                         /* see safe_rem */

// One type per binary operator, named like its instruction, whose `apply` is
// its meaning: loops take it as a template argument and inline it.
namespace meaning {
#define RULEPAINT_MEANING(name, code, character, value)                        \
  struct name {                                                               \
    static constexpr int kCode = code;                                        \
    static constexpr int32_t apply(int32_t l, int32_t r) { return value; }    \
  };                                                                          \
  static_assert(kOperatorAlphabet[code - 1] == character, "code of " #name);
RULEPAINT_BINARY_OPERATORS(RULEPAINT_MEANING)
#undef RULEPAINT_MEANING
}  // namespace meaning

// Result of applying operator `code` to two operands; -2 for codes that are
// no binary operator (the precedence table never reduces those).
int32_t apply_operator(int32_t left, int code, int32_t right);

}  // namespace rulepaint
