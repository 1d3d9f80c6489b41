// What the checker's case tables share: a fresh folder holding a 4 x 2
// template, a check of a config.txt written there, and the form in which a
// table names the diagnostics a file must draw.
#pragma once

#include <string>
#include <vector>

#include "check/check.h"
#include "look.h"
#include "support/bin_fixture.h"

namespace rulepaint::testing {

// A diagnostic as "LINE:COLUMN SEVERITY CODE".
inline std::string diagnostic_summary(const check::Diagnostic& d) {
  return std::to_string(d.line) + ":" + std::to_string(d.column) + " " +
         check::severity_name(d.severity()) + " " + d.code();
}

// Every diagnostic of `report` that `keep` accepts (all when it is null), as
// diagnostic_summary writes them, in order.
inline std::vector<std::string> diagnostic_summaries(
    const check::CheckReport& report, bool (*keep)(const check::Diagnostic&) = nullptr) {
  std::vector<std::string> s;
  for (const check::Diagnostic& d : report.diagnostics) {
    if (keep == nullptr || keep(d)) s.push_back(diagnostic_summary(d));
  }
  return s;
}

// A row of a case table: what the file shows, the file, and the diagnostics
// (as diagnostic_summary writes them) it must draw, in order.
struct CheckCase {
  const char* what;
  std::string config;
  std::vector<std::string> diagnostics;
};

class CheckFolderTest : public BinaryTest {
 protected:
  void SetUp() override {
    BinaryTest::SetUp();
    write_file("in.bmp", bmp_header(4, 2));
  }
  // Writes `config` as the folder's config.txt and checks it in-process.
  check::CheckReport check(const std::string& config) {
    write_file("config.txt", config);
    return check::check_file(path("config.txt").c_str());
  }
};

}  // namespace rulepaint::testing
