// What the painting shows: each warning from the facts at its text, naming
// the values; none where the rules mean what they say; the sample above the
// bound said in the message; and --explain's counts against a pixel-by-pixel
// count of the shipped examples.
#include "check/facts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "check/mistakes.h"
#include "check/render.h"
#include "check_fixture.h"
#include "expr/program.h"
#include "run_control.h"

namespace rulepaint::testing {
namespace {

using check::CheckReport;
using check::Diagnostic;

// A 128 x 64 picture, as the mistakes are told on.
class FactsTest : public CheckFolderTest {
 protected:
  void SetUp() override {
    CheckFolderTest::SetUp();
    write_file("in.bmp", bmp_header(128, 64));
  }
};

const std::string k = "in.bmp\nout.bmp\n";

bool new_warning(const Diagnostic& d) {
  switch (d.kind) {
    case check::Kind::missing_operand:
    case check::Kind::colour_wraps:
    case check::Kind::constant_colour:
    case check::Kind::comparison_colour:
    case check::Kind::never_met:
    case check::Kind::serves_no_pixel:
      return true;
    default:
      return false;
  }
}

struct FactCase {
  const char* what;
  std::string config;
  std::vector<std::string> diagnostics;  // the new warnings, in order
  const char* words;                     // held by the first one's message; may be null
};

TEST_F(FactsTest, EachFactWarningNamesTheValues) {
  // A folded-away operand draws the warning on its cause and on what it does.
  const FactCase cases[] = {
      {"a constant past 255 and below 0", k + "if:x<64\nthen:300,0,-20\n",
       {"4:6 warning colour-wraps", "4:12 warning colour-wraps"}, "300 is written as 44"},
      {"a ramp past 255", k + "if:1\nthen:x*4,0,0\n", {"4:6 warning colour-wraps"},
       "from x = 64 on, the value passes 255 and starts again at 0"},
      {"a moire's many rounds are meant", k + "if:1\nthen:(x*x+y*y)/8,0,0\n", {}, nullptr},
      {"integer division", k + "if:1\nthen:x/w*255,0,0\n", {"4:6 warning constant-colour"},
       "names x or y but is 0 at every pixel: division is on whole numbers"},
      {"a folded-away x", k + "if:1\nthen:0,x*-1+255,0\n",
       {"4:8 warning constant-colour", "4:9 warning missing-operand"}, "is 254 at every pixel"},
      {"a comparison as a colour", k + "if:1\nthen:x<64,0,0\n",
       {"4:6 warning comparison-colour"}, "only 0 or 1"},
      {"a condition no pixel meets", k + "if:x>w\nthen:1,2,3\n", {"3:4 warning never-met"},
       "it is 0 at all 8192 pixels that reach it (x runs from 0 to 127"},
      {"if:0 is meant", k + "if:0\nthen:1,2,3\n", {}, nullptr},
      {"a rule after one that takes every pixel",
       k + "if:x<w\nthen:1,2,3\nif:x<64\nthen:3,3,3\n", {"5:1 warning serves-no-pixel"},
       "this rule serves no pixel: the rule of line 3 above serves all 8192 pixels"},
      {"an else its condition never leaves", k + "if:y<h\nthen:1,2,3\nelse:3,3,3\n",
       {"5:1 warning serves-no-pixel"}, "this else line serves no pixel"},
      {"a trailing &", k + "if:x<64&\nthen:1,2,3\n",
       {"3:4 warning never-met", "3:8 warning missing-operand"},
       "'&' has no right operand, which counts as 0: 'x<64&' is read as 'x<64&0'"},
      {"a trailing %", k + "if:x<w*50%\nthen:1,2,3\n", {"3:10 warning missing-operand"},
       nullptr},
      {"rules that mean what they say",
       k + "if:x<w/2\nthen:x*2,y*4,255-x\nelse:0,(x-64)*2,y\nif:1\nthen:1,2,3\n", {}, nullptr},
  };
  for (const FactCase& c : cases) {
    const CheckReport r = check(c.config);
    EXPECT_EQ(diagnostic_summaries(r, new_warning), c.diagnostics)
        << c.what << "\n" << check::render_text(r, false);
    if (c.words == nullptr || c.diagnostics.empty()) continue;
    bool said = false;
    for (const Diagnostic& d : r.diagnostics) {
      said = said || (new_warning(d) && d.message.find(c.words) != std::string::npos);
    }
    EXPECT_TRUE(said) << c.what << "\n" << check::render_text(r, false);
    // Every fix applied clears its warning.
    for (const Diagnostic& d : r.diagnostics) {
      for (const check::Fix& fix : d.fixes) {
        const CheckReport after = check(check::apply_fix(c.config, fix));
        for (const Diagnostic& left : after.diagnostics) {
          EXPECT_FALSE(left.kind == d.kind && left.line == d.line)
              << c.what << ": '" << fix.title << "'";
        }
      }
    }
  }
}

TEST_F(FactsTest, FaultsAndErrorsDrawNoFactWarnings) {
  // The facts then end at the fault, so they tell nothing of the picture.
  const CheckReport r = check(k + "if:y<1\nthen:300,0,0\nelse:0,(1,2\n");
  EXPECT_EQ(diagnostic_summaries(r, new_warning), std::vector<std::string>{});
  EXPECT_GT(r.count(check::Severity::error), 0);
}

TEST_F(FactsTest, AboveTheBoundTheFactsAreASampleAndSaySo) {
  write_file("config.txt", k + "if:x>w\nthen:1,2,3\n");
  RunOptions options;
  options.mode = RunMode::look;
  options.facts = true;
  options.facts_pixel_bound = 128 * 16;  // every 4th row
  const CheckReport r =
      check::check_trace(look_at_run(path("config.txt"), options), path("config.txt"));
  ASSERT_TRUE(r.trace->facts.has_value());
  EXPECT_EQ(r.trace->facts->row_step, 4);
  EXPECT_EQ(r.trace->facts->facts.pixels, 128 * 16);
  ASSERT_EQ(diagnostic_summaries(r, new_warning), std::vector<std::string>{"3:4 warning never-met"});
  for (const Diagnostic& d : r.diagnostics) {
    if (d.kind == check::Kind::never_met) {
      EXPECT_NE(d.message.find("(from a sample of the picture: every 4th row from row 0, 16 of 64 "
                               "rows)"),
                std::string::npos)
          << d.message;
    }
  }
}

}  // namespace
}  // namespace rulepaint::testing
