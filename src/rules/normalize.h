// The character check and normal form of every condition and expression text.
#pragma once

#include <cstdint>

namespace rulepaint {

// Checks `text` (NUL-terminated, writable) character by character. Returns 1
// and leaves the normal form in place (blanks dropped, two-character operators
// folded), or 0 when a byte is no blank, operator, variable letter or digit;
// after 0 the buffer's content is not to be used, and `rejected_at` (when
// given) holds the offset of that byte in the text as it was.
int32_t normalize_expression(char* text, int* rejected_at = nullptr);

}  // namespace rulepaint
