// Hostile inputs to the binary: junk and NUL bytes, megabyte lines, Ctrl-Z and
// lone CRs anywhere, odd templates and outputs. Each must end with the tool's
// own message and status, nothing lost. (Faults at the edges of the image and
// /dev/full as the output are in image_test.cpp's tables.)
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <iterator>
#include <string>

#include "support/bin_fixture.h"
#include "support/random_rules.h"
#include "support/reference_run.h"

namespace rulepaint::testing {
namespace {

std::string repeat(const std::string& s, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += s;
  return r;
}

class HostileTest : public BinaryTest {
 protected:
  void SetUp() override {
    BinaryTest::SetUp();
    write_file("in.bmp", bmp_header(2, 2));
  }

  // Empties the folder but for a fresh 2 x 2 in.bmp.
  void reset() {
    clear();
    write_file("in.bmp", bmp_header(2, 2));
  }
};

const std::string k123 = repeat(pixel_bytes(1, 2, 3), 4);  // a 2 x 2 image of 1, 2, 3

TEST_F(HostileTest, JunkAndNulBytesInConfig) {
  struct Case {
    const char* what;
    std::string config;
    std::string out;
    int status;
    std::string output;  // out.bmp afterwards
  } cases[] = {
      {"NUL ends the template name", std::string("in.bmp\0junk\nout.bmp\nif:1\nthen:1,2,3\n", 35),
       "", 0, bmp_header(2, 2) + k123},
      {"NUL ends the output name", std::string("in.bmp\nout.bmp\0\xff\xfe\nif:1\nthen:1,2,3\n", 35),
       "", 0, bmp_header(2, 2) + k123},
      {"NUL hides the rest of a then line",
       std::string("in.bmp\nout.bmp\nif:1\nthen:1,2,3\0,9,9\n", 36), "", 0,
       bmp_header(2, 2) + k123},
      {"junk keywords and a NUL-first line are ignored",
       std::string("in.bmp\nout.bmp\n\x01\x02\xff\xfe\x80\n\0if:(\n", 27),
       "no expression processed\n", 1, ""},
      {"a byte above 0x7F in a condition", "in.bmp\nout.bmp\nif:x\xff<2\n",
       "error found in line 3\n", 1, ""},
      // 5 characters and 44 z make line 3, the other 16 z and the LF line 4.
      {"bytes after a NUL still count toward the line's length",
       std::string("in.bmp\nout.bmp\nif:1\0", 20) + std::string(60, 'z') + "\nif:!\n",
       "error found in line 5\n", 1, ""},
  };
  for (const Case& c : cases) {
    reset();
    const RunResult r = run_config(c.config);
    EXPECT_EQ(r.out, c.out) << c.what;
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_TRUE(read_file("out.bmp") == c.output) << c.what;
  }
}

TEST_F(HostileTest, RandomBinaryJunkEndsAsTheReferenceRunSays) {
  RandomRules random(4242);
  int images = 0;
  for (int round = 0; round < 40; ++round) {
    const std::string junk = random.junk_lines();
    reset();
    write_file("config.txt", "in.bmp\nout.bmp\n" + junk);
    const RunOutcome expected = reference_run(dir_.string());
    const RunResult r = run();
    ASSERT_EQ(r.out, expected.out) << "junk: " << junk;
    ASSERT_EQ(r.status, expected.status) << "junk: " << junk;
    ASSERT_TRUE(read_file("out.bmp") == expected.output) << "junk: " << junk;
    images += expected.output.size() > 54 ? 1 : 0;
  }
  EXPECT_GT(images, 5);  // junk that always stops before the image would prove little
}

TEST_F(HostileTest, MegabyteLines) {
  const int kMegabyte = 1 << 20;
  // A line of L characters and its LF arrive as ceil((L + 1) / 49) lines.
  const int chunks = (kMegabyte + 1 + 48) / 49;
  const std::string after_long_line = "error found in line " + std::to_string(3 + chunks) + "\n";
  struct Case {
    const char* what;
    std::string rules;
    std::string out;
  } cases[] = {
      {"letters", std::string(kMegabyte, 'a') + "\nif:!\n", after_long_line},
      {"NUL bytes", std::string(kMegabyte, '\0') + "\nif:!\n", after_long_line},
      {"colons", std::string(kMegabyte, ':') + "\nif:!\n", after_long_line},
      {"blanks", std::string(kMegabyte, ' ') + "\nif:!\n", after_long_line},
      {"a megabyte of empty lines", std::string(kMegabyte, '\n') + "if:!\n",
       "error found in line " + std::to_string(3 + kMegabyte) + "\n"},
  };
  for (const Case& c : cases) {
    reset();
    const RunResult r = run_config("in.bmp\nout.bmp\n" + c.rules);
    EXPECT_EQ(r.out, c.out) << c.what;
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(read_file("out.bmp"), "") << c.what;
  }

  // Name lines: 99 characters are the name, the rest is read as the next lines.
  reset();
  RunResult r = run_config(std::string(kMegabyte, 'x') + "\nout.bmp\nif:1\n");
  EXPECT_EQ(r.out, "file " + std::string(99, 'x') + " open failed\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(files().size(), 1u);  // in.bmp alone

  reset();
  r = run_config("in.bmp\n" + std::string(kMegabyte, 'o') + "\n");
  EXPECT_EQ(r.out, "no expression processed\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(exists(std::string(99, 'o')));
  EXPECT_EQ(read_file(std::string(99, 'o')), "");
}

const std::string kLines[] = {"in.bmp", "out.bmp", "if:x<2", "then:1,2,3", "else:4,5,6"};

std::string base_config() {
  std::string s;
  for (const std::string& line : kLines) s += line + "\n";
  return s;
}

// Ctrl-Z ends the file wherever it stands: the run is the run of what precedes it.
TEST_F(HostileTest, CtrlZAtEveryPosition) {
  const std::string config = base_config();
  for (size_t p = 0; p <= config.size(); ++p) {
    reset();
    const RunResult truncated = run_config(config.substr(0, p));
    const auto truncated_files = files();
    reset();
    const RunResult with_ctrl_z = run_config(config.substr(0, p) + "\x1a" + config.substr(p));
    EXPECT_EQ(with_ctrl_z.out, truncated.out) << "Ctrl-Z at " << p;
    EXPECT_EQ(with_ctrl_z.status, truncated.status) << "Ctrl-Z at " << p;
    EXPECT_TRUE(files() == truncated_files) << "Ctrl-Z at " << p;
  }
}

// A CR before a LF is dropped; any other CR is an ordinary character: part of
// a name, a keyword that then matches nothing, or a bad byte in a text.
TEST_F(HostileTest, LoneCrAtEveryPosition) {
  const std::string header = bmp_header(4, 2);
  auto image = [&](const std::string& left, const std::string& right) {
    std::string s = header;
    for (int i = 0; i < 8; ++i) s += i % 4 < 2 ? left : right;
    return s;
  };
  const std::string whole = image(pixel_bytes(1, 2, 3), pixel_bytes(4, 5, 6));
  size_t offset = 0;
  for (size_t k = 0; k <= std::size(kLines); ++k) {
    const std::string line = k < std::size(kLines) ? kLines[k] : "";
    for (size_t c = 0; c <= line.size(); ++c) {
      std::string config = base_config();
      config.insert(offset + c, "\r");
      const bool at_end_of_file = k == std::size(kLines);
      const std::string with_cr = line.substr(0, c) + "\r" + line.substr(c);
      std::string out, output_name = "out.bmp", output = whole;
      int status = 0;
      if (c == line.size() && !at_end_of_file) {
        // CR LF reads as LF: nothing changes.
      } else if (at_end_of_file) {
        // A last line of one CR, ignored.
      } else if (k == 0) {
        out = "file " + with_cr + " open failed\n", status = 1, output_name.clear();
      } else if (k == 1) {
        output_name = with_cr;
      } else if (c <= line.find(':')) {
        // The keyword gains a CR and the line is ignored.
        if (k == 2) out = "no expression processed\n", status = 1, output.clear();
        if (k == 3) output = image(pixel_bytes(0, 0, 0), pixel_bytes(4, 5, 6));
        if (k == 4) output = image(pixel_bytes(1, 2, 3), pixel_bytes(0, 0, 0));
      } else {
        out = "error found in line " + std::to_string(k + 1) + "\n", status = 1, output.clear();
      }
      reset();
      write_file("in.bmp", header);
      const RunResult r = run_config(config);
      const std::string where =
          "CR in line " + std::to_string(k + 1) + " at column " + std::to_string(c);
      EXPECT_EQ(r.out, out) << where;
      EXPECT_EQ(r.status, status) << where;
      EXPECT_EQ(files().size(), output_name.empty() ? 1u : 2u) << where;
      if (!output_name.empty()) {
        EXPECT_TRUE(read_file(output_name) == output) << where;
      }
    }
    offset += line.size() + 1;
  }
}

// Templates that are no plain bitmap.
TEST_F(HostileTest, TemplatesThatAreNoPlainBitmap) {
  // config.txt as its own template: its first 54 bytes are the header. A line
  // that starts with NUL is ignored, so bytes 19 to 23 can hold 0, a, a, 3, 0:
  // width 10 ('\n' at byte 18) and height 3.
  const std::string own = std::string("config.txt\nout.bmp\n\0aa\x03\0\n", 25) +
                          "# padding to the end of the header\n" + "if:1\nthen:x,y,7\n";
  const std::string too_short = "file in.bmp too short for a bitmap header\n";
  struct Case {
    const char* what;
    std::string tmpl;  // in.bmp
    std::string config;
    std::string out;
    int status;
    std::string file;   // the file to look at afterwards
    std::string bytes;  // and its bytes
  } cases[] = {
      {"config.txt as its own template", bmp_header(2, 2), own, "", 0, "out.bmp",
       own.substr(0, 54) +
           pixels(10, 3, [](int32_t x, int32_t y) { return pixel_bytes(x, y, 7); })},
      {"/dev/null as template", bmp_header(2, 2), "/dev/null\nout.bmp\nif:1\nthen:1,2,3\n",
       "file /dev/null too short for a bitmap header\n", 1, "out.bmp", ""},
      // 54 zero bytes: width 0, so the header alone.
      {"/dev/zero as template", bmp_header(2, 2), "/dev/zero\nout.bmp\nif:1\nthen:1,2,3\n", "", 0,
       "out.bmp", std::string(54, '\0')},
      {"empty template", "", "in.bmp\nout.bmp\nif:1\n", too_short, 1, "out.bmp", ""},
      {"53-byte template", std::string(53, 'B'), "in.bmp\nout.bmp\nif:1\n", too_short, 1, "out.bmp",
       ""},
      // The rules are judged before the template.
      {"empty template, bad rule", "", "in.bmp\nout.bmp\nif:1\nthen:1\n", "error found in line 4\n",
       1, "out.bmp", ""},
      {"53-byte template, bad rule", std::string(53, 'B'), "in.bmp\nout.bmp\nif:1\nthen:1\n",
       "error found in line 4\n", 1, "out.bmp", ""},
      {"empty template, no rule", "", "in.bmp\nout.bmp\n# none\n", "no expression processed\n", 1,
       "out.bmp", ""},
      {"53-byte template, no rule", std::string(53, 'B'), "in.bmp\nout.bmp\n# none\n",
       "no expression processed\n", 1, "out.bmp", ""},
      {"short template after ten rules", "short", "in.bmp\nout.bmp\n" + repeat("if:1\n", 10),
       "too many lines\n" + too_short, 1, "out.bmp", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clear();
    write_file("in.bmp", c.tmpl);
    const RunResult r = run_config(c.config);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.status, c.status);
    EXPECT_TRUE(exists(c.file));
    EXPECT_TRUE(read_file(c.file) == c.bytes);
  }
}

}  // namespace
}  // namespace rulepaint::testing
