// The job run in-process, as a page or a checker runs it: the same bytes
// printed, the same status and the same files as the binary, however often it
// runs in one process.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "run_control.h"
#include "support/bin_fixture.h"

namespace rulepaint::testing {
namespace {

class InProcessTest : public BinaryTest {
 protected:
  // The folder as a test sets it up before each run.
  void prepare(const std::string& config) {
    clear();
    write_file("in.bmp", bmp_header(5, 3));
    if (!config.empty()) write_file("config.txt", config);
  }

  RunReport run_here() {
    const auto home = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    RunReport report = run_rulepaint_in_process();
    std::filesystem::current_path(home);
    return report;
  }
};

TEST_F(InProcessTest, SameAsTheBinaryAgainAndAgain) {
  std::string ten;
  for (int k = 0; k < 10; ++k) ten += "if:x>2\nthen:1,2,3\n";
  const std::string configs[] = {
      "",  // no config.txt
      "in.bmp\nout.bmp\nif:x<w/2\nthen:x,y,255\nelse:9,8,7\n",
      "in.bmp\nout.bmp\nif:y*w+x>6\nthen:1<x<2,0,0\nif:1\nthen:x,y,1\n",  // a fault at pixel 7
      "in.bmp\nout.bmp\n" + ten,
      "in.bmp\nout.bmp\nif:1\nthen:1,2\n",
      "in.bmp\nout.bmp\n# nothing\n",
      "in.bmp\nin.bmp\nif:1\n",
      "missing.bmp\nout.bmp\nif:1\n",
  };
  for (const std::string& config : configs) {
    prepare(config);
    const RunResult binary = run();
    const auto files = contents();
    for (int round = 0; round < 3; ++round) {
      prepare(config);
      const RunReport report = run_here();
      EXPECT_EQ(report.printed, binary.out) << config;
      EXPECT_EQ(report.status, binary.status) << config;
      EXPECT_TRUE(contents() == files) << config;
    }
  }
}

}  // namespace
}  // namespace rulepaint::testing
