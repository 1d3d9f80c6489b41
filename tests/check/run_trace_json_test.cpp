// The run's record as JSON: what the page and the language server read.
#include "run_trace_json.h"

#include <gtest/gtest.h>

#include <string>

#include "run_control.h"
#include "support/bin_fixture.h"
#include "support/json_check.h"

namespace rulepaint::testing {
namespace {

class TraceJsonTest : public BinaryTest {
 protected:
  std::string look(const std::string& config) {
    write_file("config.txt", config);
    return run_trace_json(*look_at_run(path("config.txt").string()));
  }
};

TEST_F(TraceJsonTest, PlacesPiecesAndTheFaultAsTheRunSawThem) {
  write_file("in.bmp", bmp_header(4, 2));
  // A 60-character comment is two pieces, so the if line is rulepaint's line 5.
  const std::string json = look("in.bmp\r\nout.bmp\n# " + std::string(58, 'c') +
                                "\nif:x<2\nthen:1,2,(3\n");
  ASSERT_TRUE(JsonCheck::valid(json)) << json;
  for (const char* part : {
           R"("ending": "evaluation-fault", "stdout": "bracket ')' mismatched.\n", "status": 1)",
           R"({"rulepaint_line": 1, "line": 1, "column": 1, "end_column": 8, "read": true})",
           R"({"rulepaint_line": 3, "line": 3, "column": 1, "end_column": 49, "read": true})",
           R"({"rulepaint_line": 4, "line": 3, "column": 50, "end_column": 61, "read": true})",
           R"({"rulepaint_line": 5, "line": 4, "column": 1, "keyword": "if", "rule": 0, "fault": "none", "texts": [{"column": 4, "end_column": 6}]})",
           R"("fault": "bracket ')' mismatched.", "pixel": 0, "x": 0, "y": 0, "rule": 0, "text": "then", "index": 2)",
           R"("signature": "BM", "file_size": 78, "pixel_offset": 54)",
           R"("size": {"width": 4, "height": 2})",
       }) {
    EXPECT_NE(json.find(part), std::string::npos) << part << "\n" << json;
  }
}

TEST_F(TraceJsonTest, ALookReadsOnWhereTheToolStops) {
  // No template: the tool stops at line 1; the look still reads the rules and
  // marks the pieces after the tenth if line as never read.
  std::string rules;
  for (int k = 0; k < 10; ++k) rules += "if:x<" + std::to_string(k) + "\n";
  const std::string json = look("missing.bmp\nout.bmp\n" + rules + "then:1,2,3\n");
  ASSERT_TRUE(JsonCheck::valid(json)) << json;
  EXPECT_NE(json.find(R"("ending": "template-unopenable", "stdout": "file missing.bmp open failed\n")"),
            std::string::npos) << json;
  EXPECT_NE(json.find(R"({"role": "template", "name": "missing.bmp", "ok": false, "reason": "No such file or directory")"),
            std::string::npos) << json;
  EXPECT_NE(json.find(R"({"rulepaint_line": 13, "line": 13, "column": 1, "end_column": 11, "read": false})"),
            std::string::npos) << json;
  EXPECT_NE(json.find(R"("header": {"read": false, "got": 0, "bytes": ""})"), std::string::npos);
}

}  // namespace
}  // namespace rulepaint::testing
