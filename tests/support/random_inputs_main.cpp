// Prints what the test generator makes, for tests outside C++ (the browser
// tests, scripts) and for looking at it:
//   random_inputs config SEED        one whole config.txt
//   random_inputs expressions SEED N N expression texts, one a line
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/random_rules.h"

int main(int argc, char** argv) {
  if (argc < 3 ||
      (std::strcmp(argv[1], "config") != 0 && std::strcmp(argv[1], "expressions") != 0)) {
    std::fputs("usage: random_inputs config SEED | random_inputs expressions SEED COUNT\n", stderr);
    return 2;
  }
  rulepaint::testing::RandomRules random(static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10)));
  std::string text;
  if (std::strcmp(argv[1], "config") == 0) {
    text = random.config();
  } else {
    for (long n = argc > 3 ? std::strtol(argv[3], nullptr, 10) : 1; n > 0; --n)
      text += random.expression() + "\n";
  }
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() ? 0 : 1;
}
