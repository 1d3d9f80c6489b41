// rulepaint-check's picture in the terminal: the look's own painting, kept
// scaled down as it paints, drawn upright after the report with the
// terminal's graphics where the build has the library for them, else in
// half-block characters of 24-bit colour.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "preview/scaled_picture.h"
#include "run_trace.h"

namespace rulepaint::preview {

// How to draw: chosen from what the terminal says it speaks (automatic), or
// named by hand.
enum class Mode { automatic, none, symbols, sixel, kitty, iterm, half_blocks };

// The mode a --preview=NAME names; none for an unknown name.
std::optional<Mode> mode_named(std::string_view name);

// Whether the build draws with the terminal-graphics library (else every
// mode is drawn in half blocks).
bool has_graphics_library();

// What the terminal is: its size in cells and, when it says, in pixels.
struct Terminal {
  int columns = 80;
  int rows = 24;
  int pixel_width = 0;  // 0: not known
  int pixel_height = 0;
};

// The terminal on standard output, else COLUMNS and LINES, else 80 x 24.
Terminal terminal_of_stdout();

// The mode to draw in: `asked` unless automatic, then what the environment
// `env` says the terminal speaks; half blocks for every mode but none in a
// build without the graphics library.
Mode resolve_mode(Mode asked, char** env);

// How many cells a `size` picture takes: the terminal's width, at most about
// two thirds of its height, keeping the aspect (a cell `cell_aspect` times
// as tall as it is wide).
struct Cells {
  int columns = 1;
  int rows = 1;
};
Cells fit(ImageSize size, const Terminal& terminal, double cell_aspect);

// The look's painting kept for drawing on `terminal` in `mode`: in a grid
// large enough for the mode's detail, bounded whatever the picture.
class KeptPicture final : public PixelCopy {
 public:
  KeptPicture(const Terminal& terminal, Mode mode) : terminal_(terminal), mode_(mode) {}
  void begin(ImageSize size) override;
  bool write(const uint8_t* bytes, size_t size) override {
    return !picture_ || picture_->write(bytes, size);
  }
  // Null until the look began painting.
  const ScaledPicture* picture() const { return picture_ ? &*picture_ : nullptr; }

 private:
  Terminal terminal_;
  Mode mode_;
  std::optional<ScaledPicture> picture_;
};

// A small picture of which rule serves where (each rule a colour, its else
// branch a darker shade, as the page's rule map), with its legend.
struct RuleMap {
  int width = 0;
  int height = 0;
  std::vector<int> codes;  // 2 x rule + (1 for else), -1 for no rule, row 0 at the top
};
RuleMap rule_map(const RunTrace& trace, int max_width, int max_height);

// The drawing of `picture` as the look `trace` painted it: the cells not
// painted marked, the fault's pixel marked, with a caption line; then, when
// `map` is given, the rule map and its legend. Empty when there is no
// picture to draw.
std::string draw(const ScaledPicture& picture, const RunTrace& trace, Mode mode,
                 const Terminal& terminal, const RuleMap* map = nullptr);

}  // namespace rulepaint::preview
