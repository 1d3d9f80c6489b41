/*
 * Averages a stream of pixel bytes into a small upright grid. The constructor fixes the grid and
 * the column table, write joins pixels split between calls, and add_pixels places them by the
 * running index next_, so bytes must arrive in file order. colour can be read at any point and
 * averages what has arrived so far.
 */
#include "preview/scaled_picture.h"

#include <algorithm>

namespace rulepaint::preview {

ScaledPicture::ScaledPicture(ImageSize size, int max_width, int max_height) : size_(size) {
  width_ = std::max(1, std::min(size.width, max_width));
  height_ = std::max(1, std::min(size.height, max_height));
  // An empty picture leaves cells_ empty, which makes write discard its input and colour return
  // false.
  if (size.width <= 0 || size.height <= 0) return;
  column_.resize(static_cast<size_t>(size.width));
  for (int32_t x = 0; x < size.width; ++x) {
    // Worked out once so that the pixel loop needs no division. With 10 pixel columns on 4 grid
    // columns, x = 7 goes to 28 / 10 = 2.
    column_[static_cast<size_t>(x)] =
        static_cast<uint32_t>(int64_t{x} * width_ / size.width);
  }
  cells_.resize(static_cast<size_t>(width_) * static_cast<size_t>(height_));
}

bool ScaledPicture::write(const uint8_t* bytes, size_t size) {
  if (cells_.empty()) return true;
  // First completes a pixel left over from the previous call. After a write of 4 bytes one is
  // left, so the next write gives its first 2 bytes to that pixel.
  while (size > 0 && partial_bytes_ > 0) {
    partial_[partial_bytes_++] = *bytes++;
    --size;
    if (partial_bytes_ == 3) {
      partial_bytes_ = 0;
      add_pixels(partial_, 1);
    }
  }
  const uint64_t whole = size / 3;
  add_pixels(bytes, whole);
  for (size_t i = whole * 3; i < size; ++i) partial_[partial_bytes_++] = bytes[i];
  return true;
}

void ScaledPicture::add_pixels(const uint8_t* bytes, uint64_t count) {
  const uint64_t width = static_cast<uint64_t>(size_.width);
  const uint64_t total = width * static_cast<uint64_t>(size_.height);
  // Pixels beyond the picture's end are dropped, which keeps the row index below in range.
  count = std::min(count, total - std::min(total, next_));
  while (count > 0) {
    const uint64_t y = next_ / width;
    const uint64_t x0 = next_ % width;
    // A run stops at the end of its pixel row, so one grid row serves all of it.
    const uint64_t run = std::min(count, width - x0);
    // File rows run from the bottom; the grid's from the top.
    const uint64_t upright = static_cast<uint64_t>(size_.height) - 1 - y;
    // The division must come before the multiplication by the width, as it picks a whole grid row.
    // File row 0 of 10 is upright row 9, and 9 x 4 / 10 gives row 3, the lowest of 4.
    Sum* row = cells_.data() + upright * static_cast<uint64_t>(height_) /
                                   static_cast<uint64_t>(size_.height) *
                                   static_cast<uint64_t>(width_);
    for (uint64_t i = 0; i < run; ++i, bytes += 3) {
      Sum& cell = row[column_[x0 + i]];
      cell.b += bytes[0];
      cell.g += bytes[1];
      cell.r += bytes[2];
      ++cell.count;
    }
    next_ += run;
    count -= run;
  }
}

bool ScaledPicture::colour(int x, int y, Rgb& out) const {
  if (cells_.empty() || x < 0 || y < 0 || x >= width_ || y >= height_) return false;
  const Sum& cell = cells_[static_cast<size_t>(y) * static_cast<size_t>(width_) +
                           static_cast<size_t>(x)];
  if (cell.count == 0) return false;
  // Adding half the count before dividing rounds up from the middle: a sum of 5 over 2 pixels
  // gives 6 / 2 = 3.
  const uint64_t half = cell.count / 2;  // rounded to the nearest
  out = {static_cast<uint8_t>((cell.r + half) / cell.count),
         static_cast<uint8_t>((cell.g + half) / cell.count),
         static_cast<uint8_t>((cell.b + half) / cell.count)};
  return true;
}

}  // namespace rulepaint::preview
