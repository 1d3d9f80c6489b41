// rulepaint-check [FILE]: every error of a rule file at its line and column,
// and the forecast of what rulepaint would do with it, changing nothing.
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "check/check.h"
#include "look.h"
#include "check/facts.h"
#include "check/render.h"
#include "text_written.h"

namespace {

constexpr const char* kProgram = "rulepaint-check";
constexpr int kUsageStatus = 2;

void print_usage(std::FILE* to) {
  std::fprintf(to,
               "Usage: %s [OPTION]... [FILE]\n"
               "Checks FILE (default: config.txt) as rulepaint's config.txt in FILE's folder:\n"
               "reports every error at its line and column and forecasts what rulepaint would\n"
               "print, its exit status and the size of its output. Nothing is written.\n"
               "Exit status: 0 when rulepaint would succeed, 1 when it would fail, 2 for a\n"
               "usage error or a report that cannot be written.\n"
               "\n"
               "      --format=text  GCC-style lines with the source and a caret (default)\n"
               "      --format=json  one JSON object instead\n"
               "      --werror       count warnings as errors for the exit status\n"
               "      --explain      after the report, what each rule paints: its pixels and\n"
               "                     share of the picture, where, and its colour values\n"
               "  -h, --help         show this help and exit\n"
               "      --version      show the version and exit\n",
               kProgram);
}

int usage_error(const std::string& what) {
  std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", kProgram, what.c_str(), kProgram);
  return kUsageStatus;
}

// Colours only for a person at a terminal who has not asked for none (NO_COLOR
// set, to anything).
bool wants_colour() {
  const char* no_color = std::getenv("NO_COLOR");
  return isatty(STDOUT_FILENO) == 1 && no_color == nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  // A report that cannot be written ends with status 2, not by a signal.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  bool json = false;
  bool werror = false;
  bool explain = false;
  const char* file = nullptr;
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (!options_done && arg.size() > 1 && arg[0] == '-') {
      if (arg == "--") {
        options_done = true;
      } else if (arg == "-h" || arg == "--help") {
        print_usage(stdout);
        return rulepaint::tools::end_with_text(kProgram, "help", kUsageStatus);
      } else if (arg == "--version") {
        std::printf("%s %s\n", kProgram, RULEPAINT_VERSION);
        return rulepaint::tools::end_with_text(kProgram, "version", kUsageStatus);
      } else if (arg == "--format=json") {
        json = true;
      } else if (arg == "--format=text") {
        json = false;
      } else if (arg == "--werror") {
        werror = true;
      } else if (arg == "--explain") {
        explain = true;
      } else {
        return usage_error("unknown option '" + std::string(arg) + "'");
      }
    } else if (file == nullptr) {
      file = argv[i];
    } else {
      return usage_error("one FILE at most, got '" + std::string(file) + "' and '" +
                         std::string(arg) + "'");
    }
  }

  const rulepaint::check::CheckReport report = rulepaint::check::check_file(file);
  std::string out = json ? rulepaint::check::render_json(report)
                         : rulepaint::check::render_text(report, wants_colour());
  // JSON carries the same facts under "rules" with or without --explain.
  if (explain && !json) {
    out += rulepaint::check::render_explain(report, rulepaint::check::summarize(report));
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  // A report lost on the way (a full disk, a closed pipe) must not pass for
  // a clean check.
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    std::fprintf(stderr, "%s: cannot write the report: %s\n", kProgram, std::strerror(errno));
    return kUsageStatus;
  }
  using rulepaint::check::Severity;
  const bool fails = report.rulepaint.status != 0 || report.count(Severity::error) > 0 ||
                     (werror && report.count(Severity::warning) > 0);
  return fails ? 1 : 0;
}
