// Bytes as a quoted C-style literal for test names and messages: control
// bytes and bytes above 0x7E as escapes, long texts cut with "...".
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace rulepaint::testing {

inline std::string escaped(std::string_view bytes, size_t limit = 60) {
  std::string s = "\"";
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i == limit) {
      s += "...(" + std::to_string(bytes.size()) + " bytes)";
      break;
    }
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    switch (c) {
      case '\n':
        s += "\\n";
        break;
      case '\r':
        s += "\\r";
        break;
      case '\t':
        s += "\\t";
        break;
      case '"':
        s += "\\\"";
        break;
      case '\\':
        s += "\\\\";
        break;
      default:
        if (c < 0x20 || c > 0x7E) {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\x%02X", c);
          s += hex;
        } else {
          s += static_cast<char>(c);
        }
    }
  }
  return s + "\"";
}

}  // namespace rulepaint::testing
