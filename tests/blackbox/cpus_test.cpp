// The tool on one CPU and on every CPU it may use: the same message, status
// and files, on images of many blocks painted by rows and by columns, with
// faults at the edge of a block and writes that fail.
#include <gtest/gtest.h>
#include <sched.h>

#include <cstdint>
#include <map>
#include <string>

#include "image/bitmap_header.h"
#include "image/output_buffer.h"
#include "support/bin_fixture.h"

namespace rulepaint::testing {
namespace {

constexpr int64_t kFirstBlock = static_cast<int64_t>((kOutputBlockBytes - kHeaderBytes) / 3);

struct Outcome {
  RunResult result;
  std::map<std::string, std::string> files;
};

class CpusTest : public BinaryTest {
 protected:
  void SetUp() override {
    BinaryTest::SetUp();
    ASSERT_EQ(sched_getaffinity(0, sizeof all_, &all_), 0);
  }
  void TearDown() override {
    sched_setaffinity(0, sizeof all_, &all_);
    BinaryTest::TearDown();
  }

  // Runs the config with the CPUs the test may use, or with the first of
  // them only (a child inherits the mask, as under taskset).
  Outcome run_on(const std::string& config, bool one_cpu) {
    clear();
    write_file("in.bmp", tmpl_);
    cpu_set_t mask = all_;
    if (one_cpu) {
      CPU_ZERO(&mask);
      for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &all_)) {
          CPU_SET(cpu, &mask);
          break;
        }
      }
    }
    EXPECT_EQ(sched_setaffinity(0, sizeof mask, &mask), 0);
    Outcome o{run_config(config), files()};
    sched_setaffinity(0, sizeof all_, &all_);
    return o;
  }

  std::string tmpl_;

 private:
  cpu_set_t all_;
};

TEST_F(CpusTest, OneCpuAndEveryCpuEndAlike) {
  const std::string costly =
      "if:(x*x+y*y)%97=3&(x+y)%5<2|x*y%89=1\nthen:x%256,y%256,(x+y)%256\n"
      "if:(x*3+y*5)%101=7|(x-y)*(x+y)%83=2&y>9\nthen:255,x*y%256,0\n"
      "if:1\nthen:(x*y)%256,(x+y*3)%256,(x*7+y)%256\n";
  const std::string at_block_end =
      "if:y*w+x<" + std::to_string(kFirstBlock) + "\nthen:x,y,x*y\nelse:(,0,0\n";
  const std::string late =
      "if:y*w+x<" + std::to_string(3 * kFirstBlock) + "\nthen:x,y,x*y\nelse:(,0,0\n";
  const std::string fault = "bracket ')' mismatched.\n";
  const std::string full = "file /dev/full write failed\n";
  struct Case {
    uint32_t width, height;
    std::string output;
    std::string rules;
    std::string message;
  } cases[] = {
      {1000, 700, "out.bmp", costly, ""},             // rows, four blocks and more
      {16, 40000, "out.bmp", costly, ""},             // columns
      {1000, 700, "out.bmp", at_block_end, fault},    // a fault at block 1's first pixel
      {3, 65535, "out.bmp", at_block_end, fault},     // the same down three columns
      {1000, 700, "/dev/full", at_block_end, fault},  // the fault, though its blocks fail
      {1000, 700, "/dev/full", late, full},           // the failed write: it comes first
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " to " + c.output +
                 ", rules:\n" + c.rules);
    tmpl_ = bmp_header(c.width, c.height);
    const std::string config = "in.bmp\n" + c.output + "\n" + c.rules;
    const Outcome one = run_on(config, true);
    const Outcome every = run_on(config, false);
    EXPECT_EQ(one.result.out, c.message);
    EXPECT_EQ(one.result.status, c.message.empty() ? 0 : 1);
    EXPECT_EQ(every.result.out, one.result.out);
    EXPECT_EQ(every.result.status, one.result.status);
    ASSERT_EQ(every.files.size(), one.files.size());
    for (const auto& [name, bytes] : one.files) {
      ASSERT_TRUE(every.files.count(name) == 1) << name;
      EXPECT_TRUE(every.files.at(name) == bytes) << name;
    }
  }
}

}  // namespace
}  // namespace rulepaint::testing
