// rulepaint-check on the mistakes people make: each draws its diagnostics at
// the right line and column, with rulepaint's own stop marked; and the tool's
// command line, its exit statuses and that it leaves the folder as it was.
#include "check/check.h"
#include "look.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "check/render.h"
#include "check_fixture.h"
#include "support/bin_fixture.h"

namespace rulepaint::testing {
namespace {

using check::CheckReport;
using check::Diagnostic;

// The diagnostics of the mistakes table: the warnings for silent traps have
// their own table (warnings_test.cpp).
bool not_a_trap_warning(const Diagnostic& d) {
  // Errors and notes pass. long_line_exact is dropped by its kind, whatever its severity, so that
  // a row with a long line, such as the one built on comment60, lists only its errors and the
  // stops-here note.
  return d.severity() != check::Severity::warning && d.kind != check::Kind::long_line_exact;
}

// Tests that compare through this say nothing about warnings. Those that call diagnostic_summaries
// without a filter also show that no warning was drawn.
std::vector<std::string> summary(const CheckReport& report) {
  return diagnostic_summaries(report, not_a_trap_warning);
}

class CheckTest : public CheckFolderTest {};
using Mistake = CheckCase;

const std::string k = "in.bmp\nout.bmp\n";

TEST_F(CheckTest, EveryMistakeAtItsPlace) {
  // The line has 60 characters before its line feed and one read takes 49 at most. The reads give
  // 49 and then 11 characters, so a line after it has a number one higher for rulepaint than in
  // the file.
  const std::string comment60 = "#" + std::string(59, '-') + "\n";  // read as two lines
  // Lines and columns count from 1: in 'if:x<5 # left half' the '#' is the 8th byte, hence 3:8.
  // 0:0 marks a finding that belongs to no line. The stops-here note comes right after the error
  // where rulepaint stops, and later errors carry none. The row with a NUL gives its length, 6,
  // because a string built from the bare literal would end at that NUL.
  const Mistake mistakes[] = {
      {"comment after a condition",
       k + "if:x<5 # left half\nthen:1,2,3\n",
       {"3:8 error after-hash", "3:8 note stops-here"}},
      {"chained comparison",
       k + "if:10<x<20\nthen:1,2,3\n",
       {"3:4 error comparison-fault", "3:4 note stops-here"}},
      {"nothing after the colon", k + "if:\n", {"3:4 error empty-text", "3:4 note stops-here"}},
      {"a NUL ends what the reader sees",
       k + std::string("if:\0x\n", 6),
       {"3:4 error empty-text", "3:4 note stops-here"}},
      {"two expressions", k + "if:1\nthen:1,2\n", {"4:6 error field-count", "4:6 note stops-here"}},
      {"commas only", k + "if:1\nelse:,,\n", {"4:6 error field-count", "4:6 note stops-here"}},
      {"upper-case variable", k + "if:X<5\n", {"3:4 error bad-character", "3:4 note stops-here"}},
      {"bad character in the third field",
       k + "if:1\nthen:1, 2,a\n",
       {"4:11 error bad-character", "4:11 note stops-here"}},
      {"lone CR in a condition, CR LF line ends",
       k + "if:x\r<1\r\nthen:1,2,3\r\n",
       {"3:5 error bad-character", "3:5 note stops-here"}},
      {"bare keyword on the last line",
       k + "if:1\nthen",
       {"4:1 error bare-keyword", "4:1 note stops-here"}},
      {"no if line", k + "# nothing\n", {"0:0 error no-rule", "0:0 note stops-here"}},
      {"file ends in the names", "in.bmp\nout.bmp", {"0:0 error no-rule", "0:0 note stops-here"}},
      {"if with a blank before it",
       k + " if:x\nthen:1,2,3\n",
       {"3:1 error no-rule", "3:1 note stops-here"}},
      {"upper-case If", k + "If:x\n", {"3:1 error no-rule", "3:1 note stops-here"}},
      {"the only if line misspelt",
       k + "# red\nfi:x<2\nthen:1,2,3\n",
       {"4:1 error no-rule", "4:1 note stops-here"}},
      {"the only if line without its colon",
       k + "if x<2\nthen:1,2,3\n",
       {"3:1 error no-rule", "3:1 note stops-here"}},
      {"every bad line, the first where rulepaint stops",
       k + "if:1\nthen:1\nif:x!=1\nelse:\n",
       {"4:6 error field-count", "4:6 note stops-here", "5:5 error bad-character",
        "6:6 error empty-text"}},
      {"a long line moves rulepaint's count",
       k + comment60 + "if:x.5\n",
       {"4:5 error bad-character", "4:5 note stops-here"}},
      {"missing template",
       "nothere.bmp\nout.bmp\nif:1\n",
       {"1:1 error template-unopenable", "1:1 note stops-here"}},
      {"output in a missing folder",
       "in.bmp\nno/such/out.bmp\nif:1\n",
       {"2:1 error output-unopenable", "2:1 note stops-here"}},
      {"output is the template",
       "in.bmp\n./in.bmp\nif:X\n",
       {"2:1 error output-is-input", "2:1 note stops-here", "3:4 error bad-character"}},
      {"output is config.txt",
       "in.bmp\nconfig.txt\nif:1\n",
       {"2:1 error output-is-input", "2:1 note stops-here"}},
      {"every error of the names and the rules",
       "nothere.bmp\n\nthen:1\n",
       {"1:1 error template-unopenable", "1:1 note stops-here", "2:1 error output-unopenable",
        "3:6 error field-count", "0:0 error no-rule"}},
      {"a fault in a then text a pixel reaches",
       k + "if:y*w+x>4\nthen:0,(1,2\n",
       {"4:8 error bracket-fault", "4:8 note stops-here"}},
      {"a fault behind a stop at the output is found now, not after the fix",
       "in.bmp\nno/such/out.bmp\nif:y*w+x>4\nthen:0,(1,2\n",
       {"2:1 error output-unopenable", "2:1 note stops-here", "4:8 error bracket-fault"}},
      {"and behind an output that is the template",
       "in.bmp\nin.bmp\nif:1\nthen:0,1<2<3,2\n",
       {"2:1 error output-is-input", "2:1 note stops-here", "4:8 error comparison-fault"}},
      {"a fault no pixel reaches is no error", k + "if:0\nthen:(,(,(\nelse:1,2,3\n", {}},
      {"the later then line is the one that faults",
       k + "if:1\nthen:1,2,3\nthen:1,2,3<4<5\n",
       {"5:10 error comparison-fault", "5:10 note stops-here"}},
      {"lines after the tenth if are never read",
       k + "if:1\nif:1\nif:1\nif:1\nif:1\nif:1\nif:1\nif:1\nif:1\nif:1\nif:X\n",
       {}},
  };
  // The rows share one folder, and check writes the row's text as config.txt before it reads it.
  // EXPECT rather than ASSERT lets the remaining rows run after one fails, and m.what names the
  // row.
  for (const Mistake& m : mistakes) {
    EXPECT_EQ(summary(check(m.config)), m.diagnostics) << m.what;
  }
}

TEST_F(CheckTest, EveryErrorAtOnceAndTheForecastStaysRulepaints) {
  // Three bad lines and a text that faults: rulepaint stops at the first;
  // the check names each later one as where rulepaint stops once those above
  // are mended.
  const CheckReport r = check(k + "if:x<2 a\nthen:1,2\nif:\nthen:1,2,3\nif:x<(3\nthen:1,2,3\n");
  EXPECT_EQ(diagnostic_summaries(r),
            (std::vector<std::string>{"3:8 error bad-character", "3:8 note stops-here",
                                      "4:6 error field-count", "5:4 error empty-text",
                                      "7:4 error bracket-fault"}))
      << check::render_text(r, false);
  EXPECT_EQ(r.rulepaint.stdout_bytes, "error found in line 3\n");
  EXPECT_EQ(r.rulepaint.status, 1);
  // One ending for each error after the first. The wording turns from 'error' to 'errors' once two
  // stand above. The last names a pixel instead of a line, since a bracket fault shows itself only
  // when a pixel needs the text.
  const std::string ends[] = {
      "; once the error above is mended, rulepaint stops here and prints \"error found in line 4\"",
      "; once the errors above are mended, rulepaint stops here and prints \"error found in line "
      "5\"",
      "; once the errors above are mended, pixel (0, 0) is the first to need it"};
  // Entries 0 and 1 are the first error and its note, so the later errors start at index 2.
  for (int i = 0; i < 3; ++i) {
    EXPECT_NE(r.diagnostics[static_cast<size_t>(2 + i)].message.find(ends[i]), std::string::npos)
        << r.diagnostics[static_cast<size_t>(2 + i)].message;
  }
}

TEST_F(CheckTest, LinesPastABadIfLineAreItsOwnNotTheRuleAbove) {
  // Once line 5 is mended its then line is its rule's: the rule above keeps
  // its own then line, whose fault rulepaint meets then.
  const CheckReport r =
      check(k + "if:y>0\nthen:(x,0,0\nif:x mod 3\nthen:1,2,3\nelse:4,5,6\n");
  EXPECT_EQ(diagnostic_summaries(r),
            (std::vector<std::string>{"5:6 error bad-character", "5:6 note stops-here",
                                      "4:6 error bracket-fault"}))
      << check::render_text(r, false);
  EXPECT_EQ(r.rulepaint.stdout_bytes, "error found in line 5\n");
  ASSERT_EQ(r.rules.size(), 1u);
  EXPECT_EQ(r.rules[0].then_line, 4);
  EXPECT_EQ(r.rules[0].else_line, 0);
}

TEST_F(CheckTest, ShortTemplateAndTheFileItself) {
  // Two bytes open well but end inside the header, so the finding is template-short and not
  // template-unopenable.
  write_file("short.bmp", "BM");
  EXPECT_EQ(summary(check("short.bmp\nout.bmp\nif:1\n")),
            (std::vector<std::string>{"1:1 error template-short", "1:1 note stops-here"}));
  // Calls check_file itself, because the fixture's check would first write the config file that
  // has to be absent here.
  const CheckReport missing = check::check_file(path("nothere.txt").c_str());
  EXPECT_EQ(summary(missing),
            (std::vector<std::string>{"0:0 error config-unreadable", "0:0 note stops-here"}));
  // The forecast repeats what rulepaint prints, which names config.txt, and not the path that was
  // given to the checker.
  EXPECT_EQ(missing.rulepaint.stdout_bytes, "config.txt file open failed\n");
  // No value means that no output was begun. That differs from a run which stops while painting,
  // where the bytes written so far are counted.
  EXPECT_FALSE(missing.rulepaint.output_bytes.has_value());
  // On Linux a folder can be opened for reading and fails only at the first read. It needs a case
  // of its own to show that it ends like a missing file.
  std::filesystem::create_directory(path("folder.txt"));
  const CheckReport folder = check::check_file(path("folder.txt").c_str());
  EXPECT_EQ(summary(folder),
            (std::vector<std::string>{"0:0 error config-unreadable", "0:0 note stops-here"}));
  EXPECT_EQ(folder.rulepaint.stdout_bytes, "config.txt file open failed\n");
}

TEST_F(CheckTest, OutputThroughADanglingLinkIsJudgedWhereItLeads) {
  // Both links are relative, so they lead from the test's folder. lost.bmp points into a folder
  // that does not exist and cannot be created through; new.bmp points at a name that is merely
  // free, so opening it for writing makes made.bmp.
  std::filesystem::create_symlink("nodir/x.bmp", path("lost.bmp"));
  std::filesystem::create_symlink("made.bmp", path("new.bmp"));
  EXPECT_EQ(summary(check("in.bmp\nlost.bmp\nif:1\n")),
            (std::vector<std::string>{"2:1 error output-unopenable", "2:1 note stops-here"}));
  // Paints for real with the config.txt that the check just wrote, so that the forecast is held
  // against the program itself.
  EXPECT_EQ(run().out, "file lost.bmp open failed\n");
  EXPECT_EQ(summary(check("in.bmp\nnew.bmp\nif:1\n")), std::vector<std::string>{});
  // Has to come before the next run, which creates made.bmp through the link.
  EXPECT_FALSE(exists("made.bmp"));  // the check creates nothing
  EXPECT_EQ(run().status, 0);
  // A 54 byte header and 3 bytes for each of 4 x 2 pixels, 78 in all. A row of 4 pixels is 12
  // bytes, a multiple of 4, so it needs no padding.
  EXPECT_EQ(read_file("made.bmp").size(), 54u + 3 * 4 * 2);
}

TEST_F(CheckTest, MessagesSayWhatAndWhere) {
  CheckReport r = check(k + "if:x<5 # left half\n");
  ASSERT_EQ(r.diagnostics.size(), 2u);
  // The end column is the last byte of the range, not the one after it: '# left half' is 11 bytes
  // long and runs from column 8 to 18.
  EXPECT_EQ(r.diagnostics[0].end_column, 18);
  EXPECT_EQ(r.diagnostics[0].message,
            "'#' does not start a comment here: rulepaint reads '# left half' as part of the "
            "rule text; comments are lines of their own (any line that does not start with if:, "
            "then: or else:), such as '# left half'");
  // The fix belongs to the error; the note only tells where rulepaint stops.
  EXPECT_TRUE(r.diagnostics[1].fixes.empty());
  EXPECT_EQ(r.diagnostics[1].message, "rulepaint stops here and prints \"error found in line 3\"");

  r = check(k + "fi:x<2\n");
  // With no if line at all, the message picks out the line that was most likely meant as one and
  // shows it mended. The next check does the same for a blank before the keyword.
  EXPECT_EQ(r.diagnostics[0].message,
            "no if line is read: 'fi:x<2' is ignored: 'fi' is no keyword; write 'if:x<2'");
  r = check(k + " if:x<2\n");
  EXPECT_EQ(r.diagnostics[0].message,
            "no if line is read: ' if:x<2' is ignored: the blank before 'if' makes it part of the "
            "keyword; write 'if:x<2'");

  r = check(k + "if:1\nthen:1,2\n");
  EXPECT_EQ(r.diagnostics[0].message,
            "2 expressions where three are needed (blue, green, red, separated by commas)");

  r = check(k + "if:y*w+x>5\nthen:1<x<3,0,0\n");
  // y*w+x numbers the pixels row by row from 0. The first above 5 is number 6, which is x = 2, y =
  // 1 in a picture 4 wide. Six pixels are written before it: 54 + 6 * 3 = 72 bytes. The '1<x&x<5'
  // in the message is a fixed example and is not built from the user's text.
  EXPECT_EQ(r.diagnostics[0].message,
            "'1<x<3' holds two comparisons at one bracket level with no & or | between them "
            "(write 1<x&x<5, not 1<x<5); pixel (2, 1) is the first to need it, so rulepaint stops "
            "after 6 pixels (72 bytes)");
  EXPECT_EQ(r.rulepaint.output_bytes, 72u);
  r = check("in.bmp\nno/out.bmp\nif:y*w+x>5\nthen:1<x<3,0,0\n");
  // Entry 2, after the output's error and its note. The same pixel is named, but the sentence now
  // depends on the error above, and there is no byte count because this run stops before it
  // writes.
  EXPECT_EQ(r.diagnostics.at(2).message,
            "'1<x<3' holds two comparisons at one bracket level with no & or | between them "
            "(write 1<x&x<5, not 1<x<5); once the error above is mended, pixel (2, 1) is the "
            "first to need it, so rulepaint stops after 6 pixels (72 bytes)");
  EXPECT_FALSE(r.rulepaint.output_bytes.has_value());

  // Which bracket fault, as the compiler meets it from the left.
  const std::pair<const char*, const char*> brackets[] = {
      {"(x+1", "'(x+1' has a '(' without its ')' (close it where the bracket ends); pixel (0, 0)"},
      {"x+1)*(2",
       "'x+1)*(2' has a ')' without its '(' (remove it, or open the bracket it closes); pixel"},
      {"(x#)",
       "'(x#)' has a '#' inside an open bracket, which ends the expression there (close the "
       "bracket before the '#'); "},
  };
  // rfind with position 0 can match only at the start, so a result of 0 means that the message
  // begins with these words. 'x+1)*(2' has a ')' and a '(' that both lack a partner, and the ')'
  // is named because it comes first.
  for (const auto& [text, message] : brackets) {
    r = check(k + "if:1\nthen:0," + text + ",0\n");
    EXPECT_EQ(r.diagnostics.at(0).message.rfind(message, 0), 0u) << r.diagnostics[0].message;
  }
  r = check(k + "if:0\nthen:0,x+1),0\nelse:1,2,3\n");
  // if:0 sends every pixel to the else line. The fault is still told, but the message says that no
  // pixel needs the text, and the mistakes table accordingly expects no error for such a file.
  EXPECT_EQ(
      r.diagnostics.at(0).message.rfind("'x+1)' has a ')' without its '(' (remove it, or open "
                                        "the bracket it closes): no pixel",
                                        0),
      0u)
      << r.diagnostics[0].message;

  // A text cut by a long line: what rulepaint holds is not what the line shows.
  r = check(k + "if:1\nthen:0,0,(" + std::string(41, '1') + ")\n");
  // 'then:0,0,(' fills columns 1 to 10, so 39 of the 41 ones fit up to column 49. The last two and
  // the ')' fall to the next read, which is why a bracket that is closed in the file counts as
  // open here.
  EXPECT_EQ(r.diagnostics.at(0).message.rfind(
                "'(" + std::string(39, '1') +
                    "' (rulepaint cuts the line after column 49, so the text ends there) has a "
                    "'(' without its ')'",
                0),
            0u)
      << r.diagnostics[0].message;

  r = check(k + "if:0\nthen:0,0,(" + std::string(41, '1') + ")\nelse:1,2,3\n");
  // The same cut under a condition that is 0 everywhere: the message has to carry both the note on
  // the cut and the ending for a text that no pixel needs.
  EXPECT_EQ(r.diagnostics.at(0).message.rfind(
                "'(" + std::string(39, '1') +
                    "' (rulepaint cuts the line after column 49, so the text ends there) has a "
                    "'(' without its ')' (close it where the bracket ends): no pixel",
                0),
            0u)
      << r.diagnostics[0].message;

  r = check(k + "if:0\nthen:0,1<x<2,0\nelse:1,2,3\n");
  EXPECT_EQ(r.diagnostics.at(0).message.rfind("'1<x<2' holds two comparisons at one bracket level "
                                              "(write 1<x&x<5, not 1<x<5): no pixel",
                                              0),
            0u)
      << r.diagnostics[0].message;

  // A name with a tab and a byte above 0x7F, shown escaped.
  r = check("in\t\xE9.bmp\nout.bmp\nif:1\n");
  // The escape \xE9 in the name above ends at the dot, which is no hex digit; a digit or a letter
  // from a to f there would be taken into it. The doubled backslashes are the escaped form as the
  // message prints it.
  EXPECT_EQ(r.diagnostics[0].message,
            "the template 'in\\t\\xE9.bmp' cannot be opened: No such file or directory");

  // A name line of 99 characters or more: the rest is read as the next line.
  const std::string name99 = std::string(95, 'a') + ".bmp";
  // 95 + 4 = 99 characters, exactly one full read of a name. The file has to exist under that
  // name, or the check would stop at the template before it shows how the rest of the line is
  // read.
  write_file(name99, bmp_header(4, 2));
  r = check(name99 + "out.bmp\nif:X\n");
  EXPECT_EQ(summary(r),
            (std::vector<std::string>{"2:4 error bad-character", "2:4 note stops-here"}));
  EXPECT_EQ(r.diagnostics[0].rulepaint_line, 3);
  EXPECT_EQ(r.rulepaint.stdout_bytes, "error found in line 3\n");
  r = check(name99 + "\nout.bmp\nif:1\n");
  // Nothing but the line feed is left for the second read, so the output's name is empty. Column
  // 100 is the place of that line feed, just past the 99 characters of the name.
  EXPECT_EQ(summary(r),
            (std::vector<std::string>{"1:100 error output-unopenable", "1:100 note stops-here"}));
  EXPECT_EQ(r.diagnostics[0].message,
            "the output '' cannot be created: the name is empty; the template's name took all 99 "
            "characters of its read, so the line feed after it was read as the output's name; "
            "shorten the template's name to 98 characters");
  r = check(name99 + "no/such/out.bmp\nif:1\n");
  EXPECT_EQ(summary(r),
            (std::vector<std::string>{"1:100 error output-unopenable", "1:100 note stops-here"}));

  // A long line: rulepaint counts one line more from there on.
  r = check(k + "#" + std::string(59, '-') + "\nif:X\n");
  EXPECT_EQ(r.diagnostics[0].rulepaint_line, 5);
  EXPECT_NE(check::render_text(r, false).find("(rulepaint: line 5) [bad-character]"),
            std::string::npos);
}

TEST_F(CheckTest, TextShowsTheLineWithACaret) {
  const CheckReport r = check(k + "if:x<5 # left half\n");
  const std::string file = path("config.txt").string();
  // The whole report, byte for byte. Seven spaces put the caret in column 8, and the caret with
  // ten tildes covers columns 8 to 18. The closing count leaves out the note, so it says 1 error.
  EXPECT_EQ(check::render_text(r, false),
            file +
                ":3:8: error: '#' does not start a comment here: rulepaint reads '# left "
                "half' as part of the rule text; comments are lines of their own (any line that "
                "does not start with if:, then: or else:), such as '# left half' [after-hash]\n"
                "if:x<5 # left half\n"
                "       ^~~~~~~~~~~\n"
                "fix: move the comment to a line of its own\n" +
                file +
                ":3:8: note: rulepaint stops here and prints \"error found in line 3\" "
                "[stops-here]\n"
                "1 error\n");
  // A fix of one edit shows its text under the caret, at its column.
  EXPECT_NE(check::render_text(check(k + "if:x=>3\nthen:1,2,3\n"), false)
                .find("if:x=>3\n    ^~\n    >=\n"),
            std::string::npos);
  // The same report with colour asked for. The sequence looked for turns on bold red just before
  // the word 'error:'.
  const std::string coloured = check::render_text(r, true);
  EXPECT_NE(coloured.find("\033[1;31merror:"), std::string::npos);

  // A line too long to read at a glance shows the window around its caret,
  // "..." for what is left out, the caret still under its byte.
  const std::string text =
      check::render_text(check(k + std::string(245, '-') + "if:X\n"), false);
  // 245 is five reads of 49, so the sixth read starts at 'if:X' and takes it as a rule line. The
  // window holds 160 bytes of the line: 156 dashes and the 4 of 'if:X'.
  const std::string window = "..." + std::string(156, '-') + "if:X\n";
  const size_t shown = text.find(window);
  ASSERT_NE(shown, std::string::npos) << text;
  // With the three dots the X is the 163rd character shown, so 162 spaces come before the caret.
  // Those, the caret and its line feed make the 164 characters compared.
  EXPECT_EQ(text.substr(shown + window.size(), 164), std::string(162, ' ') + "^\n");
  const std::string head =
      check::render_text(check(k + "if:x<1 # " + std::string(300, 'z') + "\n"), false);
  // The line feed before 'if:' shows that nothing is cut on the left when the caret is near the
  // start. 9 + 151 is again a window of 160 bytes.
  EXPECT_NE(head.find("\nif:x<1 # " + std::string(151, 'z') + "...\n       ^~~"),
            std::string::npos)
      << head;
}

TEST_F(CheckTest, RulesNameTheLinesTheyCameFrom) {
  const CheckReport r =
      check(k + "# two rules\nif:x<2\nelse:1,2,3\nthen:4,5,6\nthen:7,8,9\nif:1\nthen:1,1,1\n");
  // ASSERT, since both entries are indexed below and a shorter list would be read past its end.
  ASSERT_EQ(r.rules.size(), 2u);
  EXPECT_EQ(r.rules[0].if_line, 4);
  EXPECT_EQ(r.rules[0].then_line, 7);  // the later then line replaces the earlier
  EXPECT_EQ(r.rules[0].else_line, 5);
  EXPECT_EQ(r.rules[1].if_line, 8);
  EXPECT_EQ(r.rules[1].then_line, 9);
  EXPECT_EQ(r.rules[1].else_line, 0);
  // Each rule's lines come first; what the painting showed of it follows.
  const std::string json = check::render_json(r);
  EXPECT_NE(json.find("\"rules\": [{\"if\": 4, \"then\": 7, \"else\": 5, \"condition\": "),
            std::string::npos)
      << json;
  // A line number of 0 in the report, meaning that the rule has no such line, becomes null in the
  // JSON.
  EXPECT_NE(json.find("{\"if\": 8, \"then\": 9, \"else\": null, \"condition\": "),
            std::string::npos)
      << json;
}

TEST_F(CheckTest, ToolStatusesAndAFolderLeftAsItWas) {
  write_file("config.txt", k + "if:x<w/2\nthen:0,0,255\n");
  RunResult r = run_program(RULEPAINT_CHECK_BIN);
  // Run without arguments, the tool checks config.txt. The size is the same 54 + 4 * 2 * 3 as that
  // of a real painting.
  EXPECT_EQ(r.out, "rulepaint will paint the picture (78 bytes)\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(exists("out.bmp"));

  write_file("rules.txt", "in.bmp\nin.bmp\nif:1\n");
  // Taken after rules.txt is written and before the tool runs, so that a difference afterwards can
  // only come from the tool.
  const auto before = files();
  r = run_program(RULEPAINT_CHECK_BIN, {"--format=json", "rules.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("\"rulepaint\": {\"stdout\": \"file in.bmp is also the template\\n\", "
                       "\"status\": 1, \"output_bytes\": null}"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find('\033'), std::string::npos);  // no colour into a file
  EXPECT_EQ(files(), before);

  // An unknown option, two files and an unknown format. Each is a wrong call, kept apart by status
  // 2 from a file with errors, which gives 1; the report stream has to stay empty.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--frobnicate"}, {"a.txt", "b.txt"}, {"--format=xml"}}) {
    r = run_program(RULEPAINT_CHECK_BIN, args);
    EXPECT_EQ(r.status, 2) << args[0];
    EXPECT_EQ(r.out, "") << args[0];
    EXPECT_NE(r.err.find("--help"), std::string::npos) << args[0];
  }
  // A report that cannot be written is no clean check.
  std::string bin;
  // Builds one command line for a shell. Each word is quoted by itself so that a path with blanks
  // stays one word, and the emulator's words, if there are any, go before the program they start.
  for (const std::string& word : emulator_command()) bin += "'" + word + "' ";
  bin += "'" + std::string(RULEPAINT_CHECK_BIN) + "'";
  // Writes to /dev/full fail for lack of space. config.txt is still the sound file from the start
  // of this test, so without the failed write the status would be 0. The redirection is what makes
  // a shell necessary.
  r = run_host_program("/bin/sh", {"-c", bin + " >/dev/full"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("cannot write the report"), std::string::npos) << r.err;

  r = run_program(RULEPAINT_CHECK_BIN, {"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("Usage: rulepaint-check", 0), 0u);
  r = run_program(RULEPAINT_CHECK_BIN, {"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("rulepaint-check ", 0), 0u);
}

TEST_F(CheckTest, ColoursOnlyOnATerminalWithoutNoColor) {
  if (!std::filesystem::exists("/usr/bin/script")) GTEST_SKIP() << "no script(1) for a terminal";
  write_file("config.txt", k + "if:X\n");
  // script(1) is the machine's own; the checker inside starts as every built program does.
  std::string bin;
  for (const std::string& word : emulator_command()) bin += "'" + word + "' ";
  bin += "'" + std::string(RULEPAINT_CHECK_BIN) + "'";
  // script runs the command on a terminal of its own and passes on what appears there. -q drops
  // its own messages, and the record that it keeps goes to /dev/null.
  RunResult r = run_host_program("/usr/bin/script", {"-qc", bin, "/dev/null"});
  EXPECT_NE(r.out.find("\033[1;31merror:"), std::string::npos) << r.out;
  r = run_host_program("/usr/bin/script", {"-qc", "env NO_COLOR=1 " + bin, "/dev/null"});
  EXPECT_EQ(r.out.find('\033'), std::string::npos) << r.out;
  // Shows that the checker did report in this run; otherwise an empty output would pass the test
  // for no escape.
  EXPECT_NE(r.out.find("error: 'X'"), std::string::npos) << r.out;
}

TEST(CheckManualPage, ListsEveryCode) {
  // If the page cannot be opened, the text stays empty and every search below fails, so a missing
  // page does not pass unnoticed.
  std::ifstream f(std::string(RULEPAINT_SOURCE_DIR) + "/docs/rulepaint-check.1");
  std::stringstream page;
  page << f.rdbuf();
  for (const check::KindInfo& kind : check::kKinds) {
    std::string code = kind.code;
    // The page writes a hyphen as '\-', so the code is brought into that form first. Each
    // replacement adds a byte, and the search goes on two past it: in 'empty-text' the hyphen at 5
    // moves to 6, and the next search starts at 7. Starting at 6 would find the same hyphen again
    // without end.
    for (size_t at = code.find('-'); at != std::string::npos; at = code.find('-', at + 2)) {
      code.replace(at, 1, "\\-");
    }
    // The code has to stand alone on a line of its own in bold. The line feeds on both sides keep
    // a code that is part of a longer one from counting as listed.
    EXPECT_NE(page.str().find("\n.B " + code + "\n"), std::string::npos) << kind.code;
  }
}

}  // namespace
}  // namespace rulepaint::testing
