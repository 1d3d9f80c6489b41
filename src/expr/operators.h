// The operator alphabet, the variable set, their classification, the
// precedence relations and the meaning of each operator: one table.
#pragma once

#include <array>
#include <cstdint>

namespace rulepaint {

// The kind of a binary operator, as the editors colour it.
enum OperatorClass : int { kArithmetic, kComparison, kLogical };
// Whether a binary operator may follow one of its own level without brackets:
// `1-2-3` is (1-2)-3, while `1<2<3` is a comparison error.
enum Chaining : int { kLeftToRight, kNoChain };

// Every character of the operator alphabet once, in code order (a code is the
// character's 1-based position). The language is stated here and nowhere
// else: the alphabet, the codes, the precedence relations, the normal form's
// two-character spellings, the compiled instructions, constant folding, the
// row loops and the editors' vocabulary (vocabulary.json, generated) all come
// from these rows. A new operator is one BINARY row; its meaning is the last
// column.
//
// BINARY(pass, instruction, code, character, value for operands l and r,
//        two-character spelling folded into the character ("" for none),
//        class, precedence level (higher binds tighter), chaining, meaning in words)
// MARK(pass, code, character): the brackets and the end marker, which the parser
// handles itself. `pass` goes to the row macros untouched.
#define RULEPAINT_OPERATOR_TABLE(BINARY, MARK, pass)                                                         \
  BINARY(pass, add, kPlus, '+', wrap_add(l, r), "", kArithmetic, 4, kLeftToRight, "add")                      \
  BINARY(pass, sub, kMinus, '-', wrap_sub(l, r), "", kArithmetic, 4, kLeftToRight, "subtract")                \
  BINARY(pass, mul, kTimes, '*', wrap_mul(l, r), "", kArithmetic, 5, kLeftToRight, "multiply")                \
  BINARY(pass, div, kDivide, '/', safe_div(l, r), "", kArithmetic, 5, kLeftToRight, "divide")                 \
  MARK(pass, kOpenBracket, '(')                                                                               \
  MARK(pass, kCloseBracket, ')')                                                                              \
  MARK(pass, kEndMarker, '#')                                                                                 \
  BINARY(pass, less, kLess, '<', static_cast<int32_t>(l < r), "", kComparison, 3, kNoChain, "less")           \
  BINARY(pass, less_equal, kLessEqual, '@', static_cast<int32_t>(l <= r), "<=", kComparison, 3, kNoChain,     \
         "less or equal")                                                                                  \
  BINARY(pass, greater, kGreater, '>', static_cast<int32_t>(l > r), "", kComparison, 3, kNoChain, "greater")  \
  BINARY(pass, greater_equal, kGreaterEqual, '$', static_cast<int32_t>(l >= r), ">=", kComparison, 3,         \
         kNoChain, "greater or equal")                                                                     \
  BINARY(pass, equal, kEqual, '=', static_cast<int32_t>(l == r), "==", kComparison, 3, kNoChain, "equal")     \
  BINARY(pass, logical_and, kAnd, '&', static_cast<int32_t>((l != 0) & (r != 0)), "&&", kLogical, 2,          \
         kLeftToRight, "and")                                                                              \
  BINARY(pass, logical_or, kOr, '|', static_cast<int32_t>((l | r) != 0), "||", kLogical, 1, kLeftToRight,     \
         "or")                                                                                             \
  BINARY(pass, rem, kRemainder, '%', safe_rem(l, r), "", kArithmetic, 5, kLeftToRight, "remainder")

#define RULEPAINT_OPERATOR_SKIP(...)
#define RULEPAINT_OPERATOR_CODE_BINARY(pass, name, code, ...) code,
#define RULEPAINT_OPERATOR_CODE_MARK(pass, code, character) code,
#define RULEPAINT_OPERATOR_CHARACTER_BINARY(pass, name, code, character, ...) character,
#define RULEPAINT_OPERATOR_CHARACTER_MARK(pass, code, character) character,

// The operator characters; a character's code is its 1-based position.
inline constexpr char kOperatorAlphabet[] = {
    RULEPAINT_OPERATOR_TABLE(RULEPAINT_OPERATOR_CHARACTER_BINARY, RULEPAINT_OPERATOR_CHARACTER_MARK, _) '\0'};
inline constexpr int kOperatorCount = static_cast<int>(sizeof kOperatorAlphabet) - 1;
// The four variable letters, positions 1 to 4: two of position, two of size.
inline constexpr char kVariableSet[] = "xywh";
inline constexpr int kPositionVariables = 2;

// 0 is no operator; the rows' codes follow from 1 in the table's order.
enum OperatorCode : int {
  kNoOperator = 0,
  RULEPAINT_OPERATOR_TABLE(RULEPAINT_OPERATOR_CODE_BINARY, RULEPAINT_OPERATOR_CODE_MARK, _)
};
// What the table says of one character; kOperatorRows[code] describes code,
// row 0 no operator.
struct OperatorRow {
  char character = '\0';
  bool binary = false;
  const char* fold = "";  // the two-character spelling that normalises to it
  OperatorClass kind = kArithmetic;
  int level = 0;
  Chaining chaining = kLeftToRight;
  const char* meaning = "";
  const char* instruction = "";
};
#define RULEPAINT_OPERATOR_ROW_BINARY(pass, name, code, character, value, fold, kind, level, chaining, meaning) \
  OperatorRow{character, true, fold, kind, level, chaining, meaning, #name},
#define RULEPAINT_OPERATOR_ROW_MARK(pass, code, character) OperatorRow{character},
inline constexpr OperatorRow kOperatorRows[] = {
    OperatorRow{},
    RULEPAINT_OPERATOR_TABLE(RULEPAINT_OPERATOR_ROW_BINARY, RULEPAINT_OPERATOR_ROW_MARK, _)};
#undef RULEPAINT_OPERATOR_ROW_BINARY
#undef RULEPAINT_OPERATOR_ROW_MARK

// The code that the two-character spelling `a` `b` normalises to, or 0 when
// the two make no such spelling.
constexpr int folded_code(char a, char b) {
  for (int code = 1; code <= kOperatorCount; ++code) {
    const char* fold = kOperatorRows[code].fold;
    if (fold[0] != '\0' && fold[0] == a && fold[1] == b) return code;
  }
  return 0;
}

// The binary operators alone, as X(instruction, code, character, value): the
// compiled instructions, their names, the reference's reduce step, constant
// folding and the row loops expand this.
#define RULEPAINT_OPERATOR_AS_BINARY(X, name, code, character, value, ...) X(name, code, character, value)
#define RULEPAINT_BINARY_OPERATORS(X) \
  RULEPAINT_OPERATOR_TABLE(RULEPAINT_OPERATOR_AS_BINARY, RULEPAINT_OPERATOR_SKIP, X)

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

// The relation of an operator on top of the stack to an incoming one (codes
// 1 to kOperatorCount): brackets and the end marker as an operator-precedence
// parser has them, binary operators by their levels and chaining.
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
