// A look at the run: it reads config.txt once, never waits where rulepaint
// would wait for another program, and says where only writing could tell.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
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

}  // namespace
}  // namespace rulepaint::testing
