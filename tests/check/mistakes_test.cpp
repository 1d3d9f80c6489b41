// The mistakes people make, named as they wrote them: each draws its
// diagnostic at its place, and every fix it carries, applied to the file,
// leaves a file without that diagnostic and without any error.
#include "check/mistakes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "check/check.h"
#include "look.h"
#include "check/render.h"
#include "check_fixture.h"

namespace rulepaint::testing {
namespace {

using check::CheckReport;
using check::Diagnostic;

// Feeds whole config.txt texts to the checker and holds its report to what a table row expects. A
// row's text goes through check(), find() picks the diagnostic out by place, severity and code,
// and its message and fixes are then compared with the row. The fixes found there go through
// apply_fix() and the mended text is checked again, so a fix that reads well but does not work
// fails too. Further tests cover templates that are other kinds of picture, fixes written as JSON,
// and apply_fix() alone. The pointers find() returns point into a report, so that report must
// outlive them.
class MistakesTest : public CheckFolderTest {};

const std::string k = "in.bmp\nout.bmp\n";

// One row of a table: a text to check and what its report must hold. It is filled by position, so
// the order of the fields is part of the tables below, and a new field belongs at the end with a
// default.
struct Mistake {
  const char* what;
  std::string config;
  // Compared as a whole with diagnostic_summary(), so a diagnostic that moves by one column, or
  // turns from warning to error, no longer matches its row. Lines and columns count from 1.
  std::string diagnostic;  // "LINE:COLUMN SEVERITY CODE"
  const char* words;       // held by its message
  // Tested both ways: false means the diagnostic must carry no fix, as for abs(), where the
  // message explains but no edit is offered.
  bool fixed;              // carries a fix
  const char* not_beside = nullptr;  // a diagnostic it explains, so not drawn too
};

// Searches in report order and returns the first match. The result points into r.diagnostics, so
// it is good only while that report lives and is not assigned again; passing a temporary report
// would leave it dangling after the statement.
const Diagnostic* find(const CheckReport& r, const std::string& summary) {
  for (const Diagnostic& d : r.diagnostics) {
    if (diagnostic_summary(d) == summary) return &d;
  }
  // No match is an ordinary answer: the callers test for it before they use the pointer, and the
  // not_beside check expects it.
  return nullptr;
}

TEST_F(MistakesTest, EachIsNamedAsWrittenAndItsFixesMendIt) {
  // Some literals are split in two, as in "\xE2\x89\xA4" "3\n", because a hex escape takes in as
  // many hex digits as follow: joined, the 3 would become part of the last escape. The colour rows
  // turn the order round: #ff8000 is red 255, green 128, blue 0, and rulepaint takes blue, green,
  // red, so the fix is then:0,128,255. In the same way rgb(1,2,3) becomes 3,2,1.
  const Mistake mistakes[] = {
      {"=> for >=", k + "if:x=>3\nthen:1,2,3\n", "3:5 error comparison-fault",
       "'=>' is no operator: it is '=' and '>', two comparisons; write '>='", true},
      {"=< for <=", k + "if:x=<3\nthen:1,2,3\n", "3:5 error comparison-fault", "write '<='",
       true},
      {"a blank inside < =", k + "if:x< =3\nthen:1,2,3\n", "3:5 error comparison-fault",
       "the blank inside '< =' splits it", true},
      {"=> where no pixel reaches it", k + "if:0\nthen:x=>3,0,0\nelse:1,2,3\n",
       "4:7 warning unreached-fault", "'=>' is no operator", true},
      {"!= for not equal", k + "if:x!=3\nthen:1,2,3\n", "3:5 error bad-character",
       "there is no '!=' (not equal): write a<b|a>b", true},
      {"the word and", k + "if:x<3 and y<1\nthen:1,2,3\n", "3:8 error bad-character",
       "'and' is no operator in an expression: write '&'", true},
      {"the word or", k + "if:x<1 or y<1\nthen:1,2,3\n", "3:8 error bad-character",
       "write '|'", true},
      {"the word not", k + "if:not x<3\nthen:1,2,3\n", "3:4 error bad-character",
       "write the opposite test", false},
      {"upper-case W", k + "if:x<W/2\nthen:1,2,3\n", "3:6 error bad-character",
       "the variables are lower case x, y, w and h; write 'w'", true},
      {"upper-case Y", k + "if:1\nthen:Y,2,3\n", "4:6 error bad-character", "write 'y'", true},
      {"width for w", k + "if:x<width/2\nthen:1,2,3\n", "3:6 error bad-character",
       "there is no name 'width': the width is 'w'", true},
      {"a function", k + "if:abs(x-2)<1\nthen:1,2,3\n", "3:4 error bad-character",
       "there is no function 'abs'", false},
      {"^ for a square", k + "if:x^2<4\nthen:1,2,3\n", "3:5 error bad-character",
       "there is no '^' (power)", true},
      {"a // comment", k + "if:x<2 // left\nthen:1,2,3\n", "3:8 error bad-character",
       "'//' does not start a comment here", true},
      {"a # comment after the condition", k + "if:x<2 # left half\nthen:1,2,3\n",
       "3:8 error after-hash", "comments are lines of their own", true},
      {"values without commas", k + "if:1\nthen:10 20 30\n", "4:6 error field-count",
       "the three values need commas between them", true},
      {"values with semicolons", k + "if:1\nthen:10;20;30\n", "4:8 error bad-character",
       "separated by commas", true},
      {"a triple in brackets", k + "if:1\nthen:(10,20,30)\n", "4:6 error bracket-fault",
       "a colour is three values without brackets", true},
      {"a triple in square brackets", k + "if:1\nthen:[10,20,30]\n", "4:6 error bad-character",
       "a colour is three values without brackets", true},
      {"a hex colour", k + "if:1\nthen:#ff8000\n", "4:6 error after-hash",
       "'#ff8000' is a hex colour, which rulepaint does not read: the three values are numbers "
       "from 0 to 255, blue, green, red; write then:0,128,255",
       true},
      {"a 0x colour", k + "if:1\nelse:0x00ff00\nthen:1,2,3\n", "4:6 error bad-character",
       "write else:0,255,0", true},
      {"a colour name", k + "if:1\nthen:red\n", "4:6 error bad-character",
       "'red' is a colour name, which rulepaint does not know", true},
      {"a whole rule on one line", k + "if:x<2 then:0,0,255 else:255,0,0\n",
       "3:8 error bad-character", "a whole rule on one line: rulepaint reads one part per line",
       true},
      {"then and else on one line", k + "if:x<2\nthen:0,0,255 else:255,0,0\n",
       "4:14 error bad-character", "two parts of a rule on one line", true},
      {"=< draws no missing-operand echo", k + "if:x=<3\nthen:1,2,3\n",
       "3:5 error comparison-fault", "write '<='", true},
      {"a rule without a then line", k + "if:x<2\nelse:1,2,3\n", "3:1 warning no-then",
       "add one, then:0,0,0 if black is meant", true},
      {"a rule without a then line at the file's end", k + "if:x<1\nthen:1,2,3\nif:x<2",
       "5:1 warning no-then",
       "this rule has no then line", true},
      {"a blank after the output's name", "in.bmp\nout.bmp \nif:1\nthen:1,2,3\n",
       "2:1 warning odd-name", "ends with a blank", true},
      {"a CR in the template's name", "in.bmp\r\r\nout.bmp\nif:1\nthen:1,2,3\n",
       "1:1 warning odd-name",
       "a carriage return", true},
      {"prose that starts with if:", k + "if: you want red, edit below\nif:1\nthen:1,2,3\n",
       "3:5 error bad-character", "this line starts with 'if:', so rulepaint reads it as a rule",
       true},
      {"elif", k + "if:x<1\nthen:1,2,3\nelif:x<2\nthen:4,5,6\n", "5:1 warning ignored-keyword",
       "'elif' is no keyword here; rules are tried in order, so the next rule is another if line",
       true, "6:1 warning replaced-branch"},
      {"otherwise", k + "if:x<1\nthen:1,2,3\notherwise:4,5,6\n", "5:1 warning ignored-keyword",
       "looks meant as an else line", true},
      {"the only if line misspelt", k + "fi:x<2\nthen:1,2,3\n", "3:1 error no-rule",
       "write 'if:x<2'", true},
      {"If in upper case", k + "if:1\nthen:1,2,3\nIf:x<2\nthen:4,5,6\n",
       "5:1 warning ignored-keyword", "keywords are lower case", true},
      {"a less-or-equal sign", k + "if:x\xE2\x89\xA4" "3\nthen:1,2,3\n", "3:5 error bad-character",
       "U+2264 '\xE2\x89\xA4' (bytes E2 89 A4) cannot stand in an expression; write '<='", true},
      {"a minus sign", k + "if:1\nthen:w\xE2\x88\x92" "1,2,3\n", "4:7 error bad-character",
       "U+2212", true},
      {"a full-width comma", k + "if:1\nthen:1\xEF\xBC\x8C" "2,3\n", "4:7 error bad-character",
       "write ','", true},
      {"a no-break space", k + "if:x<\xC2\xA0" "3\nthen:1,2,3\n", "3:6 error bad-character",
       "U+00A0 (an invisible or no-break space) (bytes C2 A0)", true},
      // Words and habits from other languages.
      {"<> for not equal", k + "if:x<>3\nthen:1,2,3\n", "3:5 error comparison-fault",
       "there is no '<>' (not equal)", true},
      {"! for not", k + "if:!(x<3)\nthen:1,2,3\n", "3:4 error bad-character",
       "there is no 'not' ('!'): write the opposite comparison instead, such as x>=3", true},
      {"** for a power", k + "if:1\nthen:x**2,0,0\n", "4:7 warning missing-operand",
       "there is no '**' (power)", true},
      {"// for a division", k + "if:1\nthen:x//2,0,0\n", "4:7 warning missing-operand",
       "'//' is no operator: division is one '/'", true},
      {"% for percent", k + "if:x<50%\nthen:1,2,3\n", "3:8 warning missing-operand",
       "'%' is the remainder of a division, not percent", true},
      {"a 0x number", k + "if:x<0x1f\nthen:1,2,3\n", "3:6 error bad-character",
       "'0x1f' is a hex number, which rulepaint does not read: write it in decimal, 31", true},
      {"mod", k + "if:x mod 2=0\nthen:1,2,3\n", "3:6 error bad-character",
       "'mod' is no operator: the remainder is '%'", true},
      {"& & with a blank", k + "if:x<3 & & y<1\nthen:1,2,3\n", "3:8 warning missing-operand",
       "'& &' with a blank between", true},
      {"true", k + "if:true\nthen:1,2,3\n", "3:4 error bad-character", "there is no 'true'", true},
      {"? :", k + "if:1\nthen:x<2?255:0,0,0\n", "4:9 error bad-character",
       "there is no '? :' choice", false},
      {"in 0..63", k + "if:x in 0..63\nthen:1,2,3\n", "3:4 error bad-character",
       "there is no 'in': a range is two comparisons joined by &; write 0<=x&x<=63", true},
      {"min(", k + "if:1\nthen:min(x,3),0,0\n", "4:6 error bad-character",
       "there is no function 'min': a comparison is 1 or 0", false},
      {"max(", k + "if:max(x,y)<2\nthen:1,2,3\n", "3:4 error bad-character",
       "the larger of a and b is (a>b)*a+(a<=b)*b", false},
      {"rgb(", k + "if:1\nthen:rgb(1,2,3)\n", "4:6 error bad-character",
       "there is no function 'rgb': the three values stand after the keyword themselves, in the "
       "order blue, green, red; write 3,2,1",
       true},
      {"b= in a colour", k + "if:1\nthen:r=255,g=0,b=0\n", "4:6 error bad-character",
       "'r=' names no value: the three values have no names, only their order", true},
      {"a name of one's own", k + "cx=w/2\nif:x<cx\nthen:1,2,3\n", "4:6 error bad-character",
       "there is no name 'cx': line 3 sets it, but rulepaint ignores that line", true},
      {"a name never set", k + "if:x<cx\nthen:1,2,3\n", "3:6 error bad-character",
       "there is no name 'cx': the only names are x, y, w and h", false},
      {"a ; at the end", k + "if:x<3;\nthen:1,2,3\n", "3:7 error bad-character",
       "';' at the end: a line needs no mark at its end", true},
      {"values with colons", k + "if:1\nthen:10:20:30\n", "4:8 error bad-character",
       "the three values are separated by commas", true},
      {"x saved as Latin-1", k + "if:1\nthen:x\xD7" "2,0,0\n", "4:7 error bad-character",
       "byte D7, the multiplication sign in Latin-1", true},
      {"a comment after then:", k + "if:1\nthen:1,2,3 # red\n", "4:12 error after-hash",
       "'#' does not start a comment here", true},
      // The shape of the rules.
      {"else if:", k + "if:x<1\nthen:1,2,3\nelse if:x<2\nthen:4,5,6\n",
       "5:1 warning ignored-keyword", "there is no 'else if'", true, "6:1 warning replaced-branch"},
      {"else:if:", k + "if:x<1\nthen:1,2,3\nelse:if:x<2\n", "5:6 error bad-character",
       "two parts of a rule on one line", true},
      {"a colour line without then:", k + "if:x<2\n0,0,255\n", "4:1 warning no-then",
       "rulepaint ignores '0,0,255': a colour line starts with then:", true},
      {"- if: bullets", k + "- if:x<2\n- then:1,2,3\n", "3:1 error no-rule",
       "the line starts with '- ', a list's bullet", true},
      {"a bullet before a later rule", k + "if:1\nthen:1,2,3\n* if:x<2\nthen:4,5,6\n",
       "5:1 warning ignored-keyword", "the line starts with '* ', a list's bullet", true},
      {"a rule that an earlier one leaves nothing to", k + "if:1\nthen:1,2,3\nif:x<2\nthen:4,5,6\n",
       "5:1 warning unreachable-rule", "the condition of line 3 has no x or y", false},
      {"a rule whose pixels an earlier one takes", k + "if:x<3\nthen:1,2,3\nif:x<2\nthen:4,5,6\n",
       "5:1 warning serves-no-pixel",
       "its condition 'x<2' holds at (0, 0) and the like, but the rule of line 3 above paints those "
       "pixels first",
       false},
      // The two name lines and the file.
      {"the template in quotes", "\"in.bmp\"\nout.bmp\nif:1\nthen:1,2,3\n",
       "1:1 error template-unopenable", "the quotes are part of the name here: write in.bmp", true},
      {"a label on a name line", "template: in.bmp\nout.bmp\nif:1\nthen:1,2,3\n",
       "1:1 error template-unopenable", "'template: ' is part of the name", true},
      {"a label on the output's line", "in.bmp\noutput: out.bmp\nif:1\nthen:1,2,3\n",
       "2:1 warning odd-name", "'output: ' is part of the output's name", true},
      // A label or a first name with nothing after it: said as a blank at the end.
      {"a label alone on the output's line", "in.bmp\noutput: \nif:1\nthen:1,2,3\n",
       "2:1 warning odd-name", "ends with a blank", true},
      {"a blank after the template's name", "in.bmp \nout.bmp\nif:1\nthen:1,2,3\n",
       "1:1 warning odd-name", "ends with a blank", true},
      {"the template in another case", "IN.BMP\nout.bmp\nif:1\nthen:1,2,3\n",
       "1:1 error template-unopenable", "names are case-sensitive, and the file there is 'in.bmp'", true},
      {"both names on one line", "in.bmp out.bmp\nif:1\nthen:1,2,3\n",
       "1:1 error template-unopenable", "both names are on line 1", true},
      {"the output's line missing", "in.bmp\nif:x<2\nthen:1,2,3\n", "2:1 warning rule-as-name",
       "line 2, 'if:x<2', became the output's name", true},
      {"an empty config.txt", "", "1:1 error template-unopenable", "config.txt is empty", false},
      {"a file that ends after line 1", "in.bmp\n", "2:1 error output-unopenable",
       "config.txt ends after line 1", false},
      {"CR-only line ends", "in.bmp\rout.bmp\rif:1\rthen:1,2,3\r", "1:1 error template-unopenable",
       "the lines of config.txt end in a carriage return alone", true},
  };
  // Rows are independent, and the checks in the loop are of the kind that lets the test go on, so
  // one run shows all rows that fail.
  for (const Mistake& m : mistakes) {
    const CheckReport r = check(m.config);
    const Diagnostic* d = find(r, m.diagnostic);
    // The checks below read through d, so a row without its diagnostic has to stop here. The whole
    // report is printed because the usual cause is a diagnostic with another place or code, which
    // shows there at once.
    if (d == nullptr) {
      ADD_FAILURE() << m.what << ":\n" << check::render_text(r, false);
      continue;
    }
    // A part of the message is enough, so wording around it may change without touching the table.
    EXPECT_NE(d->message.find(m.words), std::string::npos) << m.what << ": " << d->message;
    EXPECT_EQ(!d->fixes.empty(), m.fixed) << m.what;
    // Looks for that exact summary, so the same kind of diagnostic at another place would not be
    // noticed here.
    if (m.not_beside != nullptr) {
      EXPECT_EQ(find(r, m.not_beside), nullptr) << m.what << ":\n" << check::render_text(r, false);
    }
    // The fixes of one diagnostic are alternatives: each is applied to the row's original text,
    // never on top of another, and each has to mend the file alone.
    for (const check::Fix& fix : d->fixes) {
      const std::string mended = check::apply_fix(m.config, fix);
      // Kept apart from r, since d still points into r and its kind is needed in the loop below.
      const CheckReport after = check(mended);
      for (const Diagnostic& left : after.diagnostics) {
        // The kind is compared without its place, so a fix that merely moves the mistake elsewhere
        // in the file fails as well. Errors of other kinds fail too, while warnings of other kinds
        // may remain: a mended rule can still have something worth saying about it.
        EXPECT_FALSE(left.kind == d->kind || left.severity() == check::Severity::error)
            << m.what << ": '" << fix.title << "' gives\n" << mended << "\n"
            << check::render_text(after, false);
      }
    }
  }
}

// Uses the same kind of table with a weaker demand on the fixes, then tries two files that are
// wrong as a whole: one in another encoding and one under a doubled ending.
TEST_F(MistakesTest, NamesAndFilesNamedAsWritten) {
  // The places point at the part of the name that matters: in out.png column 4 is the dot, and in
  // pics\out.bmp column 5 is the backslash, which the literal writes twice.
  const Mistake mistakes[] = {
      {"an output named .png", "in.bmp\nout.png\nif:1\nthen:1,2,3\n", "2:4 warning output-not-bmp",
       "the output 'out.png' is named as a PNG picture, but rulepaint writes bitmap (BMP) bytes",
       true},
      {"a backslash in a name", "in.bmp\npics\\out.bmp\nif:1\nthen:1,2,3\n",
       "2:5 warning backslash-name", "part of the name here, not a folder separator", false},
      {"rules without the name lines", "if:x<2\nthen:1,2,3\n", "1:1 error template-unopenable",
       "the first two lines name the files, the template and the output, so this rule line is "
       "read as the template's name",
       false},
  };
  for (const Mistake& m : mistakes) {
    const CheckReport r = check(m.config);
    const Diagnostic* d = find(r, m.diagnostic);
    // As above, a missing diagnostic ends this row and not the test.
    if (d == nullptr) {
      ADD_FAILURE() << m.what << ":\n" << check::render_text(r, false);
      continue;
    }
    EXPECT_NE(d->message.find(m.words), std::string::npos) << m.what << ": " << d->message;
    EXPECT_EQ(!d->fixes.empty(), m.fixed) << m.what;
    for (const check::Fix& fix : d->fixes) {
      // The report made here is a temporary, but the loop binds to its member, which keeps the
      // whole report alive until the loop ends. The mended text may go earlier, as check() has
      // returned by then.
      for (const Diagnostic& left : check(check::apply_fix(m.config, fix)).diagnostics) {
        // Only the diagnostic's own kind must be gone; errors of other kinds are not looked at
        // here.
        EXPECT_NE(left.kind, d->kind) << m.what;
      }
    }
  }

  // Saved as UTF-16: said once, at line 1, instead of a NUL warning per line.
  std::string utf16 = "\xFF\xFE";
  // After the mark FF FE each character is followed by a zero byte, which is little-endian UTF-16
  // for ASCII: 'i' becomes 69 00. The 31 characters give 64 bytes with the mark. The zero is added
  // as a char because "\0" as a string would add nothing.
  for (const char c : k + "if:1\nthen:1,2,3\n") utf16 += std::string(1, c) + '\0';
  CheckReport r = check(utf16);
  // The list is compared whole, so a second warning of whatever kind fails. Errors are filtered
  // out and may stand beside it.
  EXPECT_EQ(diagnostic_summaries(r, [](const Diagnostic& d) {
              return d.severity() == check::Severity::warning;
            }),
            std::vector<std::string>{"1:1 warning utf-16"})
      << check::render_text(r, false);

  // config.txt.txt beside a missing config.txt.
  std::filesystem::remove(path("config.txt"));
  write_file("config.txt.txt", k + "if:1\n");
  // Given the path itself, because the fixture's check() takes a text and this case is about a
  // file that is not there.
  r = check::check_file(path("config.txt").c_str());
  // at(0) throws on an empty report, which fails the test instead of reading past the end. The
  // plain index in the message is reached only after that has succeeded.
  EXPECT_NE(r.diagnostics.at(0).message.find(
                "; but 'config.txt.txt' is there: its name ends in '.txt' twice"),
            std::string::npos)
      << r.diagnostics[0].message;
}

TEST_F(MistakesTest, ATemplateThatIsAnotherPicture) {
  // The first bytes of a 320 x 200 PNG and of a 300 x 100 GIF.
  std::string png("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR\0\0\x01\x40\0\0\0\xC8\x08\x02\0\0\0", 29);
  // Padded past the 54 bytes of a bitmap header, so the template is not simply too short and its
  // bytes are read as a header. The length 29 above is given because the literal holds zero bytes,
  // at the first of which it would otherwise end.
  png.resize(60, '\0');
  std::string gif("GIF89a\x2C\x01\x64\0", 10);
  // A GIF keeps its size low byte first, unlike a PNG: 2C 01 is 300 and 64 00 is 100.
  gif.resize(60, '\0');
  write_file("pic.png", png);
  write_file("pic.gif", gif);
  CheckReport r = check("pic.png\nout.bmp\nif:1\nthen:1,2,3\n");
  const Diagnostic* d = find(r, "1:1 warning template-header");
  // Ends the test on a miss, since what follows reads through d.
  ASSERT_NE(d, nullptr) << check::render_text(r, false);
  EXPECT_NE(d->message.find("the template 'pic.png' is a PNG picture of 320 x 200 pixels, not a "
                            "bitmap"),
            std::string::npos)
      << d->message;
  // The advice carries the size read from the PNG and a name with the ending changed, so it can be
  // run as it stands.
  EXPECT_NE(d->message.find("'rulepaint-template 320 200 pic.bmp'"), std::string::npos);
  // Its bytes 18 to 23 read as a bitmap's give 16385 x 51200 pixels.
  d = find(r, "1:1 warning huge-output");
  ASSERT_NE(d, nullptr) << check::render_text(r, false);
  // In the PNG, bytes 18 and 19 are 01 40, low byte first 0x4001 or 16385, and bytes 22 and 23 are
  // 00 C8, or 51200. With three bytes a pixel that makes 54 + 3 * 16385 * 51200 = 2516736054. The
  // same bytes give the right size in one message and this one in the other.
  EXPECT_NE(d->message.find("rulepaint would write 2.3 GiB (2516736054 bytes)"), std::string::npos)
      << d->message;
  // Assigning r anew ends the use of the earlier d, so it is looked up again before it is read.
  r = check("pic.gif\nout.bmp\nif:1\nthen:1,2,3\n");
  d = find(r, "1:1 warning template-header");
  ASSERT_NE(d, nullptr) << check::render_text(r, false);
  EXPECT_NE(d->message.find("is a GIF picture of 300 x 100 pixels"), std::string::npos)
      << d->message;
}

// Compares the rendered text itself, spaces and order of keys included, so a change of layout in
// the JSON shows here.
TEST_F(MistakesTest, FixesAreDataInTheJson) {
  const std::string json = check::render_json(check(k + "if:x=>3\nthen:1,2,3\n"));
  // The end column is the last one replaced, not the one after it: '=>' stands at columns 5 and 6.
  EXPECT_NE(json.find("\"fixes\": [{\"title\": \"write '>='\", \"edits\": [{\"line\": 3, "
                      "\"column\": 5, \"end_line\": 3, \"end_column\": 6, \"text\": \">=\"}]}]"),
            std::string::npos)
      << json;
  // The note where rulepaint stops is no second place to apply it.
  EXPECT_EQ(json.find("\"fixes\""), json.rfind("\"fixes\""));
  // An insertion ends one column before it starts; a character from another
  // keyboard is one code point in the message.
  const std::string moved = check::render_json(check(k + "if:x<2 # left\nthen:1,2,3\n"));
  // The fix moves the comment to a line of its own above the rule, so its text ends in a line
  // break. That break is two characters in the JSON, a backslash and an n, which is why it is
  // escaped twice here.
  EXPECT_NE(moved.find("{\"line\": 3, \"column\": 1, \"end_line\": 3, \"end_column\": 0, "
                       "\"text\": \"# left\\n\"}"),
            std::string::npos)
      << moved;
  const std::string foreign = check::render_json(check(k + "if:x\xE2\x89\xA4" "3\n"));
  EXPECT_NE(foreign.find("U+2264 '\\u2264' (bytes E2 89 A4)"), std::string::npos) << foreign;
}

// Needs no folder or files, as apply_fix() works on text alone.
TEST(ApplyFix, EditsFromTheLastSoEarlierPlacesHold) {
  const check::Fix fix{"t",
                       {{1, 1, 1, 0, "# c\n"}, {1, 4, 1, 7, ""}, {2, 2, 2, 2, "Z"}}};
  EXPECT_EQ(check::apply_fix("abc def\nxyz\n", fix), "# c\nabc\nxZz\n");
}

}  // namespace
}  // namespace rulepaint::testing
