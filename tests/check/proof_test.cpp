// Every fix is proven before it is offered: applied, the run looked at
// again, and kept only if its diagnostic is gone, no error is new, no rule is
// lost and the texts it does not mean to change read as before. A guess at
// what was meant is a suggestion.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "check/check.h"
#include "check/mistakes.h"
#include "check/render.h"
#include "check_fixture.h"
#include "look.h"

namespace rulepaint::testing {
namespace {

using check::CheckReport;
using check::Diagnostic;
using check::Fix;

class ProofTest : public CheckFolderTest {};

const std::string k = "in.bmp\nout.bmp\n";

struct ProofCase {
  const char* what;
  std::string config;
  std::string diagnostic;  // "LINE:COLUMN SEVERITY CODE"
  std::vector<std::string> fixes;        // titles offered to apply
  std::vector<std::string> suggestions;  // titles offered as "perhaps"
};

std::vector<std::string> titles(const Diagnostic& d, bool suggestions) {
  std::vector<std::string> out;
  for (const Fix& f : d.fixes) {
    if (f.suggestion == suggestions) out.push_back(f.title);
  }
  return out;
}

int errors(const CheckReport& r) { return r.count(check::Severity::error); }

TEST_F(ProofTest, OnlyFixesThatHoldAreOffered) {
  const ProofCase cases[] = {
      // Withheld: ',' for ';' still leaves an error on the line.
      {"two parts on one line", k + "if:x<2\nthen:0,0,255; else:255,0,0\n",
       "4:13 error bad-character", {}, {}},
      // Withheld: without the '/' at the cut, the next character joins the text ('h2').
      {"a 50-character then line", k + "if:x<2\nthen:x*255/w,y*255/h,(x*255/w+y*255/h)/2+x*y/w/h/2\n",
       "4:49 warning missing-operand", {}, {}},
      // The empty else: goes rather than stand alone.
      {"else:if: on one line", k + "if:x<2\nthen:0,0,255\nelse:if:x<80\n",
       "5:6 error bad-character", {"remove the empty 'else:'"}, {}},
      // Withheld: making the line a comment loses the rule.
      {"the annotated example",
       k + "if:x<w/2              a condition: starts a rule\n"
           "then:0,0,255          blue, green, red where the condition is not 0\n",
       "3:23 error bad-character", {}, {}},
      // Said at the colour line that lacks its keyword, which is the fix; no guess at black.
      {"a colour line without then:", k + "if:x<2\n0,0,255\n", "4:1 warning no-then",
       {"write then:0,0,255"}, {}},
      {"a rule without a then line", k + "if:x<2\nelse:1,2,3\n", "3:1 warning no-then", {},
       {"add then:0,0,0"}},
      // Fixes that hold stay.
      {"elif", k + "if:x<1\nthen:1,2,3\nelif:x<2\nthen:4,5,6\n", "5:1 warning ignored-keyword",
       {"write 'if:x<2'"}, {}},
      {"a trailing &", k + "if:x<1&\nthen:1,2,3\n", "3:7 warning missing-operand",
       {"remove the '&'"}, {}},
      // A fault already met stays the only one: the fix is offered.
      {"a condition fixed above a fault", k + "if:x<2&\nthen:1,2,3\nif:x<(3\nthen:1,2,3\n",
       "3:7 warning missing-operand", {"remove the '&'"}, {}},
      // Withheld: the fixed condition lets pixel (0, 0) reach another faulty text first.
      {"a condition fixed above two faults", k + "if:y<1&\nthen:1,2,(\nif:x<(3\nthen:1,2,3\n",
       "3:7 warning missing-operand", {}, {}},
      // Two of one kind on a line: each fix answers for its own text.
      {"two divisions that keep no fraction", k + "if:1\nthen:x/w*255,y/h*255,0\n",
       "4:14 warning constant-colour", {"write y*255/h"}, {}},
      {"a negative number", k + "if:1\nthen:0,x*-1+255,0\n", "4:9 warning missing-operand",
       {"write (0-1)"}, {}},
  };
  for (const ProofCase& c : cases) {
    const CheckReport r = check(c.config);
    const Diagnostic* d = nullptr;
    for (const Diagnostic& each : r.diagnostics) {
      if (diagnostic_summary(each) == c.diagnostic) d = &each;
    }
    if (d == nullptr) {
      ADD_FAILURE() << c.what << ":\n" << check::render_text(r, false);
      continue;
    }
    EXPECT_EQ(titles(*d, false), c.fixes) << c.what << ":\n" << check::render_text(r, false);
    EXPECT_EQ(titles(*d, true), c.suggestions) << c.what;
    // Every fix offered, applied, clears its diagnostic, adds no error and loses no rule.
    for (const Diagnostic& each : r.diagnostics) {
      for (const Fix& fix : each.fixes) {
        const std::string mended = check::apply_fix(c.config, fix);
        const CheckReport after = check(mended);
        const std::string context = std::string(c.what) + ": '" + fix.title + "' gives\n" + mended +
                                    "\n" + check::render_text(after, false);
        EXPECT_LE(errors(after), errors(r) - (each.severity() == check::Severity::error ? 1 : 0))
            << context;
        EXPECT_GE(after.rules.size(), r.rules.size()) << context;
        for (const Diagnostic& left : after.diagnostics) {
          // (the fixes here keep the bytes before the place where they edit)
          EXPECT_FALSE(left.kind == each.kind && left.line == each.line &&
                       left.column == each.column)
              << context;
        }
      }
    }
  }
}

TEST_F(ProofTest, SuggestionsSayPerhapsAndAreMarkedInTheJson) {
  const CheckReport r = check(k + "if:x<2\nelse:1,2,3\n");
  EXPECT_NE(check::render_text(r, false).find("\nperhaps: add then:0,0,0\n"), std::string::npos)
      << check::render_text(r, false);
  EXPECT_NE(check::render_json(r).find(
                "{\"title\": \"add then:0,0,0\", \"applicability\": \"suggestion\", \"edits\""),
            std::string::npos)
      << check::render_json(r);
}

}  // namespace
}  // namespace rulepaint::testing
