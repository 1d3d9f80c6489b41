// The cells a terminal shows for 24-bit colour text: each character with
// the colours it is drawn in, read back from the SGR sequences before it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rulepaint::testing {

struct CellColour {
  int r = -1, g = -1, b = -1;  // -1: the terminal's default
};

struct Cell {
  char32_t symbol = U' ';
  CellColour fg, bg;  // as shown, reverse video applied
};

// The rows of cells in `text` (rows end at line feeds; an empty row ends
// nothing). Sequences other than SGR are skipped.
inline std::vector<std::vector<Cell>> terminal_cells(std::string_view text) {
  std::vector<std::vector<Cell>> rows(1);
  CellColour fg, bg;
  bool reverse = false;
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == 0x1b && i + 1 < text.size() && text[i + 1] == '[') {
      size_t end = i + 2;
      while (end < text.size() && (text[end] < 0x40 || text[end] > 0x7e)) ++end;
      if (end < text.size() && text[end] == 'm') {
        std::vector<int> params;
        int value = 0;
        bool any = false;
        for (size_t k = i + 2; k < end; ++k) {
          if (text[k] == ';') {
            params.push_back(any ? value : 0);
            value = 0;
            any = false;
          } else {
            value = value * 10 + (text[k] - '0');
            any = true;
          }
        }
        params.push_back(any ? value : 0);
        for (size_t k = 0; k < params.size(); ++k) {
          const int p = params[k];
          if (p == 0) fg = bg = {}, reverse = false;
          if (p == 7) reverse = true;
          if (p == 27) reverse = false;
          if (p == 39) fg = {};
          if (p == 49) bg = {};
          if ((p == 38 || p == 48) && k + 4 < params.size() && params[k + 1] == 2) {
            (p == 38 ? fg : bg) = {params[k + 2], params[k + 3], params[k + 4]};
            k += 4;
          }
        }
      }
      i = end + 1;
      continue;
    }
    if (c == 0x1b) {  // another escape: skip to its end
      i += 2;
      continue;
    }
    if (c == '\n') {
      rows.emplace_back();
      ++i;
      continue;
    }
    if (c == '\r') {
      ++i;
      continue;
    }
    // One UTF-8 character.
    char32_t symbol = c;
    int more = c >= 0xf0 ? 3 : c >= 0xe0 ? 2 : c >= 0xc0 ? 1 : 0;
    if (more > 0) symbol = c & (0x3f >> more);
    ++i;
    for (; more > 0 && i < text.size(); --more, ++i) {
      symbol = (symbol << 6) | (static_cast<unsigned char>(text[i]) & 0x3f);
    }
    rows.back().push_back({symbol, reverse ? bg : fg, reverse ? fg : bg});
  }
  if (rows.back().empty()) rows.pop_back();
  return rows;
}

// The colours a cell shows: a blank its background, a full block its
// foreground, any other symbol both.
inline std::vector<CellColour> shown_colours(const Cell& cell) {
  if (cell.symbol == U' ') return {cell.bg};
  if (cell.symbol == U'\u2588') return {cell.fg};
  return {cell.fg, cell.bg};
}

}  // namespace rulepaint::testing
