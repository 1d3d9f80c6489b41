// What the ordered writer hands work to: something that paints pixels in file
// order into bytes.
#pragma once

#include <cstdint>

namespace rulepaint {

// Pixels a worker paints per claim at first, about (whole rows where rows are
// shorter), unless its painter asks for more: small enough to share a block
// among every worker, large enough that claiming costs little beside painting.
inline constexpr int64_t kPiecePixels = 8192;

// Paints pixels in file order into bytes, three a pixel. Each worker owns one
// and calls it from its own thread only.
class RangePainter {
 public:
  virtual ~RangePainter() = default;
  // Writes the bytes of pixels [first, first + count) to `out` and returns how
  // many are finished: all of them, or those before the pixel that faulted,
  // whose message goes to `fault`.
  virtual int64_t paint(int64_t first, int64_t count, uint8_t* out, const char*& fault) = 0;
  // About how many pixels it paints best at once.
  virtual int64_t piece_pixels() const { return kPiecePixels; }
  // Where the finished bytes of pixels [first, first + count) already lie,
  // one after the other, for a painter that holds them, with `before` bytes
  // of room just ahead of them for the writer to fill (the header, in block
  // 0): the start of that room, from which the writer writes. nullptr: they
  // must be painted. Safe to call from any worker.
  virtual uint8_t* bytes_in_place(int64_t first, int64_t count, size_t before) const {
    (void)first;
    (void)count;
    (void)before;
    return nullptr;
  }
};

}  // namespace rulepaint
