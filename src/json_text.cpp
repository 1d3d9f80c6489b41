#include "json_text.h"

#include <cstdio>

namespace rulepaint {

void json_string(std::string& out, std::string_view bytes) {
  out += '"';
  for (const char ch : bytes) {
    const auto u = static_cast<unsigned char>(ch);
    if (ch == '"' || ch == '\\') {
      out += '\\';
      out += ch;
    } else if (ch == '\n') {
      out += "\\n";
    } else if (ch == '\t') {
      out += "\\t";
    } else if (ch == '\r') {
      out += "\\r";
    } else if (u < 0x20 || u >= 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04X", u);
      out += escape;
    } else {
      out += ch;
    }
  }
  out += '"';
}

}  // namespace rulepaint
