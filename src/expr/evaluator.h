// The reference evaluator: one normal-form text to one int, re-scanning the
// text on every call with an operator-precedence method over two fixed stacks.
#pragma once

#include <cstdint>

#include "expr/program.h"

namespace rulepaint {

// A stack of ints with fixed capacity; it never tests its bounds (the text
// length limit keeps both of the evaluator's stacks within capacity).
class IntStack {
 public:
  int top_index = -1;  // index of the top entry; -1: empty
  int32_t items[100];

  // Requires a non-empty stack.
  int32_t pop() { return items[top_index--]; }
  // Requires fewer than 100 entries.
  void push(int32_t value) { items[++top_index] = value; }
  void clear() { top_index = -1; }
  // Requires a non-empty stack.
  int32_t top() const { return items[top_index]; }
};

// Size of the evaluator's text buffer: the text, the end marker and the NUL.
inline constexpr int kTextBufferBytes = 100;

// Copies at most 98 characters of `text` into `buffer`, then the end marker
// `#` and the NUL.
void copy_with_end_marker(const char* text, char (&buffer)[kTextBufferBytes]);

// Next token character at or after `position` (advanced past it): a digit, an
// operator character or a variable letter; 0 at the terminating NUL, where
// `position` stays.
int next_token(const char* text, int& position);

// Value of the normal-form `text` (at most 98 characters are read) for the
// current expression_variables, or the message of the bracket, comparison or
// character fault that stops it. Missing operands count as 0.
ProgramValue evaluate_expression(const char* text);

}  // namespace rulepaint
