// rulepaint-check's warnings for the traps rulepaint springs without a word:
// each trap draws its warning at its place, files that are fine draw none, and
// neither does any shipped example.
#include "check/warnings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "check/check.h"
#include "look.h"
#include "check/render.h"
#include "check_fixture.h"
#include "support/bin_fixture.h"

namespace rulepaint::testing {
namespace {

using check::CheckReport;
using check::Diagnostic;

// Turns a report into strings of the form "LINE:COLUMN SEVERITY CODE", so a comparison pins place,
// severity and kind at once but says nothing of the wording. The message texts are held by
// MessagesNameTheMistakeAndTheFix instead.
std::vector<std::string> summary(const CheckReport& report) {
  return diagnostic_summaries(report);
}

// A 24-bit header as common image tools write it: a 124-byte info header,
// pixels at byte 138.
std::string v5_header(uint32_t width, uint32_t height) {
  // Starts from the plain 54-byte header and changes only what differs. The fields are
  // little-endian, and 54, 40, 138 and 124 all fit in one byte, so writing the lowest byte of a
  // field is enough.
  std::string h = bmp_header(width, height);
  // Byte 10 starts the pixel offset: 14 bytes of file header plus 124 of info header make 138.
  h[10] = static_cast<char>(138);
  // Byte 14 starts the info header's own size, which is 40 in a plain header.
  h[14] = static_cast<char>(124);
  // Pads with 84 zero bytes so that the header really reaches the pixel offset it states. No pixel
  // rows follow.
  return h + std::string(138 - 54, '\0');
}

// The tests here use an in.bmp that they do not write themselves, and their expectations rest on
// it being 4 pixels wide and 2 high. With another size, the rules that serve no pixel and the
// 78-byte output would come out differently.
class WarningsTest : public CheckFolderTest {};
using Trap = CheckCase;

const std::string k = "in.bmp\nout.bmp\n";
const std::string rule = "if:x<2\nthen:1,2,3\n";  // lines 3 and 4

// The templates are written first because the traps name them on their first line. Each differs
// from a plain header in one respect, except v5.bmp, where two fields change, so that a trap's
// list holds just the warning meant for it.
TEST_F(WarningsTest, EveryTrapDrawsItsWarning) {
  write_file("v5.bmp", v5_header(4, 2));
  std::string bits32 = bmp_header(4, 2);
  // Byte 28 is the low byte of the bits-per-pixel field.
  bits32[28] = 32;
  write_file("32.bmp", bits32);
  std::string packed = bmp_header(4, 2);
  // Byte 30 starts the compression field, where 0 means uncompressed and 1 means run-length
  // encoding.
  packed[30] = 1;
  write_file("rle.bmp", packed);
  // A row of 322 pixels takes 966 bytes, which is not a multiple of 4, the row alignment of the
  // bitmap format. The 320 used elsewhere gives 960, which is.
  write_file("w322.bmp", bmp_header(322, 2));
  // A negative height marks rows stored top to bottom. As a 32-bit field -2 becomes 0xFFFFFFFE,
  // and its low 16 bits are 65534, the row count in the trap's title.
  write_file("topdown.bmp", bmp_header(4, static_cast<uint32_t>(-2)));
  // 65540 is 65536 + 4, so the low 16 bits leave a width of 4.
  write_file("w65540.bmp", bmp_header(65540, 2));
  // The three bytes of the mark belong to the file name here, because rulepaint takes them as part
  // of the name it reads. Without this file the template could not be opened, and the trap would
  // not end in the odd-name warning alone.
  write_file("\xEF\xBB\xBFin.bmp", bmp_header(4, 2));
  const Trap traps[] = {
      {"a then line of 61 characters: its rest is read as a second then line",
       k + "if:1\nthen:0,0,255 " + std::string(36, '#') + "then:255,0,0\n",
       {"4:50 warning long-line", "4:50 warning replaced-branch"}},
      {"a comment whose second piece is read as a then line",
       k + "# " + std::string(47, '-') + "then:0,0,255\n" + rule,
       {"3:50 warning long-line", "3:50 warning orphan-branch"}},
      {"a condition cut short",
       k + "if:x<" + std::string(43, '0') + "9999999" + "\nthen:1,2,3\n",
       {"3:50 warning long-line"}},
      {"a long comment that loses nothing: a note",
       k + "# " + std::string(47, '-') + " and more words, all ignored\n" + rule,
       {"3:50 note long-line"}},
      {"exactly 49 characters: a note",
       k + "if:x<" + std::string(43, '0') + "9" + "\nthen:1,2,3\n",
       {"3:49 note long-line"}},
      {"upper case", k + rule + "If:x<5\n", {"5:1 warning ignored-keyword"}},
      {"upper-case else", k + rule + "ELSE:1,2,3\n", {"5:1 warning ignored-keyword"}},
      {"a blank before the keyword", k + rule + " if:x<5\n", {"5:2 warning ignored-keyword"}},
      {"a tab before the keyword", k + rule + "\tthen:1,2,3\n", {"5:2 warning ignored-keyword"}},
      {"a blank before the colon", k + rule + "else :1,2,3\n", {"5:1 warning ignored-keyword"}},
      {"no colon", k + rule + "if x<5\n", {"5:1 warning ignored-keyword"}},
      {"fi: swapped letters",
       k + rule + "fi:y<h/2\nthen:0,0,255\n",
       {"5:1 warning ignored-keyword"}},
      {"tehn: swapped letters", k + rule + "tehn:0,0,255\n", {"5:1 warning ignored-keyword"}},
      {"thne: swapped letters", k + rule + "thne:0,0,255\n", {"5:1 warning ignored-keyword"}},
      {"thn: a letter dropped", k + rule + "thn:1,2,3\n", {"5:1 warning ignored-keyword"}},
      {"thenn: a letter added", k + rule + "thenn:1,2,3\n", {"5:1 warning ignored-keyword"}},
      {"elze: a letter changed", k + rule + "elze:1,2,3\n", {"5:1 warning ignored-keyword"}},
      {"after leading colons", k + rule + "::Then:1,2,3\n", {"5:3 warning ignored-keyword"}},
      {"then before the first if", k + "then:1,2,3\n" + rule, {"3:1 warning orphan-branch"}},
      {"else before the first if, after colons",
       k + "::else:1,2,3\n" + rule,
       {"3:3 warning orphan-branch"}},
      {"a second then and a second else",
       k + rule + "else:1,1,1\nthen:4,5,6\nelse:2,2,2\n",
       {"6:1 warning replaced-branch", "7:1 warning replaced-branch"}},
      {"no then line", k + "if:x<2\nelse:1,2,3\n", {"3:1 warning no-then"}},
      {"a rule after one with an else",
       k + rule + "else:4,5,6\nif:y<1\nthen:7,8,9\n",
       {"6:1 warning unreachable-rule"}},
      {"a rule after one whose condition always holds for this template",
       k + "if:w>2\nthen:1,2,3\nif:x<1\nthen:1,1,1\nif:y<1\nthen:1,1,1\n",
       {"5:1 warning unreachable-rule", "7:1 warning unreachable-rule"}},
      {"faulty texts that no pixel reaches",
       k + "if:0\nthen:(1,2,1<x<3\nelse:1,2,3\n",
       {"4:6 warning unreached-fault", "4:11 warning unreached-fault"}},
      {"a faulty rule after an else: never reached",
       k + rule + "else:1,2,3\nif:x)\nthen:1,2,3\n",
       {"6:1 warning unreachable-rule", "6:4 warning unreached-fault"}},
      {"the tenth if line",
       k + "if:x<1\nthen:1,2,3\nif:x<2\nthen:1,2,3\nif:x<3\nthen:1,2,3\nif:y<1\nthen:1,2,3\n"
           "if:y<2\nthen:1,2,3\nif:x=1\nthen:1,2,3\nif:x=2\nthen:1,2,3\nif:x=3\nthen:1,2,3\n"
           "if:y=1\nthen:1,2,3\nif:y=0\nthen:0,0,255\nif:1\nelse:1,2,3\n",
       // On a 4 x 2 picture the first five rules serve every pixel.
       {"21:1 warning tenth-rule", "13:1 warning serves-no-pixel", "15:1 warning serves-no-pixel",
        "17:1 warning serves-no-pixel", "19:1 warning serves-no-pixel",
        "21:1 warning serves-no-pixel"}},
      {"a template with a 124-byte header",
       "v5.bmp\nout.bmp\n" + rule,
       {"1:1 warning template-header"}},
      {"a template of 32 bits per pixel",
       "32.bmp\nout.bmp\n" + rule,
       {"1:1 warning template-header"}},
      {"a compressed template", "rle.bmp\nout.bmp\n" + rule, {"1:1 warning template-header"}},
      {"a top-down template: rulepaint paints 65534 rows",
       "topdown.bmp\nout.bmp\n" + rule,
       {"1:1 warning template-header"}},
      {"a width field past 65535: rulepaint paints 4 columns",
       "w65540.bmp\nout.bmp\n" + rule,
       {"1:1 warning template-header"}},
      {"a width of 322", "w322.bmp\nout.bmp\n" + rule, {"1:1 warning unpadded-width"}},
      {"an output name ending in a blank", "in.bmp\nout.bmp \n" + rule, {"2:1 warning odd-name"}},
      {"an output name beginning with a tab",
       "in.bmp\n\tout.bmp\n" + rule,
       {"2:1 warning odd-name"}},
      {"a lone CR ending the output name",
       "in.bmp\nout.bmp\r\r\n" + rule,
       {"2:1 warning odd-name"}},
      {"a byte-order mark before the template name",
       "\xEF\xBB\xBFin.bmp\nout.bmp\n" + rule,
       {"1:1 warning odd-name"}},
      {"a NUL in a then line",
       k + "if:x<2\nthen:1,2,3" + std::string(1, '\0') + "junk\n",
       {"4:11 warning hidden-text"}},
      {"a NUL in a name",
       "in.bmp" + std::string(1, '\0') + "x\nout.bmp\n" + rule,
       {"1:7 warning hidden-text"}},
      {"text after a Ctrl-Z",
       k + rule + "\x1A" + "if:y<1\nthen:1,1,1\n",
       {"5:1 warning hidden-text"}},
  };
  for (const Trap& t : traps) {
    EXPECT_EQ(summary(check(t.config)), t.diagnostics) << t.what;
  }
}

// Guards against false alarms. Only warnings are counted, so a file in the list may still draw a
// note or an error.
TEST_F(WarningsTest, FineFilesDrawNone) {
  // The widths 320 and 8 give rows of 960 and 24 bytes, both multiples of 4, so the unusual names
  // are the only thing being tried: a blank inside the name, and bytes beyond ASCII.
  write_file("my in.bmp", bmp_header(320, 2));
  write_file("caf\xC3\xA9.bmp", bmp_header(8, 2));
  // Several entries sit just beside a trap: 48 characters where 49 draws a note, a word one letter
  // away from 'if', a NUL or Ctrl-Z with nothing but a line end behind it. A change that widens a
  // warning is likely to show here first.
  const std::string fine[] = {
      k + rule, "in.bmp\r\nout.bmp\r\nif:x<2\r\nthen:1,2,3\r\n", "my in.bmp\nmy out.bmp\n" + rule,
      "caf\xC3\xA9.bmp\nout.bmp\n" + rule,
      // Words and comments that only resemble keywords.
      k + "# if: you want red, change then:\nnotes: then:1,2,3\nis:1\nof:2\nit:3\n" + rule,
      k + "when: the sun is up\nif x is small\nthe end:\nthen\n" + rule,
      k + "# " + std::string(46, '-') + "\n" + rule,   // 48 characters
      k + "# " + std::string(120, '-') + "\n" + rule,  // a long comment: only a note
      k + rule + std::string(49, '#'),                 // 49 at the very end: nothing moves
      // A rule switched off, black written out, catch-alls last, either order.
      k + "if:0\nthen:1,2,3\nif:w>9\nthen:1,1,1\n" + rule, k + "if:x<2\nthen:0,0,0\nelse:1,2,3\n",
      k + "if:x<2\nelse:4,5,6\nthen:1,2,3\n", k + rule + "if:1\nthen:4,5,6\n",
      k + "if:x<2 # left\nthen:1,2,3\n",  // rejected: an error, but no warning with it
      k + rule + std::string(1, '\0') + "\n" + "\x1A\r\n",
      k + "if:x<2\nthen:1,2,3" + std::string(1, '\0') + "\n",
      k + rule + "if:y<1\nthen:(1,2,3\n",  // a fault that pixels reach: an error
  };
  for (const std::string& config : fine) {
    const CheckReport r = check(config);
    EXPECT_EQ(r.count(check::Severity::warning), 0) << config << "\n"
                                                    << check::render_text(r, false);
  }
}

// Stricter than the test above: an example may not draw even a note.
TEST_F(WarningsTest, EveryExampleChecksClean) {
  // The path comes from the build, so the test does not depend on the folder it is started in. If
  // the examples folder is missing, the iterator throws and the test fails.
  const std::filesystem::path examples = std::filesystem::path(RULEPAINT_SOURCE_DIR) / "examples";
  int checked = 0;
  for (const auto& entry : std::filesystem::directory_iterator(examples)) {
    const std::filesystem::path config = entry.path() / "config.txt";
    // Passes over plain files and folders that hold no config.txt.
    if (!std::filesystem::exists(config)) continue;
    const CheckReport r = check::check_file(config.c_str());
    EXPECT_TRUE(r.diagnostics.empty()) << check::render_text(r, false);
    ++checked;
  }
  // Without this the loop could find nothing to check and the test would still pass.
  EXPECT_GT(checked, 0);
}

// Holds the wording that users read. Some messages are compared whole, others by the fragment that
// a case is about. Where at() is used, an empty report throws and fails the test, so the plain
// index in the failure text is reached only when the entry exists.
TEST_F(WarningsTest, MessagesNameTheMistakeAndTheFix) {
  CheckReport r = check(k + rule + "thne:0,0,255\n");
  // Stops the test here if the count is wrong, since the next lines index into the list.
  ASSERT_EQ(r.diagnostics.size(), 1u);
  EXPECT_EQ(r.diagnostics[0].message,
            "rulepaint ignores 'thne:0,0,255', which looks meant as a then line: 'thne' is no "
            "keyword; write 'then:0,0,255'");
  // Only the word is marked, not the line: 'thne' fills columns 1 to 4, and 5 is the column after
  // it.
  EXPECT_EQ(r.diagnostics[0].end_column, 5);

  r = check(k + "if:1\nthen:0,0,255 " + std::string(36, '#') + "then:255,0,0\n");
  ASSERT_EQ(r.diagnostics.size(), 2u);
  EXPECT_EQ(r.diagnostics[0].message,
            "the line has 61 characters and rulepaint reads at most 49 at a time, so it is cut "
            "after column 49: its red expression is cut to '255 " +
                std::string(36, '#') +
                "'; 'then:255,0,0' from column 50 is read as a then line of its own; rulepaint "
                "counts it as 2 lines. Keep lines to 48 characters");
  EXPECT_EQ(r.diagnostics[0].end_column, 61);
  EXPECT_EQ(r.diagnostics[1].message,
            "a second then line for the rule of line 3: it replaces the then line at line 4, "
            "column 1, which is not used; keep one of them");
  EXPECT_EQ(r.diagnostics[1].rulepaint_line, 5);  // rulepaint counts the piece as line 5

  r = check(k + "if:x<" + std::string(50, '9') + "\nthen:1,2,3\n");
  // 'if:x<' takes 5 of the 49 columns, so 44 of the 50 nines stay and 6 are left over from column
  // 50.
  EXPECT_NE(
      r.diagnostics.at(0).message.find(": the condition is cut to 'x<" + std::string(44, '9') +
                                       "'; '999999' from column 50 is ignored;"),
      std::string::npos)
      << r.diagnostics[0].message;
  // Pieces read as if and else lines, and a keyword alone at the end of the file.
  r = check(k + rule + "# " + std::string(47, '-') + "if:x<2" + std::string(43, '-') +
            "else:9,9,9\n");
  // The line is cut twice: '# ' and 47 dashes fill 49 columns, then 'if:x<2' and 43 dashes fill
  // the next 49, so 'else:' starts at column 99.
  EXPECT_NE(r.diagnostics.at(0).message.find(" from column 50 is read as an if line of its own; "
                                             "'else:9,9,9' from column 99 is read as an else "
                                             "line of its own;"),
            std::string::npos)
      << r.diagnostics[0].message;
  r = check(k + rule + "# " + std::string(47, '-') + "then");
  // The lone 'then' is an error that stops the run, and the long-line warning still follows it as
  // the third entry, which is why the message is read at index 2.
  EXPECT_EQ(summary(r), (std::vector<std::string>{"5:50 error bare-keyword", "5:50 note stops-here",
                                                  "5:50 warning long-line"}));
  EXPECT_NE(r.diagnostics.at(2).message.find(
                "'then' from column 50 is read as a line of its own, a keyword without its colon;"),
            std::string::npos)
      << r.diagnostics[2].message;
  // A line of many pieces names the first four, then counts the rest.
  r = check(k + rule + "#" + std::string(49 * 7 - 1, '-') + "then:1,2,3\n");
  // The '#' and dashes make 343 characters, seven full pieces, and 'then:1,2,3' is the eighth. The
  // pieces after the first start at columns 50, 99, 148 and 197, which are named, then at 246, 295
  // and 344, which are only counted. The one at 344 is the rule line.
  EXPECT_NE(r.diagnostics.at(0).message.find(
                "; '" + std::string(49, '-') +
                "' from column 197 is ignored; 3 more pieces from "
                "column 246, one of them read as a rule line; rulepaint counts it as 8 lines."),
            std::string::npos)
      << r.diagnostics[0].message;
  // The cut leaves two expressions, an error; the warning says why.
  r = check(k + "if:1\nthen:1,,," + std::string(41, '2') + ",3\n");
  // 'then:1,,,' takes 9 columns and neighbouring commas separate only once, so the run of twos is
  // the second expression, green. It starts at column 10, and 40 of its 41 digits fit before the
  // cut; '2,3' is left over.
  ASSERT_EQ(r.diagnostics.size(), 3u);
  EXPECT_EQ(std::string(r.diagnostics[2].code()), "long-line");
  EXPECT_NE(
      r.diagnostics[2].message.find(": its green expression is cut to '" + std::string(40, '2') +
                                    "'; '2,3' from column 50 is ignored;"),
      std::string::npos)
      << r.diagnostics[2].message;

  std::string nine;
  for (int i = 0; i < 9; ++i) nine += "if:x=" + std::to_string(i) + "\nthen:1,2,3\n";
  r = check(k + nine + "if:y<1\nthen:1,2,3\n");
  EXPECT_NE(r.diagnostics.at(0).message.find(
                "; the rule line after it, at line 22, is never read. Nine rules at most"),
            std::string::npos)
      << r.diagnostics[0].message;
  // One more line after the tenth if switches the message to its plural form, with a count and a
  // starting line.
  r = check(k + nine + "if:y<1\nthen:1,2,3\nelse:1,2,3\n");
  EXPECT_NE(r.diagnostics.at(0).message.find(
                "; the 2 rule lines after it, from line 22, are never read. Nine rules at most"),
            std::string::npos)
      << r.diagnostics[0].message;

  // Both changed fields must be named in one message, and the size in the suggested commands must
  // be the template's own, 320 by 200.
  write_file("v5.bmp", v5_header(320, 200));
  r = check("v5.bmp\nout.bmp\n" + rule);
  ASSERT_EQ(r.diagnostics.size(), 1u);
  EXPECT_EQ(r.diagnostics[0].message,
            "the template 'v5.bmp' is no plain 24-bit bitmap: its pixels start at byte 138, not "
            "54; its info header has 124 bytes, not 40. rulepaint copies its first 54 bytes "
            "unchanged and writes 24-bit pixels from byte 54, so viewers cannot open the output "
            "or show other colours than the rules paint; make a template with "
            "'rulepaint-template 320 200 v5.bmp' or 'convert -size 320x200 xc:black "
            "BMP3:v5.bmp'");

  // One bit per pixel tries the singular, 'bit' and not 'bits'.
  std::string bits1 = bmp_header(4, 2);
  bits1[28] = 1;
  write_file("1.bmp", bits1);
  r = check("1.bmp\nout.bmp\n" + rule);
  EXPECT_NE(r.diagnostics.at(0).message.find(": it has 1 bit per pixel, not 24."),
            std::string::npos)
      << r.diagnostics[0].message;

  // The low 16 bits of -200 are 65536 - 200 = 65336. The suggested command must give the height as
  // 200, without the sign.
  write_file("topdown.bmp", bmp_header(320, static_cast<uint32_t>(-200)));
  r = check("topdown.bmp\nout.bmp\n" + rule);
  EXPECT_NE(r.diagnostics.at(0).message.find(
                ": its height field is -200 (rows top to bottom), but rulepaint takes only its "
                "low 16 bits and paints 65336 rows. "),
            std::string::npos)
      << r.diagnostics[0].message;
  EXPECT_NE(r.diagnostics[0].message.find("'rulepaint-template 320 200 topdown.bmp'"),
            std::string::npos)
      << r.diagnostics[0].message;

  // A header of zeros names no size that rulepaint-template takes.
  write_file("zeros.bmp", std::string(54, '\0'));
  // With width and height both 0 there is no size to suggest, so the commands show the words WIDTH
  // and HEIGHT in its place.
  r = check("zeros.bmp\nout.bmp\n" + rule);
  EXPECT_NE(
      r.diagnostics.at(0).message.find("'rulepaint-template WIDTH HEIGHT zeros.bmp' or "
                                       "'convert -size WIDTHxHEIGHT xc:black BMP3:zeros.bmp'"),
      std::string::npos)
      << r.diagnostics[0].message;

  // The tab is shown as \t in the message, since a reader could not see it at the end of a name.
  r = check("in.bmp\nout.bmp\t\n" + rule);
  EXPECT_EQ(r.diagnostics.at(0).message,
            "the output name 'out.bmp\\t' ends with a blank, which rulepaint keeps as part of "
            "the name; remove it");
  const std::string text = check::render_text(r, false);
  // The search starts at the colon before the line number, which leaves out the config's path.
  EXPECT_NE(text.find(":2:1: warning: the output name 'out.bmp\\t'"), std::string::npos) << text;
  // The warning does not stop the picture: the 54 header bytes and two rows of 12 bytes give 78.
  EXPECT_NE(text.find("rulepaint will paint the picture (78 bytes); 1 warning\n"),
            std::string::npos)
      << text;
}

// Runs the real program, because the exit status is decided there and not in the report. The same
// file is checked three ways, and only --werror may turn its warning into status 1.
TEST_F(WarningsTest, WarningsFailTheCheckOnlyWithWerror) {
  write_file("config.txt", k + "if:x<2\nelse:1,2,3\n");
  RunResult r = run_program(RULEPAINT_CHECK_BIN);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("[no-then]"), std::string::npos) << r.out;
  r = run_program(RULEPAINT_CHECK_BIN, {"--werror"});
  EXPECT_EQ(r.status, 1) << r.out;
  r = run_program(RULEPAINT_CHECK_BIN, {"--format=json"});
  EXPECT_NE(r.out.find("\"severity\": \"warning\", \"code\": \"no-then\""), std::string::npos)
      << r.out;

  // A note is no warning: --werror leaves the status alone.
  write_file("config.txt", k + "if:x<" + std::string(43, '0') + "9" + "\nthen:1,2,3\n");
  r = run_program(RULEPAINT_CHECK_BIN, {"--werror"});
  EXPECT_EQ(r.status, 0) << r.out;
}

// Calls the matcher directly, with no template or folder, on single lines without their line end.
TEST(KeywordSlipTest, WhatResemblesAKeyword) {
  struct Case {
    const char* line;
    const char* keyword;  // nullptr: no slip
  };
  // The cases without a keyword draw the limits. 'if' is so short that one changed, added or
  // dropped letter gives ordinary words such as 'of', 'is' and 'it', so those are no slips, while
  // a swap like 'fi' is. For 'then' and 'else' one such letter does count. What follows must also
  // look like an expression: 'thne: pack light' and 'If:()' are let go, and so is a keyword that
  // is already right, even after colons.
  const Case cases[] = {
      {"If:x", "if"},
      {"IF:x", "if"},
      {" if:x", "if"},
      {"if :x", "if"},
      {"if x<5", "if"},
      {"fi:1", "if"},
      {"hten:1,2,3", "then"},
      {"thenn:1,2,3", "then"},
      {"thn:1,2,3", "then"},
      {"tjen:1,2,3", "then"},
      {"lese:1,2,3", "else"},
      {"els:1,2,3", "else"},
      {"elsee:1,2,3", "else"},
      {"if:x", nullptr},
      {"then:1,2,3", nullptr},
      {"::else:1,2,3", nullptr},
      {"of:1", nullptr},
      {"is:1", nullptr},
      {"it:1", nullptr},
      {"iff:1", nullptr},
      {"f:1", nullptr},
      {"If", nullptr},
      {"if", nullptr},
      {"then", nullptr},
      {"If: you like", nullptr},
      {"thne: pack light", nullptr},
      {"If:", nullptr},
      {"If:()", nullptr},
      {"then x:1", nullptr},
      {"# if:x", nullptr},
      {"tehn:1;2", nullptr},
  };
  for (const Case& c : cases) {
    const auto slip = check::keyword_slip(c.line);
    if (c.keyword == nullptr) {
      EXPECT_FALSE(slip.has_value()) << c.line;
    } else {
      // Reading an empty optional is undefined, so this must end the test before the keyword is
      // compared. The cases after a missed slip are then not tried.
      ASSERT_TRUE(slip.has_value()) << c.line;
      EXPECT_EQ(slip->keyword, c.keyword) << c.line;
    }
  }
}

}  // namespace
}  // namespace rulepaint::testing
