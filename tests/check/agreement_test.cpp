// The forecast agrees with rulepaint: on random rule files from the one
// generator and on every shipped example, what rulepaint-check forecasts is
// what the binary then prints, its status and its output's size, and the
// checker reports an error exactly when rulepaint fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "check/check.h"
#include "look.h"
#include "support/bin_fixture.h"
#include "support/random_rules.h"

namespace rulepaint::testing {
namespace {

namespace fs = std::filesystem;

class AgreementTest : public BinaryTest {
 protected:
  // Checks the folder's config.txt, then runs rulepaint there and compares.
  void expect_agreement(const std::string& output_name, const std::string& context) {
    const check::CheckReport report = check::check_file(path("config.txt").c_str());
    const bool existed = exists(output_name);
    const std::string before = existed ? read_file(output_name) : "";
    const RunResult r = run();
    EXPECT_EQ(report.rulepaint.stdout_bytes, r.out) << context;
    EXPECT_EQ(report.rulepaint.status, r.status) << context;
    EXPECT_EQ(report.count(check::Severity::error) > 0, r.status != 0) << context;
    if (report.rulepaint.output_bytes.has_value()) {
      EXPECT_TRUE(exists(output_name)) << context;
      EXPECT_EQ(fs::file_size(path(output_name)), *report.rulepaint.output_bytes) << context;
    } else {
      EXPECT_EQ(exists(output_name), existed) << context;
      EXPECT_TRUE(!existed || read_file(output_name) == before) << context;
    }
  }
};

TEST_F(AgreementTest, RandomRuleFiles) {
  RandomRules random(20261222);
  for (int n = 0; n < 200; ++n) {
    clear();
    const int width = random.below(12);
    const int height = random.below(6);
    const std::string header =
        bmp_header(static_cast<uint32_t>(width), static_cast<uint32_t>(height));
    write_file("in.bmp",
               random.chance(5) ? header.substr(0, static_cast<size_t>(random.below(54))) : header);
    // Now and then names that stop the run before the rules.
    std::string template_name = "in.bmp";
    std::string output_name = "out.bmp";
    switch (random.below(20)) {
      case 0:
        template_name = "missing.bmp";
        break;
      case 1:
        output_name = "in.bmp";
        break;
      case 2:
        output_name = "config.txt";
        break;
      case 3:
        output_name = "no/such/out.bmp";
        break;
      case 4:
        write_file("out.bmp", "old");
        break;
      default:
        break;
    }
    const std::string config = random.config(template_name, output_name);
    write_file("config.txt", config);
    expect_agreement(output_name, "config " + ::testing::PrintToString(config) + ", " +
                                      std::to_string(width) + " x " + std::to_string(height));
  }
}

TEST_F(AgreementTest, EveryShippedExample) {
  const fs::path examples = fs::path(RULEPAINT_SOURCE_DIR) / "examples";
  int checked = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(examples)) {
    if (!fs::is_regular_file(entry.path() / "config.txt")) continue;
    clear();
    for (const fs::directory_entry& file : fs::directory_iterator(entry.path())) {
      if (file.is_regular_file()) fs::copy_file(file.path(), path(file.path().filename()));
    }
    const check::CheckReport report = check::check_file(path("config.txt").c_str());
    EXPECT_EQ(report.diagnostics.size(), 0u) << entry.path();
    expect_agreement("out.bmp", entry.path().string());
    ++checked;
  }
  EXPECT_GT(checked, 0);
}

}  // namespace
}  // namespace rulepaint::testing
