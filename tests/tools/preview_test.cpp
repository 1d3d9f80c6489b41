// The checker's picture in the terminal, in-process: the picture kept
// scaled down from the look's bytes, and its drawing read back cell by cell
// in every mode the build draws without a terminal of its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "check/check.h"
#include "check/render.h"
#include "look.h"
#include "preview/preview.h"
#include "preview/scaled_picture.h"
#include "support/bin_fixture.h"
#include "support/terminal_cells.h"

namespace rulepaint::testing {
namespace {

using preview::Mode;
using preview::Rgb;
using preview::ScaledPicture;

// Bytes of pixels as a file holds them: blue, green, red.
std::string file_pixels(const std::vector<Rgb>& colours) {
  std::string bytes;
  for (const Rgb& c : colours) bytes += {static_cast<char>(c.b), static_cast<char>(c.g), static_cast<char>(c.r)};
  return bytes;
}

std::vector<std::vector<int>> grid_of(const ScaledPicture& picture) {
  std::vector<std::vector<int>> grid;
  for (int y = 0; y < picture.height(); ++y) {
    std::vector<int> row;
    for (int x = 0; x < picture.width(); ++x) {
      Rgb c;
      row.push_back(picture.colour(x, y, c) ? c.r * 65536 + c.g * 256 + c.b : -1);
    }
    grid.push_back(row);
  }
  return grid;
}

TEST(ScaledPictureTest, KeepsAnUprightAverageWhateverTheWrites) {
  // A 4 x 2 picture: file row 0 is the bottom one.
  const std::string bytes = file_pixels({{10, 0, 0}, {30, 0, 0}, {0, 100, 0}, {0, 200, 1},
                                         {1, 2, 3}, {3, 4, 5}, {0, 0, 0}, {0, 0, 0}});
  struct Case {
    const char* what;
    int grid_width, grid_height;
    size_t chunk;        // bytes a write
    size_t bytes;        // of them written
    std::vector<std::vector<int>> want;  // 0xRRGGBB, -1 not painted, top row first
  };
  const Case cases[] = {
      {"one cell a pixel", 4, 2, 24, 24,
       {{0x010203, 0x030405, 0, 0}, {0x0a0000, 0x1e0000, 0x006400, 0x00c801}}},
      {"a triple split over writes", 4, 2, 5, 24,
       {{0x010203, 0x030405, 0, 0}, {0x0a0000, 0x1e0000, 0x006400, 0x00c801}}},
      {"two by two averaged, rounded", 2, 1, 7, 24, {{0x0b0202, 0x004b00}}},
      {"stopped after five pixels", 4, 2, 1, 15,
       {{0x010203, -1, -1, -1}, {0x0a0000, 0x1e0000, 0x006400, 0x00c801}}},
      {"never more cells than pixels", 100, 100, 24, 24,
       {{0x010203, 0x030405, 0, 0}, {0x0a0000, 0x1e0000, 0x006400, 0x00c801}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScaledPicture picture({4, 2}, c.grid_width, c.grid_height);
    for (size_t at = 0; at < c.bytes; at += c.chunk) {
      picture.write(reinterpret_cast<const uint8_t*>(bytes.data()) + at,
                    std::min(c.chunk, c.bytes - at));
    }
    EXPECT_EQ(grid_of(picture), c.want);
    EXPECT_EQ(picture.painted(), c.bytes / 3);
  }
}

TEST(ScaledPictureTest, MemoryIsTheGridsNotThePictures) {
  ScaledPicture picture({65535, 65535}, 512, 300);
  EXPECT_EQ(picture.width(), 512);
  EXPECT_EQ(picture.height(), 300);
  // A whole bottom row lands in the bottom row of cells.
  const std::string row = file_pixels(std::vector<Rgb>(65535, {9, 8, 7}));
  picture.write(reinterpret_cast<const uint8_t*>(row.data()), row.size());
  Rgb c;
  EXPECT_TRUE(picture.colour(511, 299, c));
  EXPECT_EQ(c, (Rgb{9, 8, 7}));
  EXPECT_FALSE(picture.colour(0, 298, c));
}

// Quadrants of four colours, so that a picture drawn upside down or
// mirrored shows it: then:B,G,R as the file holds them.
constexpr char kQuadrants[] =
    "if:x<32&y<16\nthen:200,10,20\n"
    "if:x<32\nthen:10,200,20\n"
    "if:y<16\nthen:30,40,250\nelse:90,160,220\n";
// Rows 0 to 19 painted, then the else branch faults at pixel (0, 20).
constexpr char kFaultAtRow20[] = "if:y<20\nthen:x,y,7\nelse:(,0,0\n";

struct Expected {
  int column, row;  // a cell, row 0 at the top
  std::vector<Rgb> any_of;
};

// On a 40 x 60 terminal a 64 x 32 picture takes 40 x 10 cells.
const Expected kQuadrantCells[] = {
    {5, 2, {{20, 200, 10}}},  {30, 2, {{220, 160, 90}}},  // upright: the top is y = 31
    {5, 7, {{20, 10, 200}}},  {30, 7, {{250, 40, 30}}},
    {0, 0, {{20, 200, 10}}},  {39, 9, {{250, 40, 30}}},
};
const Expected kFaultCells[] = {
    {0, 3, {{255, 0, 0}}},                            // the fault's pixel: upright row 11
    {5, 0, {{64, 64, 64}, {112, 112, 112}}},          // not painted
    {6, 1, {{64, 64, 64}, {112, 112, 112}}},
    {39, 2, {{64, 64, 64}, {112, 112, 112}}},
};

// Whether every colour the cell shows is one of `want`, each channel
// within 2 (a cell's colour is an average).
::testing::AssertionResult shows(const std::vector<std::vector<Cell>>& rows, const Expected& e) {
  if (e.row >= static_cast<int>(rows.size()) ||
      e.column >= static_cast<int>(rows[static_cast<size_t>(e.row)].size())) {
    return ::testing::AssertionFailure() << "no cell " << e.column << "," << e.row;
  }
  const Cell& cell = rows[static_cast<size_t>(e.row)][static_cast<size_t>(e.column)];
  for (const CellColour& shown : shown_colours(cell)) {
    bool near = false;
    for (const Rgb& w : e.any_of) {
      near |= std::abs(shown.r - w.r) <= 2 && std::abs(shown.g - w.g) <= 2 &&
              std::abs(shown.b - w.b) <= 2;
    }
    if (!near) {
      return ::testing::AssertionFailure()
             << "cell " << e.column << "," << e.row << " shows " << shown.r << "," << shown.g
             << "," << shown.b << " (symbol U+" << std::hex << static_cast<int>(cell.symbol) << ")";
    }
  }
  return ::testing::AssertionSuccess();
}

class PreviewDrawingTest : public BinaryTest {
 protected:
  // The drawing of the check of `rules` on a 64 x 32 template, its caption
  // cut off: the cells and the caption.
  std::pair<std::vector<std::vector<Cell>>, std::string> drawn(const std::string& rules,
                                                               Mode mode) {
    write_file("in.bmp", bmp_header(64, 32));
    write_file("config.txt", "in.bmp\nout.bmp\n" + rules);
    const preview::Terminal terminal{40, 60, 0, 0};
    preview::KeptPicture kept(terminal, mode);
    const check::CheckReport report = check::check_file(path("config.txt").c_str(), &kept);
    if (kept.picture() == nullptr) return {};
    std::string text = preview::draw(*kept.picture(), *report.trace, mode, terminal);
    const size_t caption = text.rfind("out.bmp: ");
    if (caption == std::string::npos) return {{}, text};
    return {terminal_cells(text.substr(0, caption)), text.substr(caption)};
  }
};

TEST_F(PreviewDrawingTest, CellsShowThePicturesColoursUpright) {
  std::vector<Mode> modes = {Mode::half_blocks};
  if (preview::has_graphics_library()) modes.push_back(Mode::symbols);
  for (const Mode mode : modes) {
    SCOPED_TRACE(mode == Mode::symbols ? "symbols" : "half blocks");
    const auto [rows, caption] = drawn(kQuadrants, mode);
    ASSERT_EQ(rows.size(), 10u);
    for (const auto& row : rows) EXPECT_EQ(row.size(), 40u);
    for (const Expected& e : kQuadrantCells) EXPECT_TRUE(shows(rows, e));
    EXPECT_EQ(caption, "out.bmp: 64 x 32 pixels\n");
  }
}

TEST_F(PreviewDrawingTest, AFaultShowsWhatWasPaintedAndWhereItStopped) {
  std::vector<Mode> modes = {Mode::half_blocks};
  if (preview::has_graphics_library()) modes.push_back(Mode::symbols);
  for (const Mode mode : modes) {
    SCOPED_TRACE(mode == Mode::symbols ? "symbols" : "half blocks");
    const auto [rows, caption] = drawn(kFaultAtRow20, mode);
    ASSERT_EQ(rows.size(), 10u);
    for (const Expected& e : kFaultCells) EXPECT_TRUE(shows(rows, e));
    // Row 9 is y = 0 to 3, painted x, y, 7: its left cell is dark, not grey.
    EXPECT_TRUE(shows(rows, {0, 9, {{7, 2, 1}, {7, 1, 1}, {7, 2, 0}, {7, 1, 0}}}));
    EXPECT_EQ(caption,
              "out.bmp: 64 x 32 pixels; painting stops at pixel x=0, y=20 (the red cell): the "
              "checkered cells are not painted\n");
  }
}

TEST_F(PreviewDrawingTest, GraphicsModesSpeakTheirTerminalsProtocols) {
  if (!preview::has_graphics_library()) GTEST_SKIP() << "built without the graphics library";
  struct Case {
    Mode mode;
    std::string begins;  // the image's first bytes, sized in cells for 40 x 10
  };
  const Case cases[] = {
      {Mode::kitty, "\x1b_Ga=T,f=32,s=400,v=200,c=40,r=10"},
      {Mode::iterm, "\x1b]1337;File=inline=1;width=40;height=10;"},
      {Mode::sixel, "\x1bP0;1;0q\"1;1;400;198"},  // whole sixel rows of 6
  };
  write_file("in.bmp", bmp_header(64, 32));
  write_file("config.txt", std::string("in.bmp\nout.bmp\n") + kQuadrants);
  const preview::Terminal terminal{40, 60, 400, 1200};  // cells of 10 x 20 pixels
  for (const Case& c : cases) {
    SCOPED_TRACE(c.begins.substr(1, 8));
    preview::KeptPicture kept(terminal, c.mode);
    const check::CheckReport report = check::check_file(path("config.txt").c_str(), &kept);
    const std::string text = preview::draw(*kept.picture(), *report.trace, c.mode, terminal);
    EXPECT_EQ(text.substr(0, c.begins.size()), c.begins);
    EXPECT_NE(text.find("\nout.bmp: 64 x 32 pixels\n"), std::string::npos);
  }
}

TEST_F(PreviewDrawingTest, NoPictureWhereTheLookPaintsNone) {
  for (const char* rules : {"if:1\nthen:1,2\n", ""}) {
    SCOPED_TRACE(rules);
    const auto [rows, caption] = drawn(rules, Mode::half_blocks);
    EXPECT_TRUE(rows.empty());
    EXPECT_EQ(caption, "");
  }
}

// Keeping the picture makes the look paint where it would not (nothing can
// fault): the report must not change by a byte.
TEST_F(PreviewDrawingTest, TheReportIsTheSameWithAPictureKept) {
  struct Case {
    int width, height;
    const char* rules;
  };
  const Case cases[] = {{64, 32, kQuadrants}, {64, 32, kFaultAtRow20}, {1024, 1024, kQuadrants},
                        {1024, 1024, "if:x+y<1500\nthen:x,y,7\nelse:(,0,0\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " " + c.rules);
    write_file("in.bmp", bmp_header(c.width, c.height));
    write_file("config.txt", std::string("in.bmp\nout.bmp\n") + c.rules);
    preview::KeptPicture kept({40, 60, 0, 0}, Mode::half_blocks);
    const std::string with = check::render_json(check::check_file(path("config.txt").c_str(), &kept));
    EXPECT_EQ(with, check::render_json(check::check_file(path("config.txt").c_str())));
    ASSERT_NE(kept.picture(), nullptr);
    EXPECT_GT(kept.picture()->painted(), 0u);
  }
}

TEST_F(PreviewDrawingTest, TheRuleMapShowsWhichRuleServesWhere) {
  struct Case {
    const char* rules;
    std::vector<std::vector<int>> codes;  // 2 x rule (+1 for else), -1 none, -2 a fault
  };
  const Case cases[] = {
      {kQuadrants, {{2, 5}, {0, 4}}},
      {kFaultAtRow20, {{-2, -2}, {0, 0}}},
      {"if:x<32\nthen:1,2,3\n", {{0, -1}, {0, -1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rules);
    write_file("in.bmp", bmp_header(64, 32));
    write_file("config.txt", std::string("in.bmp\nout.bmp\n") + c.rules);
    preview::KeptPicture kept({40, 60, 0, 0}, Mode::half_blocks);
    const check::CheckReport report = check::check_file(path("config.txt").c_str(), &kept);
    const preview::RuleMap map = preview::rule_map(*report.trace, 2, 2);
    ASSERT_EQ(map.width, 2);
    ASSERT_EQ(map.height, 2);
    EXPECT_EQ((std::vector<std::vector<int>>{{map.codes[0], map.codes[1]}, {map.codes[2], map.codes[3]}}),
              c.codes);
  }
  // Drawn after the picture in the page's colours, with its legend.
  write_file("config.txt", std::string("in.bmp\nout.bmp\n") + kQuadrants);
  const preview::Terminal terminal{40, 60, 0, 0};
  preview::KeptPicture kept(terminal, Mode::half_blocks);
  const check::CheckReport report = check::check_file(path("config.txt").c_str(), &kept);
  const preview::RuleMap map = preview::rule_map(*report.trace, 40, 20);
  const std::string text = preview::draw(*kept.picture(), *report.trace, Mode::half_blocks,
                                         terminal, &map);
  const size_t caption = text.find("out.bmp: 64 x 32 pixels\n");
  ASSERT_NE(caption, std::string::npos);
  const auto rows = terminal_cells(text.substr(caption + 24));
  ASSERT_EQ(rows.size(), 6u);  // 20 x 5 cells and the legend
  // Rule 2's then (top left), rule 3's else (top right), rule 1's then (bottom left).
  EXPECT_TRUE(shows(rows, {2, 1, {{231, 158, 85}}}));
  EXPECT_TRUE(shows(rows, {17, 1, {{20, 143, 20}}}));
  EXPECT_TRUE(shows(rows, {2, 4, {{85, 158, 231}}}));
  const std::string legend = text.substr(text.rfind("\x1b[38;2;85;158;231m"));
  EXPECT_NE(legend.find("rule 1 then (line 4)"), std::string::npos) << legend;
  EXPECT_NE(legend.find("rule 3 else (line 9)"), std::string::npos) << legend;
}

TEST(PreviewModeTest, TheAutomaticModeIsWhatTheTerminalSpeaks) {
  struct Case {
    std::vector<std::string> env;
    Mode mode;
  };
  const Case cases[] = {
      {{"TERM=xterm-kitty"}, Mode::kitty},
      {{"TERM=xterm-256color", "TERM_PROGRAM=iTerm.app"}, Mode::iterm},
      {{"TERM=foot"}, Mode::sixel},
      {{"TERM=mlterm"}, Mode::sixel},
      {{"TERM=xterm-256color"}, Mode::symbols},
      {{"TERM=tmux-256color"}, Mode::symbols},
      {{}, Mode::symbols},
  };
  for (const Case& c : cases) {
    std::vector<std::string> env = c.env;
    std::vector<char*> words;
    for (std::string& e : env) words.push_back(e.data());
    words.push_back(nullptr);
    SCOPED_TRACE(env.empty() ? "no TERM" : env[0]);
    if (!preview::has_graphics_library()) {
      EXPECT_EQ(preview::resolve_mode(Mode::automatic, words.data()), Mode::half_blocks);
      EXPECT_EQ(preview::resolve_mode(Mode::kitty, words.data()), Mode::half_blocks);
      continue;
    }
    EXPECT_EQ(preview::resolve_mode(Mode::automatic, words.data()), c.mode);
    // A mode named by hand is drawn whatever the terminal says.
    EXPECT_EQ(preview::resolve_mode(Mode::sixel, words.data()), Mode::sixel);
  }
  EXPECT_EQ(preview::mode_named("iterm"), Mode::iterm);
  EXPECT_EQ(preview::mode_named("half"), std::nullopt);
}

TEST(PreviewFitTest, TheTerminalsWidthAtMostTwoThirdsOfItsHeight) {
  struct Case {
    ImageSize size;
    preview::Terminal terminal;
    int columns, rows;
  };
  const Case cases[] = {
      {{64, 32}, {40, 60}, 40, 10},      // wide: the width decides
      {{256, 256}, {80, 24}, 32, 16},    // square on a short terminal: 16 rows of 24
      {{100, 4000}, {80, 30}, 1, 20},    // a thin column keeps at least one cell
      {{4, 4}, {80, 90}, 80, 40},        // small pictures grow to the width
      {{256, 256}, {80, 24, 800, 480}, 32, 16},  // 10 x 20 pixel cells as assumed
      {{256, 256}, {80, 24, 800, 240}, 16, 16},  // square cells
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.size.width) + "x" + std::to_string(c.size.height));
    const preview::Cells cells = preview::fit(c.size, c.terminal, [&] {
      const auto& t = c.terminal;
      return t.pixel_width > 0 ? (double(t.pixel_height) / t.rows) / (double(t.pixel_width) / t.columns) : 2.0;
    }());
    EXPECT_EQ(cells.columns, c.columns);
    EXPECT_EQ(cells.rows, c.rows);
  }
}

}  // namespace
}  // namespace rulepaint::testing
