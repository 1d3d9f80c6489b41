// How a companion ends once it has printed its help or its version: a text
// lost on the way (a full disk, a closed pipe) must not pass for one shown.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace rulepaint::tools {

// 0 when everything printed to standard output reached it; else `failed`
// after saying on standard error which text (`what`) could not be written.
inline int end_with_text(const char* program, const char* what, int failed) {
  if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return 0;
  std::fprintf(stderr, "%s: cannot write the %s: %s\n", program, what, std::strerror(errno));
  return failed;
}

}  // namespace rulepaint::tools
