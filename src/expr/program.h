// The compiled form of a normal-form text: parsed once by the same
// operator-precedence method as the reference evaluator, into either a fault
// or a short postfix program that runs without scanning text.
#pragma once

#include <cstddef>
#include <cstdint>

#include "expr/operators.h"
#include "rulepaint.h"

namespace rulepaint {

// Every instruction once: name, stack effect, operator code (0 for a push).
// A binary instruction pops the right operand, then the left, and pushes the
// operator applied to them.
#define RULEPAINT_INSTRUCTIONS(X)                                        \
  X(push_const, +1, 0)                /* push the instruction's value */ \
  X(push_x, +1, 0)                    /* push the pixel's column */      \
  X(push_y, +1, 0)                    /* push the pixel's row */         \
  X(push_w, +1, 0)                    /* push the image width */         \
  X(push_h, +1, 0)                    /* push the image height */        \
  X(add, -1, kPlus)                   /* left + right, wrapped */        \
  X(sub, -1, kMinus)                  /* left - right, wrapped */        \
  X(mul, -1, kTimes)                  /* low 32 bits of the product */   \
  X(div, -1, kDivide)                 /* truncating; by 0 gives 0 */     \
  X(less, -1, kLess)                  /* 1 or 0 */                       \
  X(less_equal, -1, kLessEqual)       /* 1 or 0 */                       \
  X(greater, -1, kGreater)            /* 1 or 0 */                       \
  X(greater_equal, -1, kGreaterEqual) /* 1 or 0 */                       \
  X(equal, -1, kEqual)                /* 1 or 0 */                       \
  X(logical_and, -1, kAnd)            /* both non-zero: 1, else 0 */     \
  X(logical_or, -1, kOr)              /* either non-zero: 1, else 0 */   \
  X(rem, -1, kRemainder)              /* sign of left; by 0 or -1 gives 0 */

enum class OpCode : uint8_t {
#define RULEPAINT_OPCODE(name, effect, code) name,
  RULEPAINT_INSTRUCTIONS(RULEPAINT_OPCODE)
#undef RULEPAINT_OPCODE
};

inline constexpr const char* kInstructionNames[] = {
#define RULEPAINT_NAME(name, effect, code) #name,
    RULEPAINT_INSTRUCTIONS(RULEPAINT_NAME)
#undef RULEPAINT_NAME
};
inline constexpr int kStackEffects[] = {
#define RULEPAINT_EFFECT(name, effect, code) effect,
    RULEPAINT_INSTRUCTIONS(RULEPAINT_EFFECT)
#undef RULEPAINT_EFFECT
};
inline constexpr int kInstructionOperators[] = {
#define RULEPAINT_OPERATOR(name, effect, code) code,
    RULEPAINT_INSTRUCTIONS(RULEPAINT_OPERATOR)
#undef RULEPAINT_OPERATOR
};

inline constexpr const char* instruction_name(OpCode op) {
  return kInstructionNames[static_cast<int>(op)];
}
inline constexpr int stack_effect(OpCode op) {
  return kStackEffects[static_cast<int>(op)];
}
// Operator code (1..15) of a binary instruction; 0 for a push.
inline constexpr int instruction_operator(OpCode op) {
  return kInstructionOperators[static_cast<int>(op)];
}

struct Instruction {
  OpCode op;
  bool depends_on_x;      // its value can vary along a row; false: uniform per row
  uint8_t subtree_begin;  // first instruction of the sub-expression this one completes
  int32_t value;          // push_const only
};

// A tree with k binary nodes has k + 1 leaves, and every binary node comes
// from one operator character, so a text of n characters needs at most
// 2n + 1 instructions and n + 1 stack slots.
inline constexpr int kMaxInstructions = 2 * kMaxExpressionLength + 1;
inline constexpr int kMaxProgramDepth = kMaxExpressionLength + 1;

// Immutable once compiled. A sound program leaves exactly one value.
struct Program {
  const char* fault = nullptr;  // the message every evaluation ends with; nullptr: sound
  int32_t length = 0;           // instructions in `code`; 0 when faulty
  int32_t max_depth = 0;        // stack slots an evaluation needs
  Instruction code[kMaxInstructions];
};

// Compiles `text` (at most 98 characters read) into `out`, folding what is
// constant. Returns false when every evaluation of the text faults; out.fault
// then holds the message.
bool compile_expression(const char* text, Program& out);

// Value of a sound program for `variables`; a faulty one ends the run with
// status 1 and its message, as the reference evaluator would.
int32_t run_program(const Program& program, const ExpressionVariables& variables);

// Writes the program as text (instruction names separated by blanks, a
// constant after push_const; a faulty program as "fault: " and its message)
// into `buffer` of `size` bytes, truncated and NUL-terminated like snprintf.
// Returns the length the whole text needs.
int disassemble(const Program& program, char* buffer, std::size_t size);

}  // namespace rulepaint
