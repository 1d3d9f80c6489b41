// How many warnings the checker's newer kinds give on a realistic set of
// good files: every shipped example, and rule sets from the tests' shared
// generator with every faulting text removed, on templates of several sizes.
// A measurement, not a test: it prints the counts by code.
//
//   rulepaint_new_warnings [COUNT] [EXAMPLES_DIR]   (SHOW=1: a few messages of each code)
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "check/check.h"
#include "look.h"
#include "expr/program.h"
#include "image/bitmap_header.h"
#include "support/random_rules.h"

namespace {

using rulepaint::check::Kind;

bool is_new(Kind kind) {
  switch (kind) {
    case Kind::missing_operand:
    case Kind::colour_wraps:
    case Kind::constant_colour:
    case Kind::comparison_colour:
    case Kind::never_met:
    case Kind::serves_no_pixel:
    case Kind::utf16:
    case Kind::huge_output:
    case Kind::output_not_bmp:
    case Kind::backslash_name:
      return true;
    default:
      return false;
  }
}

struct Tally {
  int files = 0;
  int with_new = 0;
  std::map<std::string, int> by_code;
  int old_warnings = 0;
};

void count(const rulepaint::check::CheckReport& report, Tally& tally) {
  ++tally.files;
  bool any = false;
  for (const auto& d : report.diagnostics) {
    if (d.severity() != rulepaint::check::Severity::warning) continue;
    if (is_new(d.kind)) {
      if (std::getenv("SHOW") != nullptr && tally.by_code[d.code()] < 4) {
        std::printf("%s: %s\n", d.code(), d.message.c_str());
      }
      ++tally.by_code[d.code()];
      any = true;
    } else {
      ++tally.old_warnings;
    }
  }
  tally.with_new += any ? 1 : 0;
}

void print(const char* what, const Tally& t) {
  int total = 0;
  for (const auto& [code, n] : t.by_code) total += n;
  std::printf("%s: %d files, %d new warnings in %d of them (older kinds: %d)\n", what, t.files,
              total, t.with_new, t.old_warnings);
  for (const auto& [code, n] : t.by_code) std::printf("  %-18s %d\n", code.c_str(), n);
}

// A rule without a faulting text in use: the generator's tables with those
// rules left out.
rulepaint::RuleTable without_faults(const rulepaint::RuleTable& table) {
  rulepaint::RuleTable out;
  const std::unique_ptr<rulepaint::Program> program(new rulepaint::Program);
  int kept = 0;
  for (int k = 0; k <= table.last_rule; ++k) {
    const rulepaint::Rule& rule = table.rules[k];
    bool sound = rulepaint::compile_expression(rule.condition, *program);
    for (int i = 0; i < 3 && sound; ++i) {
      sound = rulepaint::compile_expression(rule.then_expr[i], *program) &&
              (rule.has_else == 0 || rulepaint::compile_expression(rule.else_expr[i], *program));
    }
    if (sound) out.rules[kept++] = rule;
  }
  out.last_rule = kept - 1;
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const int files = argc > 1 ? std::atoi(argv[1]) : 300;
  const std::filesystem::path examples = argc > 2 ? argv[2] : "examples";
  Tally shipped;
  for (const auto& entry : std::filesystem::directory_iterator(examples)) {
    const std::filesystem::path config = entry.path() / "config.txt";
    if (std::filesystem::exists(config)) count(rulepaint::check::check_file(config.c_str()), shipped);
  }
  print("shipped examples", shipped);

  char folder[] = "/tmp/rulepaint-new-warnings-XXXXXX";
  if (mkdtemp(folder) == nullptr) return 1;
  const std::filesystem::path dir(folder);
  Tally generated;
  int written = 0;
  for (uint32_t seed = 1; written < files; ++seed) {
    rulepaint::testing::RandomRules random(seed);
    const rulepaint::RuleTable table = without_faults(random.table());
    if (table.last_rule < 0) continue;
    const uint32_t width = 32 + 4 * static_cast<uint32_t>(random.below(96));
    const uint32_t height = 16 + static_cast<uint32_t>(random.below(240));
    const rulepaint::MadeHeader header = rulepaint::make_bitmap_header(width, height);
    std::ofstream(dir / "in.bmp", std::ios::binary)
        .write(reinterpret_cast<const char*>(header.bytes), rulepaint::kHeaderBytes);
    std::ofstream(dir / "config.txt", std::ios::binary)
        << "in.bmp\nout.bmp\n" << random.rule_lines(table);
    count(rulepaint::check::check_file((dir / "config.txt").c_str()), generated);
    ++written;
  }
  std::filesystem::remove_all(dir);
  print("generated rule sets without faulting texts", generated);
  return 0;
}
