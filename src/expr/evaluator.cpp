/*
 * Evaluates infix text straight to an integer, with no tree or compiled form between. The text is
 * copied into a fixed buffer closed by `#` and scanned token by token: values go on one stack,
 * while the precedence relation between the top operator and the incoming one decides whether to
 * shift, close a bracket or apply. Variables are read from the shared expression_variables when
 * their letter is met.
 */
#include "expr/evaluator.h"

#include "expr/operators.h"
#include "rulepaint.h"

namespace rulepaint {
namespace {

bool is_digit(int c) { return c >= '0' && c <= '9'; }

// A missing operand counts as 0; the stack stays empty.
int32_t pop_operand(IntStack& operands) {
  return operands.top_index >= 0 ? operands.pop() : 0;
}

// `position` is 1 to 4, the letter's place in kVariableSet.
int32_t variable_value(int position) {
  const int32_t values[] = {expression_variables.x, expression_variables.y,
                            expression_variables.w, expression_variables.h};
  return values[position - 1];
}

}  // namespace

// The longest text puts `#` at index 98 and the NUL at 99, the last byte.
static_assert(kTextBufferBytes == kMaxExpressionLength + 2);

void copy_with_end_marker(const char* text, char (&buffer)[kTextBufferBytes]) {
  int length = 0;
  while (length < kMaxExpressionLength && text[length] != '\0') {
    buffer[length] = text[length];
    ++length;
  }
  buffer[length] = '#';
  buffer[length + 1] = '\0';
}

int next_token(const char* text, int& position) {
  for (;;) {
    const int c = static_cast<unsigned char>(text[position]);
    if (is_digit(c) || operator_code(c) != 0 ||
        variable_index(c) != 0) {
      ++position;
      return c;
    }
    if (c == '\0') return 0;
    ++position;
  }
}

ProgramValue evaluate_expression(const char* text) {
  char buffer[kTextBufferBytes];
  copy_with_end_marker(text, buffer);
  int position = 0;

  IntStack operators;
  IntStack operands;
  operators.clear();
  // The marker stays at the bottom throughout, so top() always has an entry to read.
  operators.push(kEndMarker);
  operands.clear();

  int token = next_token(buffer, position);
  for (;;) {
    if (token == '#' && operators.top() == kEndMarker) {
      // Values beneath the top are ignored: `1 2` gives 2, and an empty text gives 0.
      return ProgramValue{operands.top_index >= 0 ? operands.top() : 0, nullptr};
    }
    if (const int code = operator_code(token); code != 0) {
      switch (precedence(operators.top(), code)) {
        case kShift:
          operators.push(code);
          break;
        case kMatch:
          operators.pop();
          break;
        case kReduce: {
          const int applied = operators.pop();
          // The right operand was pushed last. For `-5` this pops 5, then 0 for the missing left,
          // giving -5.
          const int32_t right = pop_operand(operands);
          const int32_t left = pop_operand(operands);
          operands.push(apply_operator(left, applied, right));
          continue;  // the same token meets the new top
        }
        case kBracketError:
          return ProgramValue{0, kBracketMessage};
        case kComparisonError:
          return ProgramValue{0, kComparisonMessage};
      }
    } else if (const int variable = variable_index(token); variable != 0) {
      operands.push(variable_value(variable));
    } else if (!is_digit(token)) {
      return ProgramValue{0, kUnknownVariableMessage};
    } else {
      // The literal takes every digit that follows without a gap, modulo 2^32.
      int32_t value = token - '0';
      // Reads the buffer directly because next_token skips gaps and would join `1 2` into 12.
      while (is_digit(static_cast<unsigned char>(buffer[position]))) {
        value = wrap_add(wrap_mul(value, 10), buffer[position] - '0');
        ++position;
      }
      operands.push(value);
    }
    token = next_token(buffer, position);
  }
}

}  // namespace rulepaint
