// A look at the run: it reads config.txt once, never waits where rulepaint
// would wait for another program, and says where only writing could tell.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "check/check.h"
#include "look.h"
#include "check/render.h"
#include "run_control.h"
#include "support/bin_fixture.h"

namespace rulepaint::testing {
namespace {

constexpr const char* kRules = "in.bmp\nout.bmp\nif:x<2\nthen:1,2,3\n";

class LookTest : public BinaryTest {};

// Writes `bytes` into the FIFO once. Should a reader open it a second time,
// it is let in after a while and finds nothing, so a test fails instead of
// hanging.
std::thread write_once(const std::string& fifo, const std::string& bytes) {
  return std::thread([fifo, bytes] {
    const int fd = ::open(fifo.c_str(), O_WRONLY);
    if (fd >= 0) {
      EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
      ::close(fd);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const int again = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (again >= 0) ::close(again);
  });
}

TEST_F(LookTest, AConfigThatIsAFifoIsReadOnceAsRulepaintReadsIt) {
  write_file("in.bmp", bmp_header(4, 2));
  write_file("rules.txt", kRules);
  const check::CheckReport regular = check::check_file(path("rules.txt").c_str());
  ASSERT_EQ(mkfifo(path("config.txt").c_str(), 0600), 0);
  std::thread writer = write_once(path("config.txt"), kRules);
  const check::CheckReport piped = check::check_file(path("config.txt").c_str());
  writer.join();
  EXPECT_EQ(piped.rulepaint.stdout_bytes, "");
  EXPECT_EQ(piped.rulepaint.status, 0);
  EXPECT_EQ(piped.rulepaint.output_bytes, regular.rulepaint.output_bytes);
  EXPECT_EQ(piped.diagnostics.size(), regular.diagnostics.size());
}

TEST_F(LookTest, ATemplateThatWouldMakeRulepaintWaitIsNotOpened) {
  ASSERT_EQ(mkfifo(path("in.bmp").c_str(), 0600), 0);
  write_file("config.txt", kRules);
  const check::CheckReport report = check::check_file(path("config.txt").c_str());
  ASSERT_FALSE(report.diagnostics.empty());
  const check::Diagnostic& d = report.diagnostics[0];
  EXPECT_EQ(std::string(d.code()), "template-unopenable");
  EXPECT_EQ(d.line, 1);
  EXPECT_NE(d.message.find("rulepaint would wait here for a writer"), std::string::npos) << d.message;
  EXPECT_FALSE(report.rulepaint.certain);
  EXPECT_NE(check::render_json(report).find("\"certain\": false"), std::string::npos);
  EXPECT_FALSE(exists("out.bmp"));
}

TEST_F(LookTest, WritesThatOnlyWritingCanTellAreForecastAsUncertain) {
  write_file("in.bmp", bmp_header(4, 2));
  const struct {
    const char* output;
    bool certain;
  } cases[] = {{"/dev/full", false}, {"/proc/self/status", false}, {"/dev/null", true},
               {"out.bmp", true}};
  for (const auto& c : cases) {
    if (access(c.output, F_OK) != 0 && c.output[0] == '/') continue;
    write_file("config.txt", std::string("in.bmp\n") + c.output + "\nif:1\nthen:1,2,3\n");
    const check::CheckReport report = check::check_file(path("config.txt").c_str());
    EXPECT_EQ(report.rulepaint.certain, c.certain) << c.output;
    bool noted = false;
    for (const check::Diagnostic& d : report.diagnostics) {
      noted = noted || std::string(d.code()) == "uncertain-write";
    }
    EXPECT_EQ(noted, !c.certain) << c.output;
  }
}

// A FIFO as config.txt or as the checker's argument never holds the check
// for more than a moment: what rulepaint would wait for is said instead.
TEST_F(LookTest, AFifoConfigThatWouldMakeRulepaintWaitIsSaidAndTheCheckGoesOn) {
  write_file("in.bmp", bmp_header(4, 2));
  ASSERT_EQ(mkfifo(path("config.txt").c_str(), 0600), 0);

  const check::CheckReport alone = check::check_file(path("config.txt").c_str());
  ASSERT_FALSE(alone.diagnostics.empty());
  EXPECT_EQ(std::string(alone.diagnostics[0].code()), "config-unreadable");
  EXPECT_NE(alone.diagnostics[0].message.find("rulepaint would wait here for a writer"),
            std::string::npos) << alone.diagnostics[0].message;
  EXPECT_FALSE(alone.rulepaint.certain);
  EXPECT_EQ(alone.rulepaint.stdout_bytes, "");

  const RunResult tool = run_program(RULEPAINT_CHECK_BIN, {"config.txt"});
  EXPECT_EQ(tool.status, 1);
  EXPECT_NE(tool.out.find("rulepaint would wait here for a writer"), std::string::npos) << tool.out;

  // A writer that gives the names and a rule, then keeps the FIFO open.
  std::thread writer([fifo = path("config.txt").string()] {
    const int fd = ::open(fifo.c_str(), O_WRONLY);
    if (fd < 0) return;
    const std::string some = "in.bmp\nout.bmp\nif:x<2\n";
    EXPECT_EQ(::write(fd, some.data(), some.size()), static_cast<ssize_t>(some.size()));
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    ::close(fd);
  });
  const check::CheckReport held = check::check_file(path("config.txt").c_str());
  writer.join();
  EXPECT_FALSE(held.rulepaint.certain);
  EXPECT_NE(held.rulepaint.note.find("rulepaint would wait here for its writer"),
            std::string::npos) << held.rulepaint.note;
  ASSERT_EQ(held.rules.size(), 1u);
  EXPECT_EQ(held.rules[0].if_line, 3);
}

// The look reads what rulepaint reads, and past where rulepaint stops only
// a bounded way; it keeps the first bytes and lines, and past them the lines
// that make the rules, so an endless or huge config.txt costs what rulepaint
// pays.
TEST_F(LookTest, ReadingIsBoundedByWhereRulepaintStops) {
  write_file("in.bmp", bmp_header(4, 2));
  const std::string names = "in.bmp\nout.bmp\n";
  const std::string blank(kLookKeptBytes + 1000, '\n');
  const std::string far(2 * kLookPastStop, '\n');
  const struct {
    const char* what;
    std::string config;  // "" for /dev/zero
    const char* rulepaint_says;
    size_t most_read;  // of config.txt by the look
  } cases[] = {
      {"/dev/zero: rulepaint stops at its empty template name", "", "file  open failed\n",
       kNameLineBytes - 1 + kLookPastStop},
      {"a bad line, then more than the look reads past it",
       names + "if:1\nthen:1\n" + far + "if:x<\n", "error found in line 4\n",
       names.size() + 12 + kLookPastStop},
      {"rules past the kept lines are still read to the end",
       names + "if:x<2\nthen:1,2,3\n" + blank + "then:4,5,6\nthen:7,8,9\nelse:(\n",
       "error found in line " , SIZE_MAX},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    clear();
    write_file("in.bmp", bmp_header(4, 2));
    if (c.config.empty()) {
      std::filesystem::create_symlink("/dev/zero", path("config.txt"));
    } else {
      write_file("config.txt", c.config);
    }
    RunOptions options;
    options.mode = RunMode::look;
    const auto trace = look_at_run(path("config.txt").string(), options);
    const RunResult r = run();
    EXPECT_EQ(trace->printed, r.out);
    EXPECT_EQ(r.out.rfind(c.rulepaint_says, 0), 0u) << r.out;
    EXPECT_LE(trace->config_read, c.most_read);
    EXPECT_LE(trace->config_bytes.size(), kLookKeptBytes);
    EXPECT_LE(trace->pieces.size(), kLookKeptLines + kLookKeptBytes / (kRuleLineBytes - 1) + 2);
    if (c.most_read == SIZE_MAX) {
      // The last then line replaces the earlier ones; the bad else is the run's end.
      ASSERT_EQ(trace->rules.size(), 1u);
      const RuleLineRecord* then_line = trace->line_of(0, TextRole::then_text);
      ASSERT_NE(then_line, nullptr);
      EXPECT_EQ(then_line->line, 4 + static_cast<int>(blank.size()) + 2);
      EXPECT_EQ(trace->config_read, c.config.size());
    }
  }
}

TEST_F(LookTest, EveryLimitIsDecidedOnTheHeaderTheRunRead) {
  // A template that reads differently each time: the size, the bytes and the
  // limit all come from the one read.
  write_file("config.txt", "/dev/urandom\nout.bmp\nif:1\nthen:1,2,3\n");
  for (int round = 0; round < 5; ++round) {
    const auto trace = look_at_run(path("config.txt").string(), {RunMode::look, 1 << 20});
    ASSERT_TRUE(trace->header_read);
    const uint64_t bytes = 54 + 3ull * static_cast<uint64_t>(trace->size.width) *
                                    static_cast<uint64_t>(trace->size.height);
    EXPECT_EQ(trace->size.width, trace->header[18] + 256 * trace->header[19]);
    if (bytes > (1u << 20)) {
      EXPECT_EQ(trace->ending, RunEnding::over_limit);
    } else {
      EXPECT_EQ(trace->ending, RunEnding::complete);
      EXPECT_EQ(trace->output_bytes, bytes);
    }
  }
  EXPECT_FALSE(exists("out.bmp"));
}

TEST_F(LookTest, ThePaintingPastABadLineKeepsToTheCallersLimit) {
  // A bad line, and a text above it that faults once the line is mended.
  write_file("in.bmp", bmp_header(64, 64));
  write_file("config.txt", "in.bmp\nout.bmp\nif:y>0\nthen:(x,0,0\nif:X\n");
  const uint64_t picture = 54 + 3 * 64 * 64;
  for (const uint64_t limit : {uint64_t{0}, picture, picture - 1}) {
    SCOPED_TRACE(limit);
    const auto trace = look_at_run(path("config.txt").string(), {RunMode::look, limit});
    EXPECT_EQ(trace->ending, RunEnding::bad_line);
    const bool within = limit == 0 || picture <= limit;
    EXPECT_EQ(trace->paint.painted, within);
    EXPECT_EQ(trace->paint.fault != nullptr, within);
  }
}

}  // namespace
}  // namespace rulepaint::testing
