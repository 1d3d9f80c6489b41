// Whole runs that reach the image: header, pixels, faults and failed writes.
// (Templates that are no plain bitmap are in hostile_test.cpp's table.)
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "image/output_buffer.h"
#include "support/bin_fixture.h"

namespace rulepaint::testing {
namespace {

// Every pixel x, y, 7: what the fault tables paint before the fault.
std::string xy7(int32_t x, int32_t y) {
  return pixel_bytes(x, y, 7);
}

std::string repeat(const std::string& s, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += s;
  return r;
}

class ImageTest : public BinaryTest {
 protected:
  // Runs `rules` on a w x h template; expects a complete image and status 0.
  void expect_image(int32_t w, int32_t h, const std::string& rules, const PixelFn& fn,
                    const std::string& out = "") {
    RunResult r = run_rules(w, h, rules);
    EXPECT_EQ(r.out, out) << rules;
    EXPECT_EQ(r.status, 0) << rules;
    const std::string expected =
        bmp_header(static_cast<uint32_t>(w), static_cast<uint32_t>(h)) + pixels(w, h, fn);
    const std::string actual = read_file("out.bmp");
    ASSERT_EQ(actual.size(), expected.size()) << rules;
    EXPECT_TRUE(actual == expected) << rules;
  }
};

TEST_F(ImageTest, TypicalSplit) {
  expect_image(8, 2, "if:x<w/2\nthen:255,0,0\nelse:0,0,255\n", [](int32_t x, int32_t) {
    return x < 4 ? pixel_bytes(255, 0, 0) : pixel_bytes(0, 0, 255);
  });
}

TEST_F(ImageTest, FirstRuleThatServesWins) {
  // A zero condition with an else serves; the faulty condition after it is never tried.
  expect_image(6, 3,
               "if:x=0\nthen:1,1,1\nif:x<3\nthen:2,2,2\nif:y=1\nelse:3,3,3\nif:(\nthen:9,9,9\n",
               [](int32_t x, int32_t y) {
                 if (x == 0) return pixel_bytes(1, 1, 1);
                 if (x < 3) return pixel_bytes(2, 2, 2);
                 return y == 1 ? pixel_bytes(0, 0, 0) : pixel_bytes(3, 3, 3);
               });
}

TEST_F(ImageTest, NoRuleServingGivesZeroBytes) {
  expect_image(4, 4, "if:x>y\nthen:7,8,9\n# comment\nif:x=y\nthen:x,y,x+y\n",
               [](int32_t x, int32_t y) {
                 if (x > y) return pixel_bytes(7, 8, 9);
                 return x == y ? pixel_bytes(x, y, x + y) : pixel_bytes(0, 0, 0);
               });
}

TEST_F(ImageTest, ValuesKeepTheirLowEightBits) {
  expect_image(4, 1, "if:x<2\nthen:256,0-1,300\nelse:1000,0-256,65535\n", [](int32_t x, int32_t) {
    return x < 2 ? pixel_bytes(0, 255, 44) : pixel_bytes(232, 0, 255);
  });
}

TEST_F(ImageTest, EmptyImagesHoldTheHeaderOnly) {
  expect_image(0, 5, "if:1\nthen:1,2,3\n", nullptr);
  expect_image(7, 0, "if:(\nthen:1,2,3\n", nullptr);  // no pixel, so no fault
}

TEST_F(ImageTest, SizesAndBlocks) {
  auto gradient = [](int32_t x, int32_t y) { return pixel_bytes(x * 4, y * 4, x + y); };
  expect_image(64, 64, "if:1\nthen:x*4,y*4,x+y\n", gradient);
  EXPECT_EQ(read_file("out.bmp").size(), 12342u);
  // Far more bytes than one output block.
  expect_image(700, 300, "if:1\nthen:x*4,y*4,x+y\n", gradient);
  // Rows of a width that is no multiple of 4 are not padded.
  expect_image(5, 3, "if:1\nthen:x*4,y*4,x+y\n", gradient);
}

TEST_F(ImageTest, TenthRuleHasOnlyItsCondition) {
  std::string rules;
  for (int k = 0; k < 9; ++k)
    rules += "if:x=" + std::to_string(k) + "\nthen:" + std::to_string(k + 1) + ",0,0\n";
  rules += "if:1\nthen:5,5,5\nif:q\n";  // the tenth rule's own then line is never read
  expect_image(
      12, 2, rules,
      [](int32_t x, int32_t) { return x < 9 ? pixel_bytes(x + 1, 0, 0) : pixel_bytes(0, 0, 0); },
      "too many lines\n");
}

TEST_F(ImageTest, HeaderIsCopiedUnchecked) {
  // Any 54 bytes pass; only the low 16 bits of the two size fields count.
  std::string header(54, '\xAB');
  header[18] = 3;
  header[19] = 0;
  header[20] = 1;
  header[21] = 0;  // 65539 -> 3
  header[22] = 2;
  header[23] = 0;
  header[24] = 0x7F;
  header[25] = 0;
  write_file("in.bmp", header + "ignored pixel data");
  RunResult r = run_config("in.bmp\nout.bmp\nif:1\nthen:x,y,w*h\n");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(read_file("out.bmp"),
            header + pixels(3, 2, [](int32_t x, int32_t y) { return pixel_bytes(x, y, 6); }));
}

struct FaultCase {
  std::string rules;
  int32_t w, h;
  int64_t q;  // index of the faulting pixel in file order; every pixel before it is x, y, 7
  std::string message;
};

// Faults at the first, a middle and the last pixel, in a condition, a then
// text and an else text. The larger image holds more than two output blocks,
// so faults mid-image and at the last pixel come after whole blocks went out.
std::vector<FaultCase> faults_at_the_edges() {
  struct Fault {
    const char* text;
    const char* message;
  } faults[] = {{"(1", "bracket ')' mismatched.\n"},
                {"1)", "bracket ')' mismatched.\n"},
                {"1<2<3", "comparison symbol error.\n"}};
  const char* const roles[] = {
      "if:y*w+x=Q\nthen:1,2,FAULT\nelse:x,y,7\n",
      "if:y*w+x<Q\nthen:x,y,7\nif:FAULT\nthen:0,0,0\n",
      "if:y*w+x<Q\nthen:x,y,7\nelse:FAULT,0,0\n",
  };
  const int32_t sizes[][2] = {{7, 5},
                              {400, static_cast<int32_t>(2 * kOutputBlockBytes / 1200 + 2)}};
  std::vector<FaultCase> cases;
  for (const auto& size : sizes) {
    const int64_t last = static_cast<int64_t>(size[0]) * size[1] - 1;
    for (int64_t q : {int64_t{0}, last / 2, last}) {
      for (size_t i = 0; i < std::size(roles); ++i) {
        const Fault& fault = faults[(static_cast<size_t>(q) + i) % std::size(faults)];
        std::string rules = roles[i];
        rules.replace(rules.find('Q'), 1, std::to_string(q));
        rules.replace(rules.find("FAULT"), 5, fault.text);
        cases.push_back({rules, size[0], size[1], q, fault.message});
      }
    }
  }
  return cases;
}

TEST_F(ImageTest, FaultKeepsEveryPixelBeforeIt) {
  std::vector<FaultCase> cases = {
      {"if:1\nthen:(1,2,3\n", 4, 3, 0, "bracket ')' mismatched.\n"},
      {"if:x=3&y=1\nthen:1,1<2<3,1\nelse:x,y,7\n", 5, 4, 8, "comparison symbol error.\n"},
      {"if:x+y<8\nthen:x,y,7\nif:1)\n", 5, 5, 24, "bracket ')' mismatched.\n"},
      // More finished pixels than one output block holds.
      {"if:y<300\nthen:x,y,7\nelse:1<2=1,0,0\n", 700, 310, 700 * 300, "comparison symbol error.\n"},
  };
  for (const FaultCase& c : faults_at_the_edges()) cases.push_back(c);
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + ", rules:\n" + c.rules);
    RunResult r = run_rules(c.w, c.h, c.rules);
    EXPECT_EQ(r.out, c.message);
    EXPECT_EQ(r.status, 1);
    const std::string actual = read_file("out.bmp");
    EXPECT_EQ(actual.size(), 54 + 3 * static_cast<size_t>(c.q));
    EXPECT_TRUE(actual == bmp_header(static_cast<uint32_t>(c.w), static_cast<uint32_t>(c.h)) +
                              pixels(c.w, c.h, xy7, c.q));
  }
}

// Writes that fail, and endings before any pixel with /dev/full as the
// output: those say only their own message.
TEST_F(ImageTest, FailedWritesAreReported) {
  const std::string full = "file /dev/full write failed\n";
  struct Case {
    std::string tmpl;
    std::string rules;
    std::string out;
  } cases[] = {
      {bmp_header(0, 0), "if:1\n", full},
      {bmp_header(4, 4), "if:1\nthen:1,2,3\n", full},
      {bmp_header(600, 600), "if:1\nthen:1,2,3\n", full},
      // An evaluation error is reported alone, even when the pixels before it fail to write.
      {bmp_header(600, 600), "if:y<10\nthen:1,2,3\nelse:(,0,0\n", "bracket ')' mismatched.\n"},
      {bmp_header(2, 2), "", "no expression processed\n"},
      {bmp_header(2, 2), "if:1\nthen:1\n", "error found in line 4\n"},
      {"short", "if:1\n", "file in.bmp too short for a bitmap header\n"},
      {bmp_header(2, 2), repeat("if:1\n", 10), "too many lines\n" + full},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.tmpl.size()) + "-byte template, rules:\n" + c.rules);
    write_file("in.bmp", c.tmpl);
    RunResult r = run_config("in.bmp\n/dev/full\n" + c.rules);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.status, 1);
  }
}

// The shipped example, decoded as a viewer would (pixel data at the header's
// offset, bottom row first, blue-green-red), against the rules worked out here.
TEST_F(ImageTest, ShippedExampleDecodes) {
  const std::string example = std::string(RULEPAINT_SOURCE_DIR) + "/examples/basic/";
  std::ifstream config(example + "config.txt", std::ios::binary);
  std::ifstream tmpl(example + "template.bmp", std::ios::binary);
  write_file("config.txt", std::string(std::istreambuf_iterator<char>(config), {}));
  write_file("template.bmp", std::string(std::istreambuf_iterator<char>(tmpl), {}));
  RunResult r = run();
  ASSERT_EQ(r.out, "");
  ASSERT_EQ(r.status, 0);
  const std::string bmp = read_file("out.bmp");
  auto u32 = [&](size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v * 256 + static_cast<uint8_t>(bmp[at + i]);
    return v;
  };
  ASSERT_EQ(bmp.substr(0, 2), "BM");
  const uint32_t offset = u32(10), w = u32(18), h = u32(22);
  ASSERT_EQ(bmp.size(), offset + 3ull * w * h);
  ASSERT_EQ(w % 4, 0u);
  for (uint32_t row = 0; row < h; ++row) {  // row 0 is the top of the picture
    for (uint32_t col = 0; col < w; ++col) {
      const int32_t x = static_cast<int32_t>(col), y = static_cast<int32_t>(h - 1 - row);
      const int32_t cw = static_cast<int32_t>(w), ch = static_cast<int32_t>(h);
      int blue, green, red;
      if (((x - cw / 2) * (x - cw / 2) + (y - ch / 2) * (y - ch / 2)) / 64 % 16 < 8) {
        blue = x, green = y, red = 255 - (x + y) / 2;
      } else if ((x / 32 + y / 32) % 2 == 0) {
        blue = green = red = 40;
      } else {
        blue = green = red = 220;
      }
      const size_t at = offset + 3ull * ((h - 1 - row) * w + col);
      ASSERT_EQ(static_cast<uint8_t>(bmp[at]), blue & 0xFF) << col << "," << row;
      ASSERT_EQ(static_cast<uint8_t>(bmp[at + 1]), green & 0xFF) << col << "," << row;
      ASSERT_EQ(static_cast<uint8_t>(bmp[at + 2]), red & 0xFF) << col << "," << row;
    }
  }
}

}  // namespace
}  // namespace rulepaint::testing
