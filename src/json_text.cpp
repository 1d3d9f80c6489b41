#include "json_text.h"

#include <cstdint>
#include <cstdio>

namespace rulepaint {
namespace {

// One code point as JSON writes it inside a string: ASCII as itself where it
// may stand, the rest as \u escapes (a pair of surrogates above U+FFFF).
void append_code_point(std::string& out, uint32_t value) {
  switch (value) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '\n': out += "\\n"; return;
    case '\t': out += "\\t"; return;
    case '\r': out += "\\r"; return;
    default: break;
  }
  char escape[16];
  if (value >= 0x20 && value < 0x7F) {
    out += static_cast<char>(value);
  } else if (value < 0x10000) {
    std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(value));
    out += escape;
  } else {
    const uint32_t v = value - 0x10000;
    std::snprintf(escape, sizeof escape, "\\u%04X\\u%04X", static_cast<unsigned>(0xD800 + (v >> 10)),
                  static_cast<unsigned>(0xDC00 + (v & 0x3FF)));
    out += escape;
  }
}

// The length of the well-formed UTF-8 sequence at `at` (RFC 3629: no
// overlong forms, no surrogates, nothing past U+10FFFF), with its code point
// in `value`; 0 when there is none.
size_t utf8_sequence(std::string_view text, size_t at, uint32_t& value) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[at + k]); };
  const unsigned char lead = byte(0);
  size_t length = 0;
  unsigned char low = 0x80;   // the second byte's bounds
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  }
  if (length == 0 || at + length > text.size()) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  value = lead & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) {
    if ((byte(k) & 0xC0) != 0x80) return 0;
    value = value << 6 | (byte(k) & 0x3F);
  }
  return length;
}

}  // namespace

void json_string(std::string& out, std::string_view bytes) {
  out += '"';
  for (const char ch : bytes) append_code_point(out, static_cast<unsigned char>(ch));
  out += '"';
}

void json_text(std::string& out, std::string_view text) {
  out += '"';
  for (size_t i = 0; i < text.size();) {
    uint32_t value = 0;
    const size_t length = utf8_sequence(text, i, value);
    if (length == 0) {
      append_code_point(out, static_cast<unsigned char>(text[i]));
      ++i;
    } else {
      append_code_point(out, value);
      i += length;
    }
  }
  out += '"';
}

}  // namespace rulepaint
