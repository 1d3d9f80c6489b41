// Names that pass through folders: the forecast opens what rulepaint opens.
// A folder on the way is looked up as the system looks it up, so a name that
// only reads as the folder's config.txt (through a folder that does not exist,
// or a link that leads elsewhere) is not the rule file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "check/check.h"
#include "look.h"
#include "support/bin_fixture.h"

namespace rulepaint::testing {
namespace {

namespace fs = std::filesystem;

class ForecastNamesTest : public BinaryTest {
 protected:
  void lay_out(const std::string& rule_file, const std::string& config) {
    clear();
    fs::create_directories(path("sub/deep"));
    fs::create_symlink("sub", path("down"));       // down/.. is the folder
    fs::create_symlink("sub/deep", path("away"));  // away/.. is sub, not the folder
    write_file("in.bmp", bmp_header(3, 2));
    write_file("sub/in.bmp", bmp_header(2, 2));
    write_file(rule_file, config);
  }
};

TEST_F(ForecastNamesTest, SameEndingAsRulepaint) {
  const struct {
    const char* template_name;
    const char* output_name;
  } cases[] = {
      {"nosub/../config.txt", "out.bmp"},  // rulepaint cannot open it
      {"in.bmp", "nosub/../config.txt"},  {"away/../config.txt", "out.bmp"},
      {"in.bmp", "away/../config.txt"},   // sub/config.txt, written
      {"down/../config.txt", "out.bmp"},  // the folder's config.txt after all
      {"in.bmp", "down/../config.txt"},   {"in.bmp", "./config.txt"},
      {"sub/../in.bmp", "down/out.bmp"},  {"down/in.bmp", "sub/in.bmp"},
      {"nosub/../in.bmp", "out.bmp"},
  };
  // The rule file as config.txt itself, and under another name with rulepaint
  // run on a copy of it.
  for (const char* rule_file : {"config.txt", "rules.txt"}) {
    for (const auto& c : cases) {
      const std::string config =
          std::string(c.template_name) + "\n" + c.output_name + "\nif:x<1\nthen:1,2,3\n";
      const std::string context =
          std::string(rule_file) + ": " + c.template_name + ", " + c.output_name;
      lay_out(rule_file, config);
      const check::CheckReport report = check::check_file(path(rule_file).c_str());
      write_file("config.txt", config);
      const RunResult r = run();
      EXPECT_EQ(report.rulepaint.stdout_bytes, r.out) << context;
      EXPECT_EQ(report.rulepaint.status, r.status) << context;
      EXPECT_EQ(report.count(check::Severity::error) > 0, r.status != 0) << context;
      if (report.rulepaint.output_bytes.has_value()) {
        ASSERT_TRUE(exists(c.output_name)) << context;
        EXPECT_EQ(fs::file_size(path(c.output_name)), *report.rulepaint.output_bytes) << context;
      }
    }
  }
}

}  // namespace
}  // namespace rulepaint::testing
