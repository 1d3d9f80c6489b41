// What the painting shows: each warning from the facts at its text, naming
// the values; none where the rules mean what they say; the sample above the
// bound said in the message; and --explain's counts against a pixel-by-pixel
// count of the shipped examples.
#include "check/facts.h"
#include "look.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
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
#include "image/row_sample.h"
#include "run_control.h"

namespace rulepaint::testing {
namespace {

using check::CheckReport;
using check::Diagnostic;

// A 128 x 64 picture, as the mistakes are told on.
class FactsTest : public CheckFolderTest {
 protected:
  // The base has to run first, since it makes the folder and the small in.bmp that is replaced
  // here. The new size gives 8192 pixels, with x up to 127 and y up to 63, and the expected
  // numbers below are worked out from it.
  void SetUp() override {
    CheckFolderTest::SetUp();
    write_file("in.bmp", bmp_header(128, 64));
  }
};

const std::string k = "in.bmp\nout.bmp\n";

// Picks the findings that these tests are about, so that other diagnostics of a config do not
// disturb the lists. A kind that is not named here counts as false, and a new one has to be added
// before a table can expect it.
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
       "'&' lacks an operand, and rulepaint takes a missing operand as 0: it reads 'x<64&' as "
       "'(0&(x<64))'"},
      {"a missing left operand, read as rulepaint paints it", k + "if:1\nthen:5-,0,0\n",
       {"4:6 warning colour-wraps", "4:7 warning missing-operand"}, "reads '5-' as '(0-5)'"},
      {"a text that faults has its own finding, no missing-operand",
       k + "if:0\nthen:x=<3,0,0\nelse:1,2,3\n", {}, nullptr},
      {"a trailing %", k + "if:x<w*50%\nthen:1,2,3\n", {"3:10 warning missing-operand"},
       nullptr},
      {"rules that mean what they say",
       k + "if:x<w/2\nthen:x*2,y*4,255-x\nelse:0,(x-64)*2,y\nif:1\nthen:1,2,3\n", {}, nullptr},
  };
  // Each row is checked from its own text. The report is printed on a failure, because the list of
  // codes alone does not show which value was found.
  for (const FactCase& c : cases) {
    const CheckReport r = check(c.config);
    EXPECT_EQ(diagnostic_summaries(r, new_warning), c.diagnostics)
        << c.what << "\n" << check::render_text(r, false);
    // This also skips the trial of the fixes below, so a row needs words if its fixes are to be
    // tried.
    if (c.words == nullptr || c.diagnostics.empty()) continue;
    bool said = false;
    // The words may stand in any of the row's new warnings. In the row with the trailing '&' they
    // belong to missing-operand, which is the second.
    for (const Diagnostic& d : r.diagnostics) {
      said = said || (new_warning(d) && d.message.find(c.words) != std::string::npos);
    }
    EXPECT_TRUE(said) << c.what << "\n" << check::render_text(r, false);
    // Every fix applied clears its warning.
    for (const Diagnostic& d : r.diagnostics) {
      // Each fix is applied alone to the row's original text and not on top of the one before.
      // After it, no finding of the same kind may be left on the same line; findings of other
      // kinds may remain.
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

TEST_F(FactsTest, AMissingOperandCarriesItsReadingInTheJson) {
  const std::string json = check::render_json(check(k + "if:x>-1\nthen:0,0,255\n"));
  EXPECT_NE(json.find("\"code\": \"missing-operand\", \"message\": "), std::string::npos) << json;
  // The '-' is not taken as a sign. The '>' lacks an operand, which is read as 0, and the 1 is
  // subtracted from x, so 'x>-1' becomes 0 > x - 1. The reading puts this grouping into brackets.
  EXPECT_NE(json.find(", \"reading\": \"(0>(x-1))\""), std::string::npos) << json;
}

TEST_F(FactsTest, FaultsAndErrorsDrawNoFactWarnings) {
  // The facts then end at the fault, so they tell nothing of the picture.
  const CheckReport r = check(k + "if:y<1\nthen:300,0,0\nelse:0,(1,2\n");
  EXPECT_EQ(diagnostic_summaries(r, new_warning), std::vector<std::string>{});
  // Makes sure that the fault itself was reported, so that the empty list above does not come from
  // a file in which nothing was found.
  EXPECT_GT(r.count(check::Severity::error), 0);
}

TEST_F(FactsTest, AboveTheBoundTheFactsAreASampleAndSaySo) {
  write_file("config.txt", k + "if:1\nthen:x*4,0,0\n");
  RunOptions options;
  options.mode = RunMode::look;
  options.facts = true;
  // 2048 of the 8192 pixels are allowed, which is 16 of the 64 rows.
  options.facts_pixel_bound = 128 * 16;  // every 4th row
  // Holds options by reference and looks at config.txt afresh on each call, so the second call
  // below sees the file that was rewritten in between.
  auto checked = [&] {
    return check::check_trace(look_at_run(path("config.txt"), options), path("config.txt"));
  };
  CheckReport r = checked();
  ASSERT_TRUE(r.trace->facts.has_value());
  EXPECT_EQ(r.trace->facts->row_step, 4);
  // The count is of the pixels in the sampled rows, not scaled up to the whole picture.
  EXPECT_EQ(r.trace->facts->facts.pixels, 128 * 16);
  ASSERT_EQ(diagnostic_summaries(r, new_warning),
            std::vector<std::string>{"4:6 warning colour-wraps"});
  EXPECT_NE(r.diagnostics.back().message.find(
                "(from a sample of the picture: 1 row in 4, 16 of 64 rows)"),
            std::string::npos)
      << r.diagnostics.back().message;
  // No sample shows that no pixel is painted: rows 1 and 2, which it misses,
  // are painted after all, and x>w is seen to hold nowhere on every row.
  write_file("config.txt", k + "if:y=1|y=2\nthen:1,2,3\nif:x>w\nthen:1,2,3\n");
  r = checked();
  EXPECT_EQ(r.trace->facts->row_step, 4);
  EXPECT_EQ(diagnostic_summaries(r, new_warning), std::vector<std::string>{"5:4 warning never-met"});
  // This finding was made certain on every row, so its message must not speak of a sample.
  EXPECT_EQ(r.diagnostics.back().message.find("sample"), std::string::npos)
      << r.diagnostics.back().message;
  // Below the bound the painting that finds a fault gathers the facts up to
  // it; above, a fault leaves no facts (the sample is painted only without one).
  write_file("config.txt", k + "if:y<60\nthen:1,2,3\nelse:0,(1,2\n");
  // The bound is still 2048 pixels, below the size of the picture. The else line's fault at y = 60
  // therefore leaves no facts at all.
  const std::shared_ptr<const RunTrace> sampled = look_at_run(path("config.txt"), options);
  EXPECT_FALSE(sampled->facts.has_value());
  // The bound now equals the number of pixels, which is still within it, so the painting is looked
  // at whole.
  options.facts_pixel_bound = 128 * 64;
  const std::shared_ptr<const RunTrace> whole = look_at_run(path("config.txt"), options);
  ASSERT_TRUE(whole->facts.has_value());
  EXPECT_TRUE(whole->facts->before_fault);
  // Rows 0 to 59 are painted before the fault at the first pixel of row 60, which makes 7680
  // pixels.
  EXPECT_EQ(whole->facts->facts.pixels, 128 * 60);
}

TEST_F(FactsTest, PastTheSizeWhereEveryRowIsPaintedNoPartIsCalledDead) {
  // 2100 x 2100 pixels: a sample, and too many to paint at every key.
  write_file("in.bmp", bmp_header(2100, 2100));
  write_file("config.txt", k + "if:x>w\nthen:1,2,3\nif:1\nthen:x*0+300,0,0\n");
  // The last argument is the number of pixels up to which the count is exact. It allows 100 of the
  // 2100 rows, so these facts come from a sample.
  const CheckReport r = check::check_file(path("config.txt").c_str(), nullptr, 2100 * 100);
  // What the sample shows of the values is said, with the sample.
  ASSERT_TRUE(r.trace->facts.has_value());
  EXPECT_GT(r.trace->facts->row_step, 1);
  EXPECT_EQ(diagnostic_summaries(r, new_warning),
            std::vector<std::string>{"6:6 warning colour-wraps"})
      << check::render_text(r, false);
}

// rulepaint-check counts every pixel up to 4096 x 4096: a rule that a row
// sample aliases with (every 2nd row of 480), or that holds on two rows of
// 1024, is counted as painted.
TEST_F(FactsTest, TheCheckersFactsAreExactUpTo4096By4096) {
  // Each row has the condition twice, as rule text and as a C++ function that counts the same
  // pixels independently. The two must be changed together.
  const struct {
    int32_t width;
    int32_t height;
    const char* condition;
    bool (*holds)(int64_t x, int64_t y);
    const char* region;  // nullptr: none said
  } cases[] = {
      {640, 480, "y%2=1", [](int64_t, int64_t y) { return y % 2 == 1; }, nullptr},
      {1024, 1024, "y>1021", [](int64_t, int64_t y) { return y > 1021; },
       "rows 1022 to 1023 (the top 2 rows)"},
      {4096, 4096, "(x*7+y*3)%5<2", [](int64_t x, int64_t y) { return (x * 7 + y * 3) % 5 < 2; },
       nullptr},
      {4095, 17, "y%3=0&x%64<5", [](int64_t x, int64_t y) { return y % 3 == 0 && x % 64 < 5; },
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.condition);
    write_file("in.bmp", bmp_header(static_cast<uint32_t>(c.width), static_cast<uint32_t>(c.height)));
    // The else line takes every pixel that the condition leaves, so the two parts have to add up
    // to the whole picture.
    const CheckReport r =
        check(k + "if:" + c.condition + "\nthen:0,0,255\nelse:0,255,0\n");
    int64_t exact = 0;
    for (int64_t y = 0; y < c.height; ++y) {
      for (int64_t x = 0; x < c.width; ++x) exact += c.holds(x, y) ? 1 : 0;
    }
    const check::Summary s = check::summarize(r);
    ASSERT_EQ(s.rules.size(), 1u);
    // 0 rows used is how the summary says that it counted the whole picture and took no sample.
    EXPECT_EQ(s.rows_used, 0);
    EXPECT_EQ(s.rules[0].then_part.pixels, exact);
    EXPECT_EQ(s.rules[0].else_part.pixels, int64_t{c.width} * c.height - exact);
    EXPECT_EQ(diagnostic_summaries(r, new_warning), std::vector<std::string>{});
    const std::string text = check::render_explain(r, s);
    // The number is printed without 'about', the word that marks an estimate. For 640 x 480 and
    // y%2=1 it is 240 rows of 640, which is 153600 pixels.
    EXPECT_NE(text.find("  then paints " + std::to_string(exact) + " pixels"), std::string::npos)
        << text;
    if (c.region != nullptr) {
      EXPECT_NE(text.find(c.region), std::string::npos) << text;
    }
    EXPECT_NE(check::render_json(r).find("\"sampled\": false"), std::string::npos);
  }
}

// Above the bound the counts are estimates and say so: the sample's rows
// do not alias with y%2, and the JSON names the rows used.
TEST_F(FactsTest, ASampledCountReadsAsAnEstimate) {
  write_file("in.bmp", bmp_header(640, 480));
  write_file("config.txt", k + "if:y%2=1\nthen:0,0,255\n");
  // Room for 69 of the 480 rows. 480 / 69 is about 6.96, and the step is given as the nearest
  // whole number, 7.
  const CheckReport r = check::check_file(path("config.txt").c_str(), nullptr, 640 * 69);
  const check::Summary s = check::summarize(r);
  EXPECT_EQ(s.rows_used, 69);
  EXPECT_EQ(s.row_step, 7);
  ASSERT_EQ(s.rules.size(), 1u);
  // The part's count covers the sampled rows alone, so it is scaled by 480 / 69 here. The true
  // count is 240 rows of 640 pixels.
  const double estimate = static_cast<double>(s.rules[0].then_part.pixels) * 480 / 69;
  // One sampled row stands for about 6.96 rows of the picture, or some 4452 pixels. The tolerance
  // is kSampleErrorRows such rows, so it follows the constant that it tests.
  EXPECT_NEAR(estimate, 640 * 240, kSampleErrorRows * 640.0 * 480 / 69);
  const std::string text = check::render_explain(r, s);
  EXPECT_NE(text.find("  then paints about "), std::string::npos) << text;
  EXPECT_NE(text.find(" pixels, from 1 row in 7 (about "), std::string::npos) << text;
  EXPECT_NE(text.find("a sample of 69 of its 480 rows"), std::string::npos) << text;
  EXPECT_NE(check::render_json(r).find("\"sampled\": true, \"rows_used\": 69"), std::string::npos);
  EXPECT_EQ(diagnostic_summaries(r, new_warning), std::vector<std::string>{});
}

// Without facts --explain says why, for this file.
TEST_F(FactsTest, NoFactsSayWhy) {
  write_file("short.bmp", "BM");
  // Each row stops at a different stage: opening the template, reading its header, reading the
  // rules, finding a rule, painting. The last row sets its own bound of 8 rows, because a fault
  // leaves no facts only when the picture is above the bound.
  const struct {
    std::string config;
    uint64_t exact_up_to;
    const char* why;
  } cases[] = {
      {"missing.bmp\nout.bmp\nif:1\n", kCheckFactsPixelBound, "the template cannot be opened"},
      {"short.bmp\nout.bmp\nif:1\n", kCheckFactsPixelBound, "the template holds no whole header"},
      {k + "if:1\nthen:1,2,3\nif:X\n", kCheckFactsPixelBound, "rulepaint stops at the bad line 5;"},
      {k, kCheckFactsPixelBound, "there is no rule"},
      {k + "if:y>9\nthen:(x,0,0\n", 128 * 8, "painting stops at a fault"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.config);
    write_file("config.txt", c.config);
    const CheckReport r = check::check_file(path("config.txt").c_str(), nullptr, c.exact_up_to);
    const std::string text = check::render_explain(r, check::summarize(r));
    // The reason has to open the text, so rfind is held to position 0; what follows it is not
    // compared.
    EXPECT_EQ(text.rfind(std::string("no facts: ") + c.why, 0), 0u) << text;
  }
}

// A sample of most rows is no "1 row in 1": it says how many rows it took.
TEST_F(FactsTest, ASampleOfMostRowsSaysHowMany) {
  write_file("in.bmp", bmp_header(640, 480));
  write_file("config.txt", k + "if:y%2=1\nthen:0,0,255\n");
  // Room for 400 of the 480 rows. 480 / 400 is 1.2, which gives a step of 1, and '1 row in 1'
  // would claim the whole picture.
  const CheckReport r = check::check_file(path("config.txt").c_str(), nullptr, 640 * 400);
  const check::Summary s = check::summarize(r);
  EXPECT_EQ(s.rows_used, 400);
  EXPECT_EQ(s.row_step, 1);
  const std::string text = check::render_explain(r, s);
  EXPECT_NE(text.find(" pixels, from 400 of 480 rows (about "), std::string::npos) << text;
  EXPECT_EQ(text.find("1 row in 1"), std::string::npos) << text;
}

TEST_F(FactsTest, ExplainSaysWhatEachRulePaintsAndWhere) {
  const CheckReport r = check(k + "if:x<64\nthen:0,0,255\nif:y<40\nthen:x,y*6,0\nelse:9,9,9\n");
  const std::string text = check::render_explain(r, check::summarize(r));
  // Columns 0 to 63 on 64 rows are 4096 pixels, half the picture. The three texts stand for blue,
  // green and red in that order, so 0,0,255 is red.
  EXPECT_NE(text.find("rule 1 (line 3, then line 4): if:x<64\n"
                      "  the condition holds at columns 0 to 63 (the left 64)\n"
                      "  then paints 4096 pixels (50.0%)\n"
                      "    blue 0: 0\n    green 0: 0\n    red 255: 255\n"),
            std::string::npos)
      << text;
  // Rule 1 leaves columns 64 to 127. Of these, rows 0 to 39 give 64 * 40 = 2560 pixels and the
  // other 24 rows give 1536. The range of x starts at 64 because only pixels that reach the rule
  // count, and y*6 ends at 39 * 6 = 234. The shares are exactly 31.25 and 18.75, and ties go to
  // the even digit: 31.2 and 18.8.
  EXPECT_NE(text.find("rule 2 (line 5, then line 6, else line 7): if:y<40\n"
                      "  the condition holds at rows 0 to 39 (the bottom 40 rows), of the pixels "
                      "the rules above leave\n"
                      "  then paints 2560 pixels (31.2%)\n"
                      "    blue x: 64 to 127\n    green y*6: 0 to 234\n    red 0: 0\n"
                      "  else paints 1536 pixels (18.8%)\n"),
            std::string::npos)
      << text;
  // 4096 + 2560 + 1536 is 8192, so no pixel is left over.
  EXPECT_NE(text.find("no rule: 0 pixels (0.0%), black\n"), std::string::npos) << text;
  const std::string json = check::render_json(r);
  EXPECT_NE(json.find("\"then_facts\": {\"pixels\": 4096, \"share\": 0.500000"), std::string::npos)
      << json;
  EXPECT_NE(json.find("\"region\": \"rows 0 to 39 (the bottom 40 rows)\""), std::string::npos);
  EXPECT_NE(json.find("\"facts\": {\"pixels\": 8192, \"row_step\": 1"), std::string::npos);
}

TEST_F(FactsTest, TheToolExplainsOnRequest) {
  write_file("config.txt", k + "if:x<64\nthen:0,0,255\n");
  RunResult r = run_program(RULEPAINT_CHECK_BIN, {"--explain"});
  EXPECT_EQ(r.status, 0);
  // 54 + 128 * 64 * 3 = 24630 bytes. The usual line comes first and the explanation follows it.
  EXPECT_EQ(r.out.rfind("rulepaint will paint the picture (24630 bytes)\nthe picture: 128 x 64", 0),
            0u)
      << r.out;
  EXPECT_NE(r.out.find("rule 1 (line 3, then line 4): if:x<64\n"), std::string::npos) << r.out;
  // Without the option the same file gives that one line and nothing more.
  EXPECT_EQ(run_program(RULEPAINT_CHECK_BIN).out, "rulepaint will paint the picture (24630 bytes)\n");
}

// The facts of every shipped example against a count of its own: each pixel
// through the rules with the reference evaluator.
TEST(ExplainFacts, MatchAPixelByPixelCountOnTheExamples) {
  const std::filesystem::path examples = std::filesystem::path(RULEPAINT_SOURCE_DIR) / "examples";
  int checked = 0;
  for (const auto& entry : std::filesystem::directory_iterator(examples)) {
    const std::filesystem::path config = entry.path() / "config.txt";
    if (!std::filesystem::exists(config)) continue;
    const CheckReport r = check::check_file(config.c_str());
    const check::Summary s = check::summarize(r);
    // ASSERT, because the trace is dereferenced and its rules are walked below, which needs a file
    // that was painted.
    ASSERT_TRUE(s.painted) << config;
    const RunTrace& trace = *r.trace;
    const ImageSize size = trace.size;
    // last_rule is an index from 0, so the number of rules is one more.
    const int rules = trace.rule_table.last_rule + 1;
    ASSERT_EQ(static_cast<int>(s.rules.size()), rules);
    // Held by pointer so that a program stays where it is when the vector grows; the lists below
    // keep plain pointers to them.
    std::vector<std::unique_ptr<Program>> programs;
    auto compiled = [&](const char* text) {
      programs.emplace_back(new Program);
      // EXPECT, since an ASSERT returns without a value and cannot stand in a lambda that returns
      // a pointer.
      EXPECT_TRUE(compile_expression(text, *programs.back()));
      return programs.back().get();
    };
    struct Count {
      int64_t pixels = 0;
      // The bounds start at the wrong ends, so the first value counted sets both low and high.
      int32_t low[3] = {INT32_MAX, INT32_MAX, INT32_MAX};
      int32_t high[3] = {INT32_MIN, INT32_MIN, INT32_MIN};
    };
    std::vector<Count> then_counts(static_cast<size_t>(rules)), else_counts(static_cast<size_t>(rules));
    int64_t unserved = 0;
    // thens and elses are flat, with colour i of rule n at n * 3 + i. A rule without an else line
    // still puts in its three texts, which keeps the places of the later rules right.
    std::vector<const Program*> conditions, thens, elses;
    for (int n = 0; n < rules; ++n) {
      const Rule& rule = trace.rule_table.rules[n];
      conditions.push_back(compiled(rule.condition));
      for (int i = 0; i < 3; ++i) {
        thens.push_back(compiled(rule.then_expr[i]));
        elses.push_back(compiled(rule.else_expr[i]));
      }
    }
    for (int32_t y = 0; y < size.height; ++y) {
      for (int32_t x = 0; x < size.width; ++x) {
        const ExpressionVariables at{x, y, size.width, size.height};
        int n = 0;
        for (; n < rules; ++n) {
          const bool holds = run_program(*conditions[static_cast<size_t>(n)], at).value != 0;
          // A condition that is 0 passes the pixel to the next rule only if this rule has no else
          // line. With one, the pixel is served here.
          if (!holds && trace.rule_table.rules[n].has_else == 0) continue;
          Count& c = (holds ? then_counts : else_counts)[static_cast<size_t>(n)];
          const std::vector<const Program*>& texts = holds ? thens : elses;
          ++c.pixels;
          for (int i = 0; i < 3; ++i) {
            const int32_t v = run_program(*texts[static_cast<size_t>(n * 3 + i)], at).value;
            c.low[i] = std::min(c.low[i], v);
            c.high[i] = std::max(c.high[i], v);
          }
          // The first rule that serves a pixel is the only one to count it. The break also leaves
          // n below rules, which the line after the loop relies on.
          break;
        }
        unserved += n == rules ? 1 : 0;
      }
    }
    // Every pixel of the picture is in the summary, so the counts compared below are exact and not
    // from a sample.
    EXPECT_EQ(s.pixels, int64_t{size.width} * size.height) << config;
    EXPECT_EQ(s.unserved, unserved) << config;
    for (int n = 0; n < rules; ++n) {
      const check::RuleSummary& rule = s.rules[static_cast<size_t>(n)];
      const Count* counts[] = {&then_counts[static_cast<size_t>(n)], &else_counts[static_cast<size_t>(n)]};
      const check::BranchSummary* branches[] = {&rule.then_part, &rule.else_part};
      for (int b = 0; b < 2; ++b) {
        EXPECT_EQ(branches[b]->pixels, counts[b]->pixels) << config << " rule " << n + 1;
        // A branch without pixels still has the starting extremes in low and high, and one that is
        // not written has no colours to compare, so only the pixel count is checked for these.
        if (counts[b]->pixels == 0 || !branches[b]->written) continue;
        for (int i = 0; i < 3; ++i) {
          EXPECT_EQ(branches[b]->colours[i].smallest, counts[b]->low[i]) << config << " " << n;
          EXPECT_EQ(branches[b]->colours[i].largest, counts[b]->high[i]) << config << " " << n;
        }
      }
    }
    ++checked;
  }
  // Folders without a config.txt are passed over above, so a wrong path or emptied examples could
  // leave nothing to check. This keeps such a run from passing.
  EXPECT_GE(checked, 5);
}

}  // namespace
}  // namespace rulepaint::testing
