// The compiled form of a normal-form text: parsed once by the same
// operator-precedence method as the reference evaluator, into either a fault
// or a short postfix program that runs without scanning text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "expr/code_arena.h"
#include "expr/operators.h"
#include "rulepaint.h"

namespace rulepaint {

// The pushes; every binary operator of RULEPAINT_BINARY_OPERATORS is one more
// instruction, which pops the right operand, then the left, and pushes the
// operator applied to them.
#define RULEPAINT_PUSHES(X)                         \
  X(push_const) /* push the instruction's value */  \
  X(push_x)     /* push the pixel's column */       \
  X(push_y)     /* push the pixel's row */          \
  X(push_w)     /* push the image width */          \
  X(push_h)     /* push the image height */

enum class OpCode : uint8_t {
#define RULEPAINT_PUSH_CODE(name) name,
#define RULEPAINT_BINARY_CODE(name, code, character, value) name,
  RULEPAINT_PUSHES(RULEPAINT_PUSH_CODE) RULEPAINT_BINARY_OPERATORS(RULEPAINT_BINARY_CODE)
#undef RULEPAINT_PUSH_CODE
#undef RULEPAINT_BINARY_CODE
};

inline constexpr const char* kInstructionNames[] = {
#define RULEPAINT_PUSH_NAME(name) #name,
#define RULEPAINT_BINARY_NAME(name, code, character, value) #name,
    RULEPAINT_PUSHES(RULEPAINT_PUSH_NAME) RULEPAINT_BINARY_OPERATORS(RULEPAINT_BINARY_NAME)
#undef RULEPAINT_PUSH_NAME
#undef RULEPAINT_BINARY_NAME
};
// Operator code (1..15) of each instruction; 0 for a push.
inline constexpr int kInstructionOperators[] = {
#define RULEPAINT_PUSH_OPERATOR(name) 0,
#define RULEPAINT_BINARY_OPERATOR(name, code, character, value) code,
    RULEPAINT_PUSHES(RULEPAINT_PUSH_OPERATOR) RULEPAINT_BINARY_OPERATORS(RULEPAINT_BINARY_OPERATOR)
#undef RULEPAINT_PUSH_OPERATOR
#undef RULEPAINT_BINARY_OPERATOR
};

inline constexpr const char* instruction_name(OpCode op) {
  return kInstructionNames[static_cast<int>(op)];
}
// Operator code (1..15) of a binary instruction; 0 for a push.
inline constexpr int instruction_operator(OpCode op) {
  return kInstructionOperators[static_cast<int>(op)];
}
// +1 for a push, -1 for a binary instruction.
inline constexpr int stack_effect(OpCode op) { return instruction_operator(op) == 0 ? 1 : -1; }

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

// Immutable once compiled. A sound program leaves exactly one value. Its code
// is sized to the text: a run's rules hold dozens of programs, and room for
// the longest text in each put every one on a page of its own to touch.
struct Program {
  const char* fault = nullptr;    // the message every evaluation ends with; nullptr: sound
  int32_t length = 0;             // instructions in `code`; 0 when faulty
  int32_t max_depth = 0;          // stack slots an evaluation needs
  CodeVector<Instruction> code;   // `length` instructions
};

// Compiles `text` (at most 98 characters read) into `out`, folding what is
// constant. Returns false when every evaluation of the text faults; out.fault
// then holds the message.
bool compile_expression(const char* text, Program& out);

// How the compiler parses `text` (normal form, at most 98 characters read),
// printed before anything is folded: every binary step in brackets, each
// missing operand as the 0 it stands for, numbers as written, <= and >= in
// their two characters. It has the text's value at every pixel; empty when
// the text faults.
std::string parsed_reading(const char* text);

// What one evaluation gave: a value, or the fault every evaluation of the
// program meets.
struct ProgramValue {
  int32_t value = 0;
  const char* fault = nullptr;
};

// Turns the program into that of the text with x and y, w and h trading
// places: its value at (x, y) of a w x h picture is the original's at (y, x)
// of an h x w one. Column painting runs it along a column as along a row.
void swap_axes(Program& program);

// The program's value for `variables`, or its fault.
ProgramValue run_program(const Program& program, const ExpressionVariables& variables);

// Writes the program as text (instruction names separated by blanks, a
// constant after push_const; a faulty program as "fault: " and its message)
// into `buffer` of `size` bytes, truncated and NUL-terminated like snprintf.
// Returns the length the whole text needs.
int disassemble(const Program& program, char* buffer, std::size_t size);

}  // namespace rulepaint
