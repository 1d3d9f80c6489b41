// Black-box tests of rulepaint-template: the header it writes, field by
// field, its argument checks, its warnings and the shipped templates.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/bin_fixture.h"

namespace rulepaint::testing {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps every byte as stored. A file that cannot be opened gives an empty string,
// which then fails the comparison with a real header.
std::string read_all(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// Little-endian field of `width` bytes, taken from the highest byte down: 13 0b 00 00 gives 0x0b,
// then 0x0b * 256 + 0x13 = 2835. The caller must make sure at + width lies within the string, as
// the indexing is unchecked.
uint32_t le(const std::string& bytes, size_t at, int width) {
  uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i) {
    // Without the cast a byte of 0x80 or more could be a negative char, and its sign bits would
    // overwrite the bytes already gathered.
    value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
  }
  return value;
}

// The header as a reader decodes it; compared as a whole so a failure shows
// every field that is off.
struct HeaderFields {
  std::string signature;
  uint32_t file_size, reserved, data_offset, info_size, width, height;
  uint32_t planes, bits, compression, image_size, x_res, y_res, colours, important;
  bool operator==(const HeaderFields&) const = default;
};

// googletest prints both sides of a failed EXPECT_EQ through this, so a wrong field shows by name
// and not as raw bytes.
std::ostream& operator<<(std::ostream& os, const HeaderFields& f) {
  return os << f.signature << " file_size=" << f.file_size << " reserved=" << f.reserved
            << " offset=" << f.data_offset << " info=" << f.info_size << " " << f.width << "x"
            << f.height << " planes=" << f.planes << " bits=" << f.bits
            << " compression=" << f.compression << " image_size=" << f.image_size
            << " res=" << f.x_res << "," << f.y_res << " colours=" << f.colours << ","
            << f.important;
}

// The values fill HeaderFields in declaration order, so the order here and there must stay the
// same. Planes and bits, at 26 and 28, are two bytes wide; the last field ends at 50 + 4 = 54, the
// full header.
HeaderFields decode(const std::string& h) {
  return {h.substr(0, 2), le(h, 2, 4),  le(h, 6, 4),  le(h, 10, 4), le(h, 14, 4),
          le(h, 18, 4),   le(h, 22, 4), le(h, 26, 2), le(h, 28, 2), le(h, 30, 4),
          le(h, 34, 4),   le(h, 38, 4), le(h, 42, 4), le(h, 46, 4), le(h, 50, 4)};
}

// Only these four values vary between the cases. Both sizes are passed in, not computed from width
// and height, because the tool writes 0 for a size that does not fit its field.
HeaderFields expected(uint32_t width, uint32_t height, uint32_t file_size, uint32_t image_size) {
  return {"BM", file_size, 0, 54, 40, width, height, 1, 24, 0, image_size, 2835, 2835, 0, 0};
}

class TemplateToolTest : public BinaryTest {
 protected:
  RunResult run(const std::vector<std::string>& args) {
    return run_program(RULEPAINT_TEMPLATE_BIN, args);
  }
  std::string read(const std::string& name) const { return read_file(name); }
};

// One header spelled out byte by byte, so the field offsets themselves are
// pinned and not only the decoder's view of them.
TEST_F(TemplateToolTest, WritesTheHeaderByteForByte) {
  const RunResult r = run({"4", "2", "t.bmp"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // clang-format off
  const std::string want(
      "BM" "\x4e\x00\x00\x00" "\x00\x00\x00\x00" "\x36\x00\x00\x00"  // 54 + 24 bytes, offset 54
      "\x28\x00\x00\x00" "\x04\x00\x00\x00" "\x02\x00\x00\x00"       // info size, 4 x 2
      "\x01\x00" "\x18\x00" "\x00\x00\x00\x00" "\x18\x00\x00\x00"    // planes, 24 bits, BI_RGB, 24
      "\x13\x0b\x00\x00" "\x13\x0b\x00\x00"                          // 2835 pixels per metre
      "\x00\x00\x00\x00" "\x00\x00\x00\x00",
      54);
  // clang-format on
  EXPECT_EQ(read("t.bmp"), want);
}

// Every width here is a multiple of 4, so the tests can demand an empty standard error: neither
// the width warning nor an overflow warning may appear.
TEST_F(TemplateToolTest, GoodSizesGiveSizeFieldsWithoutRowPadding) {
  struct Case {
    uint32_t width, height;
  };
  // 65528 x 21848 has a file size of 4294967286, just under 2^32.
  const Case cases[] = {{4, 1},     {8, 1},     {12, 7},     {640, 480},    {1920, 1080},
                        {65532, 1}, {4, 65535}, {65532, 65}, {65528, 21848}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const RunResult r = run({std::to_string(c.width), std::to_string(c.height), "t.bmp"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "");
    // The tool writes the header alone: the file is 54 bytes long although its size field already
    // counts the pixels to come. The length is asserted first because decode needs all 54 bytes.
    const std::string header = read("t.bmp");
    ASSERT_EQ(header.size(), 54u);
    // 3ull makes the whole product 64-bit. For 65528 x 21848 it is 4294967232, and adding 54 still
    // fits 32 bits, so the casts below lose nothing.
    const uint64_t image = 3ull * c.width * c.height;
    EXPECT_EQ(decode(header), expected(c.width, c.height, static_cast<uint32_t>(54 + image),
                                       static_cast<uint32_t>(image)));
  }
}

// Numbers must be plain decimal digits from 1 to 65535: signs, blanks, fractions, hex and trailing
// letters are all refused. Options count only when they stand alone, so --help followed by two
// more arguments is taken as a width.
TEST_F(TemplateToolTest, BadArgumentsWriteNothingAndSayWhy) {
  struct Case {
    std::vector<std::string> args;
    const char* message_mentions;
  };
  const Case cases[] = {
      {{"0", "4", "t.bmp"}, "width '0'"},
      {{"65536", "4", "t.bmp"}, "width '65536'"},
      {{"-1", "4", "t.bmp"}, "width '-1'"},
      {{"abc", "4", "t.bmp"}, "width 'abc'"},
      {{"12x", "4", "t.bmp"}, "width '12x'"},
      {{"+4", "4", "t.bmp"}, "width '+4'"},
      {{" 4", "4", "t.bmp"}, "width ' 4'"},
      {{"", "4", "t.bmp"}, "width ''"},
      {{"4.0", "4", "t.bmp"}, "width '4.0'"},
      {{"99999999999999999999", "4", "t.bmp"}, "width '99999999999999999999'"},
      {{"4", "0", "t.bmp"}, "height '0'"},
      {{"4", "65536", "t.bmp"}, "height '65536'"},
      {{"4", "0x10", "t.bmp"}, "height '0x10'"},
      {{}, "got 0 arguments"},
      {{"4"}, "got 1 argument"},
      {{"4", "4"}, "got 2 arguments"},
      {{"4", "4", "t.bmp", "u.bmp"}, "got 4 arguments"},
      {{"--help", "4", "t.bmp"}, "width '--help'"},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const auto& a : c.args) shown += "[" + a + "]";
    SCOPED_TRACE(shown);
    const RunResult r = run(c.args);
    EXPECT_EQ(r.status, 2);
    // Only the telling part of the message is looked for, so its wording around that may change
    // freely.
    EXPECT_NE(r.err.find(c.message_mentions), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    // The cases share one directory, so a file left by one run would also fail those after it.
    EXPECT_TRUE(files().empty());
  }
}

TEST_F(TemplateToolTest, WidthNotAMultipleOfFourWarnsButWrites) {
  // 65535 is the largest width accepted; even there 54 + 9 * 65535 = 589869 fits, so the width
  // warning is the only one expected.
  for (uint32_t width : {1u, 2u, 3u, 5u, 6u, 7u, 641u, 65535u}) {
    SCOPED_TRACE(width);
    const RunResult r = run({std::to_string(width), "3", "t.bmp"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "rulepaint-template: warning: width " + std::to_string(width) +
                         " is not a multiple of 4; rulepaint pads no rows, so viewers will "
                         "misread the picture\n");
    const std::string header = read("t.bmp");
    ASSERT_EQ(header.size(), 54u);
    // With 3 rows the image takes 3 * 3 * width bytes, unpadded: width 5 gives 45, and 99 with the
    // header.
    EXPECT_EQ(decode(header), expected(width, 3, 54 + 9 * width, 9 * width));
  }
}

// The two size fields overflow independently, and neither stops the run: status stays 0. Both
// widths are multiples of 4, which keeps the width warning out of the exact text compared.
TEST_F(TemplateToolTest, SizeFieldsThatOverflowThirtyTwoBitsBecomeZero) {
  const std::string file_note = "rulepaint-template: warning: the file size 54 + 3 x ";
  const std::string image_note = "rulepaint-template: warning: the image size 3 x ";
  const std::string tail = " does not fit its 32-bit field; writing 0 there\n";
  struct Case {
    uint32_t width, height;
    uint32_t file_size, image_size;  // as written
    std::string err;
  };
  // When both overflow, the file size warning comes first.
  const Case cases[] = {
      // 3wh = 4294967292 still fits; 54 more does not.
      {43692, 32767, 0, 4294967292u, file_note + "43692 x 32767 = 4294967346" + tail},
      {65532, 65535, 0, 0,
       file_note + "65532 x 65535 = 12883918914" + tail + image_note +
           "65532 x 65535 = 12883918860" + tail},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const RunResult r = run({std::to_string(c.width), std::to_string(c.height), "t.bmp"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, c.err);
    const std::string header = read("t.bmp");
    ASSERT_EQ(header.size(), 54u);
    EXPECT_EQ(decode(header), expected(c.width, c.height, c.file_size, c.image_size));
  }
}

TEST_F(TemplateToolTest, HelpAndVersionGoToStandardOutput) {
  for (const char* option : {"--help", "-h"}) {
    SCOPED_TRACE(option);
    const RunResult r = run({option});
    EXPECT_EQ(r.status, 0);
    // rfind from position 0 tests for a prefix, leaving the rest of the help text free to change.
    EXPECT_EQ(r.out.rfind("Usage: rulepaint-template WIDTH HEIGHT FILE\n", 0), 0u) << r.out;
    EXPECT_EQ(r.err, "");
  }
  const RunResult r = run({"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, std::string("rulepaint-template ") + RULEPAINT_VERSION + "\n");
  EXPECT_TRUE(std::regex_match(RULEPAINT_VERSION, std::regex("[0-9]+\\.[0-9]+\\.[0-9]+")));
  // Checked once after all three runs, since none of them may create a file.
  EXPECT_TRUE(files().empty());
}

TEST_F(TemplateToolTest, OverwritesAnExistingFile) {
  // The temporary stream closes at the end of this statement, so all 1000 bytes are on disk before
  // the tool starts. A final length of 54 then proves the old content was cut off, not just
  // overwritten at the front.
  std::ofstream(dir_ / "t.bmp", std::ios::binary) << std::string(1000, 'x');
  const RunResult r = run({"8", "8", "t.bmp"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(decode(read("t.bmp")), expected(8, 8, 54 + 192, 192));
  EXPECT_EQ(read("t.bmp").size(), 54u);
}

TEST_F(TemplateToolTest, FailedCreateOrWriteIsReported) {
  struct Case {
    const char* file;
    const char* message;
  };
  const Case cases[] = {
      {"no/such/dir/t.bmp",
       "rulepaint-template: cannot create no/such/dir/t.bmp: No such file or directory\n"},
      {"/dev/full", "rulepaint-template: writing /dev/full failed: No space left on device\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // Only absolute paths can trigger the skip; the relative one is meant not to exist. The skip
    // leaves the whole test, so /dev/full has to stay the last case.
    if (!fs::exists(c.file) && c.file[0] == '/') GTEST_SKIP() << c.file << " is missing here";
    const RunResult r = run({"4", "4", c.file});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.message);
  }
}

// The shipped templates are this program's output for the size in their
// name; a change to the program must come with regenerated files.
TEST_F(TemplateToolTest, ShippedTemplatesMatchTheProgram) {
  // regex_match needs the whole name to fit, so other files in the folder are passed over.
  const std::regex name("([0-9]+)x([0-9]+)\\.bmp");
  int checked = 0;
  for (const auto& entry :
       fs::directory_iterator(fs::path(RULEPAINT_SOURCE_DIR) / "examples" / "templates")) {
    // The matches in `m` point into this string, so it must be a named variable that outlives
    // them, not a temporary.
    const std::string file = entry.path().filename().string();
    std::smatch m;
    if (!std::regex_match(file, m, name)) continue;
    SCOPED_TRACE(file);
    EXPECT_EQ(std::stoul(m[1]) % 4, 0u) << "shipped widths must be multiples of 4";
    const RunResult r = run({m[1], m[2], "t.bmp"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read("t.bmp"), read_all(entry.path()))
        << "regenerate with: cmake --build --preset dev --target regenerate-templates";
    ++checked;
  }
  // Without a minimum, an empty folder or renamed templates would let the loop pass having
  // compared nothing.
  EXPECT_GE(checked, 5) << "examples/templates lost its templates";
}

}  // namespace
}  // namespace rulepaint::testing
