// rulepaint-check [FILE]: every error of a rule file at its line and column,
// and the forecast of what rulepaint would do with it, changing nothing; on
// request the picture in the terminal, and again on every save.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check/check.h"
#include "check/facts.h"
#include "check/render.h"
#include "look.h"
#include "preview/preview.h"
#include "text_written.h"
#if !defined(__EMSCRIPTEN__)
#include "preview/folder_watch.h"
#endif

namespace {

constexpr const char* kProgram = "rulepaint-check";
constexpr int kUsageStatus = 2;

using rulepaint::preview::Mode;

void print_usage(std::FILE* to) {
  std::fprintf(to,
               "Usage: %s [OPTION]... [FILE]\n"
               "Checks FILE (default: config.txt) as rulepaint's config.txt in FILE's folder:\n"
               "reports every error at its line and column and forecasts what rulepaint would\n"
               "print, its exit status and the size of its output. Nothing is written.\n"
               "Exit status: 0 when rulepaint would succeed, 1 when it would fail, 2 for a\n"
               "usage error or a report that cannot be written; with --watch, 0 at Ctrl-C.\n"
               "\n"
               "      --format=text  GCC-style lines with the source and a caret (default)\n"
               "      --format=json  one JSON object instead\n"
               "      --werror       count warnings as errors for the exit status\n"
               "      --explain      after the report, what each rule paints: its pixels and\n"
               "                     share of the picture, where, and its colour values;\n"
               "                     with --preview, a map of which rule paints where\n"
               "      --preview[=MODE]  after the report, the picture rulepaint would paint,\n"
               "                     drawn in the terminal as MODE says: symbols, sixel,\n"
               "                     kitty, iterm or none. Without MODE: the best the\n"
               "                     terminal speaks, and nothing when standard output is no\n"
               "                     terminal or NO_COLOR is set. Never in JSON\n"
               "      --exact-up-to=PIXELS  count every pixel for the facts up to PIXELS\n"
               "                     (default 16777216, 4096 x 4096); above, estimate them\n"
               "                     from a sample of rows\n"
               "      --watch        check again on every change to FILE or its template,\n"
               "                     clearing the screen first; with --format=json, one\n"
               "                     report a line. Ends at Ctrl-C\n"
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

struct Options {
  bool json = false;
  bool werror = false;
  bool explain = false;
  bool watch = false;
  std::optional<Mode> preview;  // none: not asked
  uint64_t exact_up_to = rulepaint::kCheckFactsPixelBound;
  const char* file = nullptr;
};

// How the picture is drawn, if at all: never into JSON; the automatic mode
// only for a person at a terminal who has not asked for no colour.
Mode drawing_mode(const Options& options) {
  if (!options.preview || options.json) return Mode::none;
  if (*options.preview == Mode::automatic && !wants_colour()) return Mode::none;
  return rulepaint::preview::resolve_mode(*options.preview, environ);
}

struct Checked {
  std::string out;  // the report, then the drawing
  std::string drawing;  // the drawing alone; empty when nothing was painted
  bool fails = false;
  std::vector<std::string> inputs;  // the files whose change changes the report
};

Checked check_once(const Options& options, Mode mode) {
  using namespace rulepaint;
  const preview::Terminal terminal = preview::terminal_of_stdout();
  preview::KeptPicture kept(terminal, mode);
  const check::CheckReport report =
      check::check_file(options.file, mode == Mode::none ? nullptr : &kept, options.exact_up_to);
  Checked checked;
  checked.out = options.json ? check::render_json(report)
                             : check::render_text(report, wants_colour());
  // JSON carries the same facts under "rules" with or without --explain.
  if (options.explain && !options.json) {
    checked.out += check::render_explain(report, check::summarize(report));
  }
  if (mode != Mode::none && kept.picture() != nullptr) {
    // The map is drawn at half the picture's size: one rule a half cell of
    // the whole terminal is more than it shows.
    const std::optional<preview::RuleMap> map =
        options.explain
            ? std::optional(preview::rule_map(*report.trace, terminal.columns, 2 * terminal.rows))
            : std::nullopt;
    checked.drawing = preview::draw(*kept.picture(), *report.trace, mode, terminal,
                                    map ? &*map : nullptr);
    checked.out += checked.drawing;
  }
  using check::Severity;
  checked.fails = report.rulepaint.status != 0 || report.count(Severity::error) > 0 ||
                  (options.werror && report.count(Severity::warning) > 0);
  const std::string config = options.file != nullptr ? options.file : "config.txt";
  checked.inputs.push_back(config);
  const NameRecord& line1 = report.trace->names[0];
  if (report.trace->names_read > 0 && !line1.name.empty()) {
    const size_t slash = config.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : config.substr(0, slash + 1);
    checked.inputs.push_back(line1.name[0] == '/' ? line1.name : folder + line1.name);
  }
  return checked;
}

// False, after a message, when `text` could not be written.
bool write_out(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  // A report lost on the way (a full disk, a closed pipe) must not pass for
  // a clean check.
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    std::fprintf(stderr, "%s: cannot write the report: %s\n", kProgram, std::strerror(errno));
    return false;
  }
  return true;
}

#if !defined(__EMSCRIPTEN__)
// How long a burst of saves must have gone quiet before the check runs again:
// an editor's save (a write, or a new file and a rename) takes well under it.
constexpr std::chrono::milliseconds kQuiet{15};

// The JSON report on one line: its line feeds and indents stand between
// tokens only (a string's are escaped).
std::string one_line(const std::string& json) {
  std::string line;
  line.reserve(json.size());
  for (size_t i = 0; i < json.size(); ++i) {
    if (json[i] != '\n') {
      line += json[i];
      continue;
    }
    while (i + 1 < json.size() && json[i + 1] == ' ') ++i;
  }
  return line + "\n";
}

// The signals that end a watch's wait, each as one byte: Ctrl-C, and a new
// terminal size, which the preview is drawn for.
int signal_pipe[2] = {-1, -1};

extern "C" void on_signal(int number) {
  const char byte = static_cast<char>(number);
  [[maybe_unused]] const ssize_t n = write(signal_pipe[1], &byte, 1);
}

// Whether the signals that came include Ctrl-C (else only new sizes).
bool interrupted() {
  char bytes[64];
  bool stop = false;
  for (ssize_t n; (n = read(signal_pipe[0], bytes, sizeof bytes)) > 0;) {
    for (ssize_t i = 0; i < n; ++i) stop |= bytes[i] == SIGINT;
  }
  return stop;
}

// Checks on every change, and draws again for a new terminal size, until Ctrl-C.
int watch(const Options& options) {
  rulepaint::preview::FolderWatch watcher;
  if (!watcher.ok() || pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    std::fprintf(stderr, "%s: cannot watch for changes: %s\n", kProgram, std::strerror(errno));
    return kUsageStatus;
  }
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGWINCH, &action, nullptr);
  const bool clear = !options.json && isatty(STDOUT_FILENO) == 1;
  // Watched before each check reads them, so that no save after the read
  // goes unseen.
  watcher.watch({options.file != nullptr ? options.file : "config.txt"});
  // While a file is broken the last picture painted stays on show, as the
  // playground keeps it, under the errors.
  std::string last_drawing;
  for (;;) {
    const Mode mode = drawing_mode(options);
    Checked checked = check_once(options, mode);
    watcher.watch(checked.inputs);
    if (!checked.drawing.empty()) {
      last_drawing = checked.drawing;
    } else if (mode != Mode::none && !last_drawing.empty()) {
      checked.out += "The last picture painted, before this change:\n" + last_drawing;
    }
    // Cursor home, screen and scroll-back cleared (and kitty's images,
    // which it keeps apart from the text), then the new report in one
    // write, so the screen never shows half of one.
    const std::string wipe =
        std::string(mode == Mode::kitty ? "\x1b_Ga=d\x1b\\" : "") + "\x1b[H\x1b[2J\x1b[3J";
    const std::string text = options.json ? one_line(checked.out)
                             : clear      ? wipe + checked.out
                                          : checked.out;
    if (!write_out(text)) return kUsageStatus;
    switch (watcher.wait(kQuiet, signal_pipe[0])) {
      case rulepaint::preview::FolderWatch::Wake::changed:
        break;
      case rulepaint::preview::FolderWatch::Wake::interrupted:
        if (interrupted()) return 0;
        break;  // a new size: drawn again for it
      case rulepaint::preview::FolderWatch::Wake::failed:
        std::fprintf(stderr, "%s: cannot watch for changes: %s\n", kProgram,
                     std::strerror(errno));
        return kUsageStatus;
    }
  }
}
#else
int watch(const Options&) { return usage_error("--watch needs a system that reports changes"); }
#endif

}  // namespace

int main(int argc, char** argv) {
  // A report that cannot be written ends with status 2, not by a signal.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  Options options;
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
        options.json = true;
      } else if (arg == "--format=text") {
        options.json = false;
      } else if (arg == "--werror") {
        options.werror = true;
      } else if (arg == "--explain") {
        options.explain = true;
      } else if (arg == "--watch") {
        options.watch = true;
      } else if (arg.starts_with("--exact-up-to=")) {
        const std::string digits(arg.substr(14));
        char* end = nullptr;
        errno = 0;
        const unsigned long long pixels = std::strtoull(digits.c_str(), &end, 10);
        if (digits.empty() || digits[0] == '-' || *end != '\0' || errno != 0 || pixels == 0) {
          return usage_error("--exact-up-to wants a number of pixels, not '" + digits + "'");
        }
        options.exact_up_to = pixels;
      } else if (arg == "--preview") {
        options.preview = Mode::automatic;
      } else if (arg.starts_with("--preview=")) {
        options.preview = rulepaint::preview::mode_named(arg.substr(10));
        if (!options.preview) {
          return usage_error("unknown preview '" + std::string(arg.substr(10)) +
                             "': symbols, sixel, kitty, iterm or none");
        }
      } else {
        return usage_error("unknown option '" + std::string(arg) + "'");
      }
    } else if (options.file == nullptr) {
      options.file = argv[i];
    } else {
      return usage_error("one FILE at most, got '" + std::string(options.file) + "' and '" +
                         std::string(arg) + "'");
    }
  }
  if (options.watch) return watch(options);
  const Checked checked = check_once(options, drawing_mode(options));
  if (!write_out(checked.out)) return kUsageStatus;
  return checked.fails ? 1 : 0;
}
