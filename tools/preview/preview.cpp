/*
 * Turns a painted picture and its run trace into terminal text: cells of colour or a graphics
 * image, a caption, and optionally a rule map with its legend. KeptPicture::begin sizes the kept
 * grid from the same cell fit that draw later uses, so both need the same terminal and mode for
 * the detail to match. In draw, compose makes an upright image from that grid, draw_image encodes
 * it, and the rule map goes through the same encoder. A mode should pass through resolve_mode
 * first, because draw returns nothing for automatic.
 */
#include "preview/preview.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "image/compiled_rules.h"

#if RULEPAINT_HAVE_CHAFA
#include <chafa.h>
#endif

namespace rulepaint::preview {
namespace {

// The kept grid's bound: enough for any terminal's image, a few megabytes.
constexpr int kMaxGrid = 512;
// Chafa fits its symbols to 8 x 8 pixels a cell.
constexpr int kSymbolDetail = 8;
// A graphics image of at most this many pixels a side.
constexpr int kMaxImageSide = 2048;

constexpr Rgb kFaultMark{255, 0, 0};
constexpr Rgb kUnpainted[2] = {{64, 64, 64}, {112, 112, 112}};

// An upright RGB image, three bytes a pixel.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> bytes;
  // Neither accessor checks bounds, and bytes must already be resized to 3 x width x height before
  // the first call.
  void set(int x, int y, Rgb c) {
    uint8_t* p = &bytes[3 * (static_cast<size_t>(y) * static_cast<size_t>(width) +
                             static_cast<size_t>(x))];
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
  }
  Rgb at(int x, int y) const {
    const uint8_t* p = &bytes[3 * (static_cast<size_t>(y) * static_cast<size_t>(width) +
                                   static_cast<size_t>(x))];
    return {p[0], p[1], p[2]};
  }
};

// Pixels of a cell in the image drawn in `mode`.
struct CellPixels {
  int width = 1;
  int height = 2;
};

// The symbol and half-block sizes are fixed by the drawing method. The graphics modes use the
// terminal's real cell size, so that the image is neither stretched nor blurred: 1000 pixels over
// 80 columns gives 12 a cell.
CellPixels cell_pixels(Mode mode, const Terminal& terminal) {
  switch (mode) {
    case Mode::symbols:
      return {kSymbolDetail, kSymbolDetail};
    case Mode::sixel:
    case Mode::kitty:
    case Mode::iterm:
      if (terminal.pixel_width > 0 && terminal.pixel_height > 0) {
        return {std::max(1, terminal.pixel_width / std::max(1, terminal.columns)),
                std::max(1, terminal.pixel_height / std::max(1, terminal.rows))};
      }
      // A plausible cell, twice as tall as wide like the fallback in cell_aspect, for a terminal
      // that reports no pixel size.
      return {10, 20};
    default:
      return {1, 2};
  }
}

// Height over width of one cell, kept in floating point because the whole-pixel sizes of
// cell_pixels would skew the picture's proportions. A terminal of 800 x 480 pixels with 80 x 24
// cells has cells of 10 x 20, which gives 2.
double cell_aspect(const Terminal& terminal) {
  if (terminal.pixel_width > 0 && terminal.pixel_height > 0) {
    const double w = static_cast<double>(terminal.pixel_width) / std::max(1, terminal.columns);
    const double h = static_cast<double>(terminal.pixel_height) / std::max(1, terminal.rows);
    if (w > 0 && h > 0) return h / w;
  }
  return 2.0;
}

// The image size for `cells` in `mode`, each side within kMaxImageSide.
CellPixels image_cell(Mode mode, const Terminal& terminal, Cells cells) {
  CellPixels cell = cell_pixels(mode, terminal);
  // The divisor relies on fit giving at least one column and one row. With 160 columns a cell gets
  // at most 2048 / 160 = 12 pixels of width; the outer max keeps one pixel when there are more
  // columns than that bound.
  cell.width = std::max(1, std::min(cell.width, kMaxImageSide / cells.columns));
  cell.height = std::max(1, std::min(cell.height, kMaxImageSide / cells.rows));
  return cell;
}

// The page's rule-map colour of `code` (hsl as the page computes it).
Rgb map_colour(int code) {
  if (code == -1) return {128, 128, 128};
  if (code == -2) return {200, 0, 40};
  // Ten hues, so rule index 10 takes the colours of rule index 0 again. Neighbouring rules are set
  // far apart on the colour wheel.
  static constexpr int kHues[] = {210, 30, 120, 280, 0, 170, 60, 320, 240, 90};
  const double h = kHues[(code / 2) % 10];
  const double s = 0.75;
  const double l = code % 2 == 0 ? 0.62 : 0.32;
  // The standard HSL conversion, one call a channel. Code 0 has hue 210 and lightness 0.62, so a
  // is 0.285; k is 7, 3 and 11 for red, green and blue, which gives 85, 158 and 231.
  auto f = [&](double n) {
    const double k = std::fmod(n + h / 30, 12);
    const double a = s * std::min(l, 1 - l);
    return static_cast<uint8_t>(
        std::lround(255 * (l - a * std::max(-1.0, std::min({k - 3, 9 - k, 1.0})))));
  };
  return {f(0), f(8), f(4)};
}

// The longest sequence is 19 characters, so the buffer holds it with its terminating zero.
std::string sgr(bool background, Rgb c) {
  char text[32];
  std::snprintf(text, sizeof text, "\x1b[%d;2;%d;%d;%dm", background ? 48 : 38, c.r, c.g, c.b);
  return text;
}

// Two pixels a cell, the upper in the foreground of an upper half block.
std::string draw_half_blocks(const Image& image) {
  std::string out;
  for (int y = 0; y < image.height; y += 2) {
    // Empty at the start of every row, since the reset that ends a row drops the terminal's
    // colours; the first cell therefore sends both. Later cells send only a colour that changed,
    // which keeps the text short.
    std::optional<Rgb> fg, bg;
    for (int x = 0; x < image.width; ++x) {
      const Rgb top = image.at(x, y);
      // An image of odd height has no lower pixel in its last row, so the upper one fills the
      // whole cell.
      const Rgb bottom = y + 1 < image.height ? image.at(x, y + 1) : top;
      if (fg != top) out += sgr(false, top), fg = top;
      if (bg != bottom) out += sgr(true, bottom), bg = bottom;
      out += "\u2580";
    }
    // Resetting before the newline keeps the background colour from spilling over the rest of the
    // line.
    out += "\x1b[0m\n";
  }
  return out;
}

#if RULEPAINT_HAVE_CHAFA
ChafaPixelMode chafa_mode(Mode mode) {
  switch (mode) {
    case Mode::sixel:
      return CHAFA_PIXEL_MODE_SIXELS;
    case Mode::kitty:
      return CHAFA_PIXEL_MODE_KITTY;
    case Mode::iterm:
      return CHAFA_PIXEL_MODE_ITERM2;
    default:
      return CHAFA_PIXEL_MODE_SYMBOLS;
  }
}

// What the terminal named by the environment speaks, with every sequence it
// does not name taken from the library's fallback, so a mode named by hand
// is drawn whatever the terminal database says.
ChafaTermInfo* term_info() {
  ChafaTermDb* db = chafa_term_db_get_default();
  ChafaTermInfo* info = chafa_term_db_detect(db, environ);
  ChafaTermInfo* fallback = chafa_term_db_get_fallback_info(db);
  chafa_term_info_supplement(info, fallback);
  chafa_term_info_unref(fallback);
  return info;
}

// Expects an image of exactly cells x cell pixels, so that the library has nothing to rescale.
// Every library object made here is released here, on the single path to the return.
std::string draw_chafa(const Image& image, Cells cells, CellPixels cell, Mode mode) {
  ChafaSymbolMap* symbols = chafa_symbol_map_new();
  // Only block shapes and the space are allowed, so no letters or line art appear in the picture.
  chafa_symbol_map_add_by_tags(symbols,
                               static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_BLOCK |
                                                            CHAFA_SYMBOL_TAG_SPACE));
  ChafaCanvasConfig* config = chafa_canvas_config_new();
  chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_TRUECOLOR);
  chafa_canvas_config_set_pixel_mode(config, chafa_mode(mode));
  chafa_canvas_config_set_geometry(config, cells.columns, cells.rows);
  chafa_canvas_config_set_cell_geometry(config, cell.width, cell.height);
  chafa_canvas_config_set_symbol_map(config, symbols);
  // The colours as painted: no contrast or saturation of the library's own.
  chafa_canvas_config_set_preprocessing_enabled(config, FALSE);
  chafa_canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_NONE);
  chafa_canvas_config_set_optimizations(config, CHAFA_OPTIMIZATION_REUSE_ATTRIBUTES);
  ChafaCanvas* canvas = chafa_canvas_new(config);
  // The last argument is the bytes from one row to the next; rows lie end to end without padding.
  chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGB8, image.bytes.data(), image.width,
                               image.height, image.width * 3);
  ChafaTermInfo* info = term_info();
  GString* printed = chafa_canvas_print(canvas, info);
  // Copied by length before the library's string is freed.
  std::string out(printed->str, printed->len);
  g_string_free(printed, TRUE);
  chafa_term_info_unref(info);
  chafa_canvas_unref(canvas);
  chafa_canvas_config_unref(config);
  chafa_symbol_map_unref(symbols);
  return out + "\x1b[0m\n";
}
#endif

// A build without the library has just the half-block drawing, which ignores the cell sizes and
// takes one pixel a column and two a row.
std::string draw_image(const Image& image, Cells cells, CellPixels cell, Mode mode) {
#if RULEPAINT_HAVE_CHAFA
  if (mode != Mode::half_blocks) return draw_chafa(image, cells, cell, mode);
#else
  (void)cells;
  (void)cell;
  (void)mode;
#endif
  return draw_half_blocks(image);
}

// The picture as cells x cell pixels: each pixel from the kept grid's cell
// under it; cells of which nothing was painted checkered grey; the cell of
// the fault's pixel red.
Image compose(const ScaledPicture& picture, const PaintRecord& paint, Cells cells,
              CellPixels cell) {
  Image image{cells.columns * cell.width, cells.rows * cell.height, {}};
  image.bytes.resize(3 * static_cast<size_t>(image.width) * static_cast<size_t>(image.height));
  for (int y = 0; y < image.height; ++y) {
    // Widened to 64 bits before multiplying, and rounded down, so y below the image height always
    // gives a grid row below the picture's height. With 32 image rows over 16 grid rows, y = 5
    // reads row 2.
    const int gy = static_cast<int>(int64_t{y} * picture.height() / image.height);
    for (int x = 0; x < image.width; ++x) {
      const int gx = static_cast<int>(int64_t{x} * picture.width() / image.width);
      Rgb c;
      // The index counts in cells, not pixels, so each unpainted cell is one flat shade and
      // differs from its neighbours at the sides.
      if (!picture.colour(gx, gy, c)) c = kUnpainted[(x / cell.width + y / cell.height) % 2];
      image.set(x, y, c);
    }
  }
  // Drawn after the pixels so that the mark replaces whatever the cell held. It covers a full cell
  // because a single pixel of a large picture would be lost in the scaling.
  if (paint.fault != nullptr) {
    const ImageSize size = picture.size();
    const int cx = static_cast<int>(int64_t{paint.fault_x} * cells.columns / size.width);
    // The fault's y counts from the bottom row and the image from the top, hence the flip. In a
    // picture 100 pixels high on 16 rows, y = 0 becomes 99 and lands in row 15, the lowest.
    const int cy =
        static_cast<int>(int64_t{size.height - 1 - paint.fault_y} * cells.rows / size.height);
    for (int y = cy * cell.height; y < (cy + 1) * cell.height; ++y) {
      for (int x = cx * cell.width; x < (cx + 1) * cell.width; ++x) image.set(x, y, kFaultMark);
    }
  }
  return image;
}

// The fault's coordinates are printed as recorded, with y counted from the bottom, unlike the
// flipped row in which compose marks it.
std::string caption(const RunTrace& trace) {
  const ImageSize size = trace.size;
  char text[256];
  std::snprintf(text, sizeof text, "%s: %d x %d pixels", trace.names[1].name.c_str(), size.width,
                size.height);
  std::string out = text;
  if (trace.paint.fault != nullptr) {
    std::snprintf(text, sizeof text,
                  "; painting stops at pixel x=%d, y=%d (the red cell): the checkered cells "
                  "are not painted",
                  trace.paint.fault_x, trace.paint.fault_y);
    out += text;
  }
  if (trace.paint.after_stop) out += "; rulepaint stops before painting: this is what the rules paint";
  return out + "\n";
}

// Lists just the codes that occur in the map, in ascending order, so a rule's then comes before
// its else. Code 5 is rule index 2 on its else branch and reads "rule 3 else", followed by its
// line when the trace has one.
std::string legend(const RuleMap& map, const RunTrace& trace) {
  std::vector<bool> seen(2 * kMaxRules + 2, false);
  bool none = false, fault = false;
  // The two negative codes are kept out of the index into seen and noted in flags instead.
  for (const int code : map.codes) {
    if (code >= 0) seen[static_cast<size_t>(code)] = true;
    none |= code == -1;
    fault |= code == -2;
  }
  std::string out;
  auto item = [&](int code, const std::string& words) {
    out += sgr(false, map_colour(code)) + "\u2588\u2588\x1b[0m " + words + "  ";
  };
  for (int code = 0; code < static_cast<int>(seen.size()); ++code) {
    if (!seen[static_cast<size_t>(code)]) continue;
    const int rule = code / 2;
    std::string words = "rule " + std::to_string(rule + 1);
    const RuleLineRecord* line =
        trace.line_of(rule, code % 2 == 0 ? TextRole::then_text : TextRole::else_text);
    words += code % 2 == 0 ? " then" : " else";
    if (line != nullptr) words += " (line " + std::to_string(line->line) + ")";
    item(code, words);
  }
  if (none) item(-1, "no rule");
  if (fault) item(-2, "a fault");
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out + "\n";
}

}  // namespace

// Mode::none is a valid answer here and differs from the empty optional an unknown name gives. The
// automatic and half-block modes have no name in the table.
std::optional<Mode> mode_named(std::string_view name) {
  static constexpr struct {
    std::string_view name;
    Mode mode;
  } kModes[] = {{"symbols", Mode::symbols}, {"sixel", Mode::sixel}, {"kitty", Mode::kitty},
                {"iterm", Mode::iterm},     {"none", Mode::none}};
  for (const auto& m : kModes) {
    if (m.name == name) return m.mode;
  }
  return std::nullopt;
}

bool has_graphics_library() { return RULEPAINT_HAVE_CHAFA != 0; }

Terminal terminal_of_stdout() {
  Terminal terminal;
  winsize size{};
  // The call fails when standard output is not a terminal, such as a pipe or a file. A size of
  // zero cells is treated the same way, as it would leave nothing to fit a picture into.
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    terminal.columns = size.ws_col;
    terminal.rows = size.ws_row;
    terminal.pixel_width = size.ws_xpixel;
    terminal.pixel_height = size.ws_ypixel;
    return terminal;
  }
  // Text that does not start with a number reads as 0, so it falls back like an unset variable; so
  // does anything above 10000. The pixel size stays 0 on this path, which makes the cell size and
  // aspect use their defaults.
  auto number = [](const char* name, int fallback) {
    const char* text = std::getenv(name);
    const int value = text != nullptr ? std::atoi(text) : 0;
    return value > 0 && value <= 10000 ? value : fallback;
  };
  terminal.columns = number("COLUMNS", terminal.columns);
  terminal.rows = number("LINES", terminal.rows);
  return terminal;
}

Mode resolve_mode(Mode asked, char** env) {
  if (asked == Mode::none) return asked;
#if RULEPAINT_HAVE_CHAFA
  // A mode named by hand is taken without asking whether the terminal supports it; term_info
  // supplies the sequences it may lack.
  if (asked != Mode::automatic) return asked;
  ChafaTermDb* db = chafa_term_db_get_default();
  ChafaTermInfo* info = chafa_term_db_detect(db, env);
  Mode mode = Mode::symbols;
  // The order is the preference when a terminal speaks several protocols: kitty, then iterm, then
  // sixel. Symbols remain for one that announces none of them.
  if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1)) {
    mode = Mode::kitty;
  } else if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_ITERM2_IMAGE)) {
    mode = Mode::iterm;
  } else if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_SIXELS)) {
    mode = Mode::sixel;
  }
  chafa_term_info_unref(info);
  return mode;
#else
  (void)env;
  return Mode::half_blocks;
#endif
}

// Fills the width first and falls back to the height limit if that is too tall. For a square
// picture on 80 x 24 cells with aspect 2, the limit is 16 rows; the full width would need 40, so
// it becomes 16 rows and 32 columns.
Cells fit(ImageSize size, const Terminal& terminal, double aspect) {
  const int max_rows = std::max(1, terminal.rows * 2 / 3);
  const double w = std::max(1, size.width);
  const double h = std::max(1, size.height);
  Cells cells{std::max(1, terminal.columns), 1};
  cells.rows = static_cast<int>(std::lround(h / w * cells.columns / aspect));
  if (cells.rows > max_rows) {
    cells.rows = max_rows;
    cells.columns = static_cast<int>(std::lround(w / h * max_rows * aspect));
  }
  // Rounding can give 0 for a very long or very narrow picture, and later code divides by both
  // counts, so each is kept at 1 or more.
  cells.columns = std::clamp(cells.columns, 1, std::max(1, terminal.columns));
  cells.rows = std::clamp(cells.rows, 1, max_rows);
  return cells;
}

// The grid has the pixel size of the image that draw will compose, so no detail is kept that could
// not be shown. Beyond kMaxGrid several image pixels share a grid cell: 80 columns of 10 pixels
// make 800, kept as 512. Calling it again replaces the earlier picture.
void KeptPicture::begin(ImageSize size) {
  const Cells cells = fit(size, terminal_, cell_aspect(terminal_));
  const CellPixels cell = image_cell(mode_, terminal_, cells);
  picture_.emplace(size, std::min(kMaxGrid, cells.columns * cell.width),
                   std::min(kMaxGrid, cells.rows * cell.height));
}

// Asks the compiled rules at one pixel for each map cell instead of reading painted colours, so it
// also covers the part of the picture after a fault. Without a painting or compiled rules the map
// stays empty, and draw then leaves it out.
RuleMap rule_map(const RunTrace& trace, int max_width, int max_height) {
  RuleMap map;
  const ImageSize size = trace.size;
  if (!trace.paint.painted || !trace.compiled || size.width <= 0 || size.height <= 0) return map;
  map.width = std::max(1, std::min(size.width, max_width));
  map.height = std::max(1, std::min(size.height, max_height));
  const CompiledRules& rules = *trace.compiled;
  map.codes.resize(static_cast<size_t>(map.width) * static_cast<size_t>(map.height));
  for (int my = 0; my < map.height; ++my) {
    // The pixel at the middle of each map cell; rows upright.
    const int32_t upright =
        static_cast<int32_t>((2 * int64_t{my} + 1) * size.height / (2 * int64_t{map.height}));
    // The rules count y from the bottom, so upright row 1 of 10 is asked as y = 8.
    const int32_t y = size.height - 1 - upright;
    for (int mx = 0; mx < map.width; ++mx) {
      const int32_t x =
          static_cast<int32_t>((2 * int64_t{mx} + 1) * size.width / (2 * int64_t{map.width}));
      const ServingRule at = serving_rule(rules, x, y);
      int code = -1;
      if (at.rule >= 0) {
        // A rule that serves the pixel but settles on no branch, or has a faulty colour, counts as
        // a fault. Otherwise the branch is the lowest bit, which map_colour and legend take apart
        // again.
        code = at.branch == ServingRule::kNone || at.faulty_colour >= 0 ? -2
               : at.branch == ServingRule::kThen                       ? 2 * at.rule
                                                                       : 2 * at.rule + 1;
      }
      map.codes[static_cast<size_t>(my) * static_cast<size_t>(map.width) +
                static_cast<size_t>(mx)] = code;
    }
  }
  return map;
}

// The same size, terminal and mode always give the same cells, so picture and caption line up with
// what KeptPicture prepared.
std::string draw(const ScaledPicture& picture, const RunTrace& trace, Mode mode,
                 const Terminal& terminal, const RuleMap* map) {
  if (mode == Mode::none || mode == Mode::automatic || !trace.paint.painted) return "";
  const ImageSize size = picture.size();
  if (size.width <= 0 || size.height <= 0) return "";
  const double aspect = cell_aspect(terminal);
  const Cells cells = fit(size, terminal, aspect);
  const CellPixels cell = image_cell(mode, terminal, cells);
  std::string out = draw_image(compose(picture, trace.paint, cells, cell), cells, cell, mode);
  out += caption(trace);
  if (map != nullptr && !map->codes.empty()) {
    // The map at half the picture's size, so both fit beside the report.
    Terminal half = terminal;
    half.columns = std::max(1, cells.columns / 2);
    // fit uses only two thirds of the rows it is given, so half the picture's rows are scaled up
    // by 3/2 first. For 16 rows this gives 12, of which fit allows 8.
    half.rows = std::max(1, (cells.rows * 3 / 2 + 1) / 2);
    const Cells map_cells = fit(size, half, aspect);
    // Takes the full terminal, not the halved one: the pixel size is divided by the cell counts,
    // and halved counts would make each cell seem twice as large.
    const CellPixels map_cell = image_cell(mode, terminal, map_cells);
    Image image{map_cells.columns * map_cell.width, map_cells.rows * map_cell.height, {}};
    image.bytes.resize(3 * static_cast<size_t>(image.width) * static_cast<size_t>(image.height));
    for (int y = 0; y < image.height; ++y) {
      const int my = static_cast<int>(int64_t{y} * map->height / image.height);
      for (int x = 0; x < image.width; ++x) {
        const int mx = static_cast<int>(int64_t{x} * map->width / image.width);
        // The nearest code is taken and never blended, since a mix of two rule colours would match
        // no entry in the legend.
        image.set(x, y, map_colour(map->codes[static_cast<size_t>(my) * map->width + mx]));
      }
    }
    out += draw_image(image, map_cells, map_cell, mode);
    out += legend(*map, trace);
  }
  return out;
}

}  // namespace rulepaint::preview
