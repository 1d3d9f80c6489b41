// rulepaint-check at a terminal: through a pseudo-terminal the checker sees
// one, of 40 x 60 cells. The preview's cells read back from their colours;
// the automatic preview only where a person would want it; --watch redraws
// on every kind of save, once for a burst, and ends with status 0 at Ctrl-C.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/bin_fixture.h"
#include "support/terminal_cells.h"

namespace rulepaint::testing {
namespace {

using namespace std::chrono_literals;
constexpr char kClear[] = "\x1b[H\x1b[2J";

// rulepaint-check started on a pseudo-terminal in `folder`.
class OnTerminal {
 public:
  OnTerminal(const std::filesystem::path& folder, const std::vector<std::string>& args,
             bool no_color) {
    std::vector<std::string> words = emulator_command();
    words.push_back(RULEPAINT_CHECK_BIN);
    words.insert(words.end(), args.begin(), args.end());
    termios raw{};
    cfmakeraw(&raw);  // no line feed becomes CR LF, no key a signal
    winsize size{60, 40, 0, 0};
    pid_ = forkpty(&master_, nullptr, &raw, &size);
    if (pid_ == 0) {
      std::vector<char*> argv;
      for (std::string& word : words) argv.push_back(word.data());
      argv.push_back(nullptr);
      if (chdir(folder.c_str()) != 0) _exit(127);
      setenv("TERM", "xterm-256color", 1);
      if (no_color) {
        setenv("NO_COLOR", "1", 1);
      } else {
        unsetenv("NO_COLOR");
      }
      execvp(argv[0], argv.data());
      _exit(127);
    }
  }
  ~OnTerminal() {
    if (pid_ > 0 && status_ == -1000) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }

  // Reads until `done` holds for what was shown or `limit` passes: whether it held.
  bool read_until(const std::function<bool(const std::string&)>& done,
                  std::chrono::milliseconds limit = 10s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done(shown_)) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd fd{master_, POLLIN, 0};
      if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
      char some[65536];
      const ssize_t n = read(master_, some, sizeof some);
      if (n <= 0) return done(shown_);  // the program ended
      shown_.append(some, static_cast<size_t>(n));
    }
    return true;
  }
  // Everything to the program's end, and its exit status (-signal if killed).
  int finish() {
    read_until([](const std::string&) { return false; }, 10s);
    int wstatus = 0;
    if (waitpid(pid_, &wstatus, 0) != pid_) return -1000;
    status_ = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -WTERMSIG(wstatus);
    return status_;
  }
  void interrupt() { kill(pid_, SIGINT); }
  // A new size, as a terminal window dragged: the program gets SIGWINCH.
  void resize(unsigned short columns, unsigned short rows) {
    const winsize size{rows, columns, 0, 0};
    ioctl(master_, TIOCSWINSZ, &size);
  }
  const std::string& shown() const { return shown_; }

 private:
  pid_t pid_ = -1;
  int master_ = -1;
  int status_ = -1000;
  std::string shown_;
};

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class TerminalLoopTest : public BinaryTest {
 protected:
  void SetUp() override {
    BinaryTest::SetUp();
    write_file("in.bmp", bmp_header(64, 32));
    write_file("config.txt", config("out.bmp"));
  }
  static std::string config(const std::string& output) {
    return "in.bmp\n" + output + "\nif:x<32\nthen:200,10,20\nelse:30,40,250\n";
  }
};

TEST_F(TerminalLoopTest, ThePreviewAtATerminalAndNowhereElseUnlessNamed) {
  struct Case {
    std::vector<std::string> args;
    bool terminal;
    bool no_color;
    bool drawn;
  };
  const Case cases[] = {
      {{"--preview"}, true, false, true},
      {{"--preview=symbols"}, true, false, true},
      {{"--preview"}, true, true, false},  // NO_COLOR: no automatic preview
      {{"--preview=symbols"}, true, true, true},
      {{"--preview=none"}, true, false, false},
      {{"--preview", "--format=json"}, true, false, false},
      {{"--preview"}, false, false, false},  // a pipe
      {{"--preview=symbols"}, false, false, true},
      {{"--preview=symbols", "--format=json"}, false, false, false},
      {{}, true, false, false},
  };
  for (const Case& c : cases) {
    std::string words;
    for (const std::string& a : c.args) words += a + " ";
    SCOPED_TRACE(words + (c.terminal ? "at a terminal" : "into a pipe") +
                 (c.no_color ? " with NO_COLOR" : ""));
    std::string out;
    if (c.terminal) {
      OnTerminal t(dir_, c.args, c.no_color);
      EXPECT_EQ(t.finish(), 0);
      out = t.shown();
    } else {
      const RunResult r = run_program(RULEPAINT_CHECK_BIN, c.args);
      EXPECT_EQ(r.status, 0);
      out = r.out;
    }
    EXPECT_EQ(out.find("out.bmp: 64 x 32 pixels") != std::string::npos, c.drawn) << out;
    const bool json = c.args.size() > 1;
    if (json) {
      EXPECT_EQ(out.find("\x1b"), std::string::npos) << "drawing bytes in the JSON";
    }
  }
}

TEST_F(TerminalLoopTest, ExplainWithThePreviewAddsTheRuleMap) {
  const RunResult with = run_program(RULEPAINT_CHECK_BIN, {"--explain", "--preview=symbols"});
  EXPECT_EQ(with.status, 0);
  const size_t caption = with.out.find("out.bmp: 64 x 32 pixels\n");
  ASSERT_NE(caption, std::string::npos) << with.out;
  // The map after the picture, and its legend in the rules' colours.
  EXPECT_NE(with.out.find("\x1b[38;2;85;158;231m\u2588\u2588\x1b[0m rule 1 then (line 4)  "
                          "\x1b[38;2;20;82;143m\u2588\u2588\x1b[0m rule 1 else (line 5)\n",
                          caption),
            std::string::npos)
      << with.out.substr(caption);
  const RunResult without = run_program(RULEPAINT_CHECK_BIN, {"--preview=symbols"});
  EXPECT_EQ(without.out.find("rule 1 then"), std::string::npos);
}

TEST_F(TerminalLoopTest, AnUnknownPreviewIsAUsageError) {
  const RunResult r = run_program(RULEPAINT_CHECK_BIN, {"--preview=halfblocks"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "rulepaint-check: unknown preview 'halfblocks': symbols, sixel, kitty, iterm or none\n"
            "Try 'rulepaint-check --help'.\n");
}

TEST_F(TerminalLoopTest, SymbolsReadBackAsThePicturesColours) {
  OnTerminal t(dir_, {"--preview=symbols"}, true);
  ASSERT_EQ(t.finish(), 0);
  const std::string& out = t.shown();
  const size_t start = out.find('\x1b');
  const size_t caption = out.find("out.bmp: 64 x 32 pixels\n");
  ASSERT_NE(start, std::string::npos);
  ASSERT_NE(caption, std::string::npos);
  const auto rows = terminal_cells(out.substr(start, caption - start));
  ASSERT_EQ(rows.size(), 10u);  // 40 columns for a 2:1 picture in cells twice as tall
  struct Place {
    size_t column, row;
    int r, g, b;
  } places[] = {{3, 1, 20, 10, 200}, {36, 1, 250, 40, 30}, {10, 8, 20, 10, 200}, {30, 9, 250, 40, 30}};
  for (const Place& p : places) {
    SCOPED_TRACE(std::to_string(p.column) + "," + std::to_string(p.row));
    ASSERT_EQ(rows[p.row].size(), 40u);
    for (const CellColour& c : shown_colours(rows[p.row][p.column])) {
      EXPECT_NEAR(c.r, p.r, 2);
      EXPECT_NEAR(c.g, p.g, 2);
      EXPECT_NEAR(c.b, p.b, 2);
    }
  }
}

TEST_F(TerminalLoopTest, AFaultIsMarkedWhereTheRunStops) {
  write_file("config.txt", "in.bmp\nout.bmp\nif:y<20\nthen:x,y,7\nelse:(,0,0\n");
  OnTerminal t(dir_, {"--preview=symbols"}, true);
  EXPECT_EQ(t.finish(), 1);
  const std::string& out = t.shown();
  const size_t start = out.find("\x1b[");
  const size_t caption = out.find("out.bmp: 64 x 32 pixels; painting stops at pixel x=0, y=20");
  ASSERT_NE(caption, std::string::npos) << out;
  const auto rows = terminal_cells(out.substr(start, caption - start));
  ASSERT_EQ(rows.size(), 10u);
  // y = 20 of 32 is upright row 11, in cell row 3.
  for (const CellColour& c : shown_colours(rows[3][0])) {
    EXPECT_EQ(c.r, 255);
    EXPECT_EQ(c.g + c.b, 0);
  }
  for (const CellColour& c : shown_colours(rows[1][20])) EXPECT_TRUE(c.r == 64 || c.r == 112);
}

// The saves of editors, each followed by a redraw that shows it.
TEST_F(TerminalLoopTest, WatchRedrawsOnEverySaveOnceForABurstAndEndsAtCtrlC) {
  OnTerminal t(dir_, {"--watch", "--preview=symbols"}, true);
  // Whether a redraw after the `before`-th shows `caption`; a busy machine
  // may show a file missing between a delete and its making again.
  auto redrawn_with = [&](const std::string& caption, size_t before) {
    return t.read_until([&](const std::string& s) {
      return count(s, kClear) > before && s.rfind(caption) != std::string::npos &&
             s.rfind(caption) > s.rfind(kClear);
    });
  };
  ASSERT_TRUE(redrawn_with("out.bmp: 64 x 32", 0)) << t.shown();
  const std::filesystem::path config_path = path("config.txt");
  struct Save {
    const char* what;
    std::function<void()> save;
    std::string caption;
  };
  const Save saves[] = {
      {"in place", [&] { write_file("config.txt", config("a.bmp")); }, "a.bmp: 64 x 32"},
      {"by a rename",
       [&] {
         write_file(".config.txt.swp", config("b.bmp"));
         std::filesystem::rename(path(".config.txt.swp"), config_path);
       },
       "b.bmp: 64 x 32"},
      {"deleted and made again",
       [&] {
         std::filesystem::remove(config_path);
         write_file("config.txt", config("c.bmp"));
       },
       "c.bmp: 64 x 32"},
      {"the template by a rename",
       [&] {
         write_file("new.bmp", bmp_header(32, 32));
         std::filesystem::rename(path("new.bmp"), path("in.bmp"));
       },
       "c.bmp: 32 x 32"},
  };
  for (const Save& s : saves) {
    SCOPED_TRACE(s.what);
    const size_t before = count(t.shown(), kClear);
    s.save();
    EXPECT_TRUE(redrawn_with(s.caption, before)) << t.shown().substr(t.shown().rfind(kClear));
  }
  // A broken file shows its errors, and the watch goes on, the last picture
  // under them.
  write_file("config.txt", "in.bmp\nd.bmp\nif:1\nthen:1,2\n");
  EXPECT_TRUE(redrawn_with("c.bmp: 32 x 32 pixels\n", count(t.shown(), kClear)));
  const std::string broken = t.shown().substr(t.shown().rfind(kClear));
  EXPECT_NE(broken.find("error"), std::string::npos) << broken;
  EXPECT_NE(broken.find("The last picture painted, before this change:\n"), std::string::npos);
  // A burst of saves: one redraw, for the last.
  t.read_until([](const std::string&) { return false; }, 100ms);
  const size_t redraws = count(t.shown(), kClear) + 1;
  for (int i = 0; i < 10; ++i) write_file("config.txt", config("burst" + std::to_string(i) + ".bmp"));
  EXPECT_TRUE(redrawn_with("burst9.bmp: 32 x 32", redraws - 1));
  t.read_until([](const std::string&) { return false; }, 300ms);
  EXPECT_EQ(count(t.shown(), kClear), redraws) << "more than one redraw for a burst";
  // Files beside it change nothing.
  write_file("notes.txt", "x");
  t.read_until([](const std::string&) { return false; }, 200ms);
  EXPECT_EQ(count(t.shown(), kClear), redraws);
  // A new terminal size: drawn again, to the new width.
  t.resize(20, 60);
  ASSERT_TRUE(redrawn_with("burst9.bmp: 32 x 32", redraws));
  const std::string last = t.shown().substr(t.shown().rfind(kClear));
  const size_t picture = last.find("\n\x1b[") + 1;  // the first line drawn in colour
  const auto rows = terminal_cells(last.substr(picture, last.rfind("burst9.bmp") - picture));
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0].size(), 20u);
  t.interrupt();
  EXPECT_EQ(t.finish(), 0);
}

TEST_F(TerminalLoopTest, WatchWithJsonPrintsOneReportALine) {
  OnTerminal t(dir_, {"--watch", "--format=json", "--preview"}, false);
  ASSERT_TRUE(t.read_until([](const std::string& s) { return count(s, "\n") == 1; }));
  write_file("in.bmp", bmp_header(32, 32));
  ASSERT_TRUE(t.read_until([](const std::string& s) { return count(s, "\n") == 2; }));
  t.interrupt();
  EXPECT_EQ(t.finish(), 0);
  const std::string& out = t.shown();
  EXPECT_EQ(out.find('\x1b'), std::string::npos);
  const size_t second = out.find('\n') + 1;
  EXPECT_EQ(out[0], '{');
  EXPECT_EQ(out[second], '{');
  EXPECT_LT(out.find("\"output_bytes\": 6198}"), second);
  EXPECT_GT(out.find("\"output_bytes\": 3126}"), second);
  EXPECT_NE(out.find("\"output_bytes\": 3126}"), std::string::npos);
}

}  // namespace
}  // namespace rulepaint::testing
