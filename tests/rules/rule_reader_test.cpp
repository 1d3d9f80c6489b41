/*
 * Checks what read_rule_file makes of rule lines: the table it fills, the first bad line's number
 * and the reports it hands to an observer. Each text goes through a temporary file into a
 * TextInput, and the resulting table is flattened by describe so that one string comparison covers
 * conditions, then parts and else parts. The table-driven cases use read, which keeps either the
 * table or the bad line number; the reading-on test calls read_lines to see both. Line numbers
 * start at 3, because two name lines come before the rules.
 */
#include "rules/rule_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/escaped.h"

namespace rulepaint {
namespace {

// The table as one line per rule: "c=COND t=A|B|C e=A|B|C" (e only with an else).
std::string describe(const RuleTable& table) {
  std::string s;
  // last_rule is an index, not a count, hence the <=. For a text without rules it is below 0, and
  // the loop adds nothing.
  for (int k = 0; k <= table.last_rule; ++k) {
    const Rule& r = table.rules[k];
    s += "c=" + std::string(r.condition);
    s += " t=" + std::string(r.then_expr[0]) + "|" + r.then_expr[1] + "|" + r.then_expr[2];
    // Tells an else part with blank texts, shown as e=||, from a rule without an else, which shows
    // no e at all.
    if (r.has_else != 0) {
      s += " e=" + std::string(r.else_expr[0]) + "|" + r.else_expr[1] + "|" + r.else_expr[2];
    }
    s += "\n";
  }
  return s;
}

struct ReadResult {
  bool ok;
  int bad_line;
  std::string table;  // described, as far as it was read
};

// Reads the rule lines `lines` (what follows the two name lines).
ReadResult read_lines(const std::string& lines, RuleReadObserver* observer = nullptr) {
  std::FILE* f = std::tmpfile();
  std::fwrite(lines.data(), 1, lines.size(), f);
  // The stream was just written, so it has to be repositioned before it is read; this also takes
  // reading back to the first byte.
  std::rewind(f);
  TextInput input(f);
  RuleTable table;
  int bad_line = 0;
  const bool ok = read_rule_file(input, table, &bad_line, observer);
  std::fclose(f);
  return {ok, bad_line, describe(table)};
}

// The table's description, or "bad N" for a bad line.
std::string read(const std::string& lines) {
  const ReadResult r = read_lines(lines);
  return r.ok ? r.table : "bad " + std::to_string(r.bad_line);
}

struct ReaderCase {
  const char* name;
  std::string lines;
  std::string result;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ReaderCase. Escaping keeps CR, NUL and the like visible in a failure message.
void PrintTo(const ReaderCase& c, std::ostream* out) {
  *out << testing::escaped(c.lines);
}

class RuleReaderTest : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(RuleReaderTest, Reads) {
  EXPECT_EQ(read(GetParam().lines), GetParam().result);
}

const std::string k46(46, '1');  // the longest condition that fits a line with "if:"

INSTANTIATE_TEST_SUITE_P(
    Cases, RuleReaderTest,
    ::testing::Values(
        ReaderCase{"typical", "if:x<w/2\nthen:255,0,0\nelse:0,0,255\n",
                   "c=x<w/2 t=255|0|0 e=0|0|255\n"},
        ReaderCase{"normalised", "if: x <= w / 2\nthen: 255 , 0 ,0\n", "c=x@w/2 t=255|0|0\n"},
        ReaderCase{"empty", "", ""}, ReaderCase{"only_ignored", "# note\n\nThen:1,2,3\n", ""},
        ReaderCase{"first_rule_line_is_3", "if:a\n", "bad 3"},
        ReaderCase{"separator_runs", "if:1\nthen:1,,2,3,\n", "c=1 t=1|2|3\n"},
        ReaderCase{"lf_and_commas", "if:1\nthen:,1,2\n,3", "bad 4"},
        ReaderCase{"blank_fields", "if:1\nthen: , , \n", "c=1 t=||\n"},
        ReaderCase{"two_fields", "if:1\nthen:1,2\n", "bad 4"},
        ReaderCase{"four_fields", "if:1\nthen:1,2,3,4\n", "bad 4"},
        ReaderCase{"no_field", "if:1\nthen:\n", "bad 4"},
        ReaderCase{"only_commas", "if:1\nelse:,,\n", "bad 4"},
        ReaderCase{"bad_field", "if:1\nthen:1,2,q\n", "bad 4"},
        ReaderCase{"ignored_counted", "Then:1,2,3\nthen :1,2,3\n if:x\n\nif:X\n", "bad 7"},
        ReaderCase{"leading_colons", "::if:x\n", "c=x t=||\n"},
        ReaderCase{"colon_in_condition", "if::x\n", "bad 3"},
        ReaderCase{"second_colon", "if:x:y\n", "bad 3"},
        ReaderCase{"comma_in_condition", "if:1,2\n", "bad 3"},
        ReaderCase{"if_lf_is_ignored", "if\nif:1\n", "c=1 t=||\n"},
        ReaderCase{"if_at_end_without_lf", "if:1\nif", "bad 4"},
        ReaderCase{"then_at_end_without_lf", "if:1\nthen", "bad 4"},
        ReaderCase{"empty_condition", "if:\n", "bad 3"},
        ReaderCase{"blank_condition", "if: \n", "c= t=||\n"},
        ReaderCase{"else_before_if_bad", "else:1,2,z\nif:1\n", "bad 3"},
        ReaderCase{"else_before_if_discarded", "else:1,2,3\nif:1\n", "c=1 t=||\n"},
        ReaderCase{"second_then_replaces", "if:1\nthen:1,2,3\nthen:4,5,6\n", "c=1 t=4|5|6\n"},
        ReaderCase{"else_before_then", "if:1\nelse:7,8,9\n# x\nthen:1,2,3\n",
                   "c=1 t=1|2|3 e=7|8|9\n"},
        ReaderCase{"then_belongs_to_latest", "if:1\nif:2\nthen:1,2,3\n", "c=1 t=||\nc=2 t=1|2|3\n"},
        ReaderCase{"crlf", "if:x<1\r\nthen:1,2,3\r\n", "c=x<1 t=1|2|3\n"},
        ReaderCase{"cr_in_condition", "if:x\r<1\n", "bad 3"},
        ReaderCase{"cr_in_keyword", "i\rf:x\nif:\n", "bad 4"},
        ReaderCase{"last_line_without_lf", "if:1\nthen:1,2,3", "c=1 t=1|2|3\n"},
        ReaderCase{"ctrl_z_ends", "if:1\n\x1aif:q\n", "c=1 t=||\n"},
        // A full 49-character line leaves its LF to arrive as a line of its own.
        ReaderCase{"full_line_shifts_count", "if:" + k46 + "\nif:q\n", "bad 5"},
        ReaderCase{"long_line_tail_examined", "#" + std::string(48, '-') + "if:1\n", "c=1 t=||\n"},
        ReaderCase{"long_line_tail_bad", "#" + std::string(48, '-') + "then:1\n", "bad 4"},
        ReaderCase{"nul_hides_rest", std::string("if:1\0junk\nthen:1,2,3\n", 21), "c=1 t=1|2|3\n"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(RuleReader, TenthIfLineEndsTheReading) {
  std::string lines;
  // The tenth if line is still stored, but the then line after it is not read, so rule 9 is
  // expected with blank texts.
  for (int k = 0; k < 10; ++k) lines += "if:" + std::to_string(k) + "\nthen:1,2,3\n";
  lines += "if:q\n";  // never read, so never reported
  std::string expected;
  for (int k = 0; k < 9; ++k) expected += "c=" + std::to_string(k) + " t=1|2|3\n";
  expected += "c=9 t=||\n";
  EXPECT_EQ(read(lines), expected);
}

TEST(RuleReader, NineRulesReadOnToTheEnd) {
  std::string lines;
  for (int k = 0; k < 9; ++k) lines += "if:1\n";
  EXPECT_EQ(read(lines + "then:q\n"), "bad 12");
}

// Reads on past every bad line, keeping each report.
class ReadOn final : public RuleReadObserver {
 public:
  // True asks the reader to go on to the next line, also after a bad one; the read as a whole
  // still returns false.
  bool examined(const RuleLineReport& report) override {
    reports.push_back(report);
    return true;
  }
  std::vector<RuleLineReport> reports;
};

TEST(RuleReader, ReadingOnPastBadLinesLeavesTheirRulesAlone) {
  const std::string lines =
      "if:1\nthen:1,2,3\nthen:4,5,q\nelse:1,2\nif:X\nthen:7,8,9\nif:x <= 2 # a\n";
  ReadOn observer;
  const ReadResult got = read_lines(lines, &observer);
  EXPECT_FALSE(got.ok);
  EXPECT_EQ(got.bad_line, 5);  // the first bad line
  // The bad then, else and if lines changed nothing, and the then line after
  // the bad if line is that rule's once mended, not the first rule's.
  EXPECT_EQ(got.table, "c=1 t=1|2|3\n");
  // One row for each of the seven lines. begin and end are offsets from the start of the line, end
  // exclusive: in then:4,5,q the q stands at 9, so the range is 9 to 10. Rule -1 marks a line that
  // belongs to no stored rule.
  struct Expected {
    char keyword;
    int line, rule;
    LineFault fault;
    int begin, end;
  } expected[] = {
      {'i', 3, 0, LineFault::none, 0, 0},           {'t', 4, 0, LineFault::none, 0, 0},
      {'t', 5, 0, LineFault::bad_character, 9, 10}, {'e', 6, 0, LineFault::field_count, 5, 8},
      {'i', 7, -1, LineFault::bad_character, 3, 4}, {'t', 8, -1, LineFault::none, 0, 0},
      {'i', 9, -1, LineFault::after_hash, 10, 13},
  };
  // Fatal on a mismatch, because the loop and the checks after it index reports without looking at
  // its size.
  ASSERT_EQ(observer.reports.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    const RuleLineReport& r = observer.reports[i];
    const Expected& e = expected[i];
    EXPECT_EQ(r.keyword, e.keyword) << i;
    EXPECT_EQ(r.line_number, e.line) << i;
    EXPECT_EQ(r.rule, e.rule) << i;
    EXPECT_EQ(r.fault, e.fault) << i;
    // The zeros in the rows without a fault are fillers and are not compared.
    if (e.fault != LineFault::none) {
      EXPECT_EQ(r.fault_begin, e.begin) << i;
      EXPECT_EQ(r.fault_end, e.end) << i;
    }
  }
  EXPECT_EQ(observer.reports[2].character, 'q');
  // Where the texts of a good then line stand.
  EXPECT_EQ(observer.reports[1].text_begin[1], 7);
  EXPECT_EQ(observer.reports[1].text_end[1], 8);
}

}  // namespace
}  // namespace rulepaint
