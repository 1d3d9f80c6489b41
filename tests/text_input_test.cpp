#include "text_input.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/escaped.h"

namespace rulepaint {
namespace {

// Reads `bytes` line by line with buffers of `n` bytes; each line is reported
// with the end-of-file indicator as it stood after the read.
std::vector<std::string> read_all(const std::string& bytes, int n) {
  std::FILE* f = std::tmpfile();
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::rewind(f);
  TextInput input(f);
  std::vector<std::string> lines;
  std::vector<char> buffer(static_cast<size_t>(n), 'Z');
  while (input.read_line(buffer.data(), n)) {
    lines.push_back(std::string(buffer.data()) + (input.at_end() ? "|EOF" : ""));
  }
  EXPECT_TRUE(input.at_end());
  std::fclose(f);
  return lines;
}

struct TextCase {
  const char* name;
  std::string bytes;
  int n;
  std::vector<std::string> lines;
};

void PrintTo(const TextCase& c, std::ostream* out) {
  *out << testing::escaped(c.bytes) << " through " << c.n << "-byte buffers";
}

class TextInputTest : public ::testing::TestWithParam<TextCase> {};

// The same reads from bytes in memory, each piece naming the bytes it took.
std::vector<std::string> read_memory(const std::string& bytes, int n) {
  TextInput input{std::string_view(bytes)};
  std::vector<Piece> pieces;
  input.record_pieces(&pieces);
  std::vector<std::string> lines;
  std::vector<char> buffer(static_cast<size_t>(n), 'Z');
  while (input.read_line(buffer.data(), n)) {
    lines.push_back(std::string(buffer.data()) + (input.at_end() ? "|EOF" : ""));
    // Up to a NUL, the piece's bytes are what the read gave.
    const std::string text = piece_text(bytes, pieces.back());
    EXPECT_EQ(text.substr(0, text.find('\0')), std::string(buffer.data()));
    EXPECT_EQ(pieces.back().line, input.start_line());
    EXPECT_EQ(pieces.back().column, input.start_column());
  }
  for (size_t k = 1; k < pieces.size(); ++k) EXPECT_EQ(pieces[k].begin, pieces[k - 1].end);
  return lines;
}

TEST_P(TextInputTest, ReadsLines) {
  const TextCase& c = GetParam();
  EXPECT_EQ(read_all(c.bytes, c.n), c.lines);
  EXPECT_EQ(read_memory(c.bytes, c.n), c.lines);
}

TEST(FileLines, LinesAsPeopleSeeThem) {
  const std::string bytes = std::string("ab\r\ncd\re\n\x1Agh\r\nij", 16);
  const FileLines lines(bytes);
  ASSERT_EQ(lines.count(), 4);
  EXPECT_EQ(lines.line(1), "ab");        // CR LF is one line end
  EXPECT_EQ(lines.line(2), "cd\re");     // a lone CR is a character
  EXPECT_EQ(lines.line(3), "\x1Agh");
  EXPECT_EQ(lines.line(4), "ij");
  EXPECT_EQ(lines.line(5), "");
  EXPECT_EQ(lines.span(2, 2, 4), "d\re");
  EXPECT_EQ(lines.span(2, 9, 12), "");
  // A Ctrl-Z hides the rest of the file: its line is the last one seen.
  EXPECT_EQ(lines.visible_count(), 3);
  EXPECT_EQ(lines.visible_line(3), "");
  EXPECT_EQ(lines.visible_line(4), "");
}

using L = std::vector<std::string>;
INSTANTIATE_TEST_SUITE_P(
    Cases, TextInputTest,
    ::testing::Values(TextCase{"plain", "ab\ncd\n", 50, L{"ab\n", "cd\n"}},
                      // A LF taken leaves the indicator clear even when nothing follows it.
                      TextCase{"last_without_lf", "ab\ncd", 50, L{"ab\n", "cd|EOF"}},
                      TextCase{"crlf", "ab\r\ncd\r\n", 50, L{"ab\n", "cd\n"}},
                      TextCase{"lone_cr", "a\rb\n", 50, L{"a\rb\n"}},
                      TextCase{"cr_cr_lf", "a\r\r\nb", 50, L{"a\r\n", "b|EOF"}},
                      TextCase{"cr_at_end", "ab\r", 50, L{"ab\r|EOF"}},
                      TextCase{"cr_before_ctrl_z", "ab\r\x1a\ncd\n", 50, L{"ab\r|EOF"}},
                      TextCase{"ctrl_z_ends_for_good",
                               "ab\ncd\x1a"
                               "ef\n",
                               50, L{"ab\n", "cd|EOF"}},
                      TextCase{"ctrl_z_first",
                               "\x1a"
                               "ab\n",
                               50, L{}},
                      TextCase{"empty_file", "", 50, L{}},
                      TextCase{"empty_lines", "\n\n", 50, L{"\n", "\n"}},
                      // n-1 characters fill a buffer; the rest of the line comes next.
                      TextCase{"split_at_n_minus_1", "abcdef\n", 4, L{"abc", "def", "\n"}},
                      TextCase{"exact_fit_then_lf", "abc\n", 4, L{"abc", "\n"}},
                      TextCase{"crlf_counts_once", "ab\r\nc", 4, L{"ab\n", "c|EOF"}},
                      TextCase{"cr_split_from_lf_by_buffer", "abc\r\nd", 4,
                               L{"abc", "\n", "d|EOF"}},
                      // A NUL ends the text seen, but the bytes after it belong to the line.
                      TextCase{"nul_in_line", std::string("ab\0cd\nef\n", 9), 50, L{"ab", "ef\n"}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(TextInput, ReadMeetingTheEndLeavesBufferUnchanged) {
  std::FILE* f = std::tmpfile();
  TextInput input(f);
  char buffer[8] = "keep";
  EXPECT_FALSE(input.at_end());
  EXPECT_FALSE(input.read_line(buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "keep");
  EXPECT_TRUE(input.at_end());
  std::fclose(f);
}

TEST(TextInput, SaysWhereEachLineBegan) {
  // CR LF is one line end, a lone CR a character, and a long line is read in pieces.
  const std::string bytes = "ab\r\ncd\re\nfghij\n";
  std::FILE* f = std::tmpfile();
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::rewind(f);
  TextInput input(f);
  char buffer[4];
  std::vector<std::string> starts;
  while (input.read_line(buffer, 4)) {
    starts.push_back(std::to_string(input.start_line()) + ":" +
                     std::to_string(input.start_column()));
  }
  std::fclose(f);
  // "ab\n", "cd\r", "e\n", "fgh", "ij\n"
  EXPECT_EQ(starts, (std::vector<std::string>{"1:1", "2:1", "2:4", "3:1", "3:4"}));
}

}  // namespace
}  // namespace rulepaint
