// What a fuzz target does when a check fails: say what differed, then trap,
// so libFuzzer keeps the input and a replay run fails.
#pragma once

#include <cstdio>
#include <string>

namespace rulepaint::fuzzing {

[[noreturn]] inline void fail(const std::string& what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what.c_str());
  std::fflush(stderr);
  __builtin_trap();
}

inline void check(bool holds, const std::string& what) {
  if (!holds) fail(what);
}

// Bytes made readable for a failure message.
inline std::string quoted(const std::string& bytes) {
  std::string s = "\"";
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      s += static_cast<char>(c);
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02x", c);
      s += escape;
    }
  }
  return s + "\"";
}

}  // namespace rulepaint::fuzzing
