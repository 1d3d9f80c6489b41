// A picture kept scaled down while it is painted: the pixel bytes arrive in
// file order (rows from the bottom, three bytes a pixel, blue first) and each
// pixel adds to the cell of a small upright grid it falls in, so the memory
// is the grid's whatever the picture's size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/output_buffer.h"
#include "image/bitmap_header.h"

namespace rulepaint::preview {

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

class ScaledPicture final : public ByteSink {
 public:
  // A `size` picture kept in at most `max_width` x `max_height` cells, and
  // never in more cells than it has pixels.
  ScaledPicture(ImageSize size, int max_width, int max_height);

  bool write(const uint8_t* bytes, size_t size) override;

  ImageSize size() const { return size_; }
  int width() const { return width_; }
  int height() const { return height_; }
  uint64_t painted() const { return next_; }  // whole pixels received
  // The average colour of grid cell (x, y), row 0 at the top; false when
  // none of its pixels was painted.
  bool colour(int x, int y, Rgb& out) const;

 private:
  struct Sum {
    uint64_t b = 0, g = 0, r = 0, count = 0;
  };
  void add_pixels(const uint8_t* bytes, uint64_t count);

  ImageSize size_;
  int width_ = 0;
  int height_ = 0;
  std::vector<uint32_t> column_;  // the grid column of each pixel column
  std::vector<Sum> cells_;
  uint64_t next_ = 0;  // the index in file order of the next pixel
  uint8_t partial_[3] = {};
  int partial_bytes_ = 0;
};

}  // namespace rulepaint::preview
