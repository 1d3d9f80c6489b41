// JSON strings: bytes as one code point each for names and rulepaint's
// output; text (messages, fixes) with its UTF-8 as code points, so that an
// editor inserts what the fix says, not its bytes one by one.
#include "json_text.h"

#include <gtest/gtest.h>

#include <string>

#include "check/check.h"
#include "check/render.h"
#include "support/json_check.h"

namespace rulepaint::testing {
namespace {

TEST(JsonText, WritesUtf8AsCodePointsAndOtherBytesAsOne) {
  const struct {
    std::string in;
    const char* text;   // json_text
    const char* bytes;  // json_string
  } cases[] = {
      {"a\"b\\c\n\t\r", R"("a\"b\\c\n\t\r")", R"("a\"b\\c\n\t\r")"},
      {"\x01\x7F", R"("\u0001\u007F")", R"("\u0001\u007F")"},
      {"\xE2\x89\xA4", R"("\u2264")", R"("\u00E2\u0089\u00A4")"},
      {"\xC3\xA9", R"("\u00E9")", R"("\u00C3\u00A9")"},
      {"\xF0\x9F\x98\x80", R"("\uD83D\uDE00")", R"("\u00F0\u009F\u0098\u0080")"},
      // Not UTF-8: a lone byte, an overlong form, a surrogate, past U+10FFFF,
      // a lead byte no sequence has, a cut sequence. Each byte stands alone.
      {"\xFF", R"("\u00FF")", R"("\u00FF")"},
      {"\xC0\x80", R"("\u00C0\u0080")", R"("\u00C0\u0080")"},
      {"\xED\xA0\x80", R"("\u00ED\u00A0\u0080")", R"("\u00ED\u00A0\u0080")"},
      {"\xF4\x90\x80\x80", R"("\u00F4\u0090\u0080\u0080")", R"("\u00F4\u0090\u0080\u0080")"},
      {"\xF8\x88\x80", R"("\u00F8\u0088\u0080")", R"("\u00F8\u0088\u0080")"},
      {"\xE2\x89", R"("\u00E2\u0089")", R"("\u00E2\u0089")"},
  };
  for (const auto& c : cases) {
    std::string text;
    std::string bytes;
    json_text(text, c.in);
    json_string(bytes, c.in);
    EXPECT_EQ(text, c.text) << c.in;
    EXPECT_EQ(bytes, c.bytes) << c.in;
  }
}

TEST(JsonText, FixTitleAndTextRoundTripThroughAJsonReader) {
  check::CheckReport report;
  report.file = "caf\xC3\xA9.txt";
  check::Diagnostic d;
  d.kind = check::Kind::bad_character;
  d.line = d.end_line = 3;
  d.column = d.end_column = 5;
  d.message = "'\xE2\x89\xA4' here";
  const std::string inserted = "x\xE2\x89\xA4y \xF0\x9F\x98\x80 #\xFF";
  d.fixes.push_back({"write \xF0\x9F\x98\x80", {{3, 5, 3, 5, inserted}}});
  report.diagnostics.push_back(d);
  const std::string json = check::render_json(report);
  ASSERT_TRUE(JsonCheck::valid(json)) << json;
  std::string got;
  ASSERT_TRUE(JsonCheck::text_after(json, "title", got)) << json;
  EXPECT_EQ(got, "write \xF0\x9F\x98\x80");
  ASSERT_TRUE(JsonCheck::text_after(json, "text", got)) << json;
  // The byte that is no UTF-8 reads back as its own code point, U+00FF.
  EXPECT_EQ(got, "x\xE2\x89\xA4y \xF0\x9F\x98\x80 #\xC3\xBF");
  ASSERT_TRUE(JsonCheck::text_after(json, "message", got)) << json;
  EXPECT_EQ(got, "'\xE2\x89\xA4' here");
  // A name stays bytes: one code point a byte, as the file system has it.
  ASSERT_TRUE(JsonCheck::string_after(json, "file", got)) << json;
  EXPECT_EQ(got, report.file);
}

}  // namespace
}  // namespace rulepaint::testing
