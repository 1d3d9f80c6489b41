#include "rules/normalize.h"

#include "expr/operators.h"

namespace rulepaint {
namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n';
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

int32_t normalize_expression(char* text, int* rejected_at) {
  int read = 0;
  int write = 0;
  // The write position never passes the read position, so text[read + 1] is
  // still the raw text's next character.
  while (text[read] != '\0') {
    char c = text[read];
    if (is_blank(c)) {
      ++read;
      continue;
    }
    const unsigned char u = static_cast<unsigned char>(c);
    if (operator_code(u) == 0 && variable_index(u) == 0 &&
        !is_digit(c)) {
      if (rejected_at != nullptr) *rejected_at = read;
      return 0;
    }
    if (const int pair = folded_code(c, text[read + 1]); pair != 0) {
      text[write] = kOperatorAlphabet[pair - 1];
      read += 2;
    } else {
      text[write] = c;
      read += 1;
    }
    ++write;
  }
  text[write] = '\0';
  return 1;
}

}  // namespace rulepaint
