/*
 * Paints a rule table in two plain ways, one pixel at a time and in runs of a chosen length, and
 * sends the bytes through the same block buffer to a sink. Both go through the rows from y = 0 up
 * and stop at the first fault or failed write. Their results and writes can therefore be compared
 * with each other and with another painter's.
 */
#include "support/reference_painters.h"

#include <cstring>
#include <memory>

#include "image/bmp_encoder.h"
#include "image/compiled_rules.h"
#include "image/row_painter.h"

namespace rulepaint::testing {
namespace {

// Pixel bytes gathered into the buffer, handed on whenever the next pixel
// would not fit: the blocks of the tool.
class Blocks {
 public:
  Blocks(OutputBuffer& buffer, ByteSink& sink) : buffer_(buffer), sink_(sink) {}

  // False as soon as a write fails; the pixels left over are then not copied. Filling goes on from
  // the buffer's present fill, so bytes the caller put there go out first.
  bool append(const uint8_t* pixel_bytes, int pixels) {
    for (int j = 0; j < pixels; ++j) {
      // Tested before the copy, so a pixel is never split between two blocks.
      if (buffer_.fill + 3 > kOutputBlockBytes && !buffer_.flush(sink_)) return false;
      std::memcpy(buffer_.bytes + buffer_.fill, pixel_bytes + 3 * j, 3);
      buffer_.fill += 3;
    }
    return true;
  }
  bool flush() { return buffer_.flush(sink_); }

 private:
  OutputBuffer& buffer_;
  ByteSink& sink_;
};

}  // namespace

PixelResult generate_pixels_by_pixel(const RuleTable& table, ImageSize size, OutputBuffer& buffer,
                                     ByteSink& sink) {
  const std::unique_ptr<const CompiledRules> rules = compile_rules(table, size);
  Blocks blocks(buffer, sink);
  PixelResult result;
  for (int32_t y = 0; y < size.height; ++y) {
    for (int32_t x = 0; x < size.width; ++x) {
      const ServingRule serving = serving_rule(*rules, x, y);
      if (serving.fault != nullptr) {
        blocks.flush();  // the fault is the outcome whatever the write does
        result.fault = serving.fault;
        return result;
      }
      if (!blocks.append(serving.colour, 1)) {
        result.write_failed = true;
        return result;
      }
    }
  }
  // The last block is usually not full and goes out only here.
  result.write_failed = !blocks.flush();
  return result;
}

// block_length must be from 1 to kRowBlock: 0 would never advance x0, and more would overrun the
// local byte array.
PixelResult generate_pixels_in_rows(const RuleTable& table, ImageSize size, OutputBuffer& buffer,
                                    ByteSink& sink, int block_length) {
  const std::unique_ptr<const CompiledRules> rules = compile_rules(table, size);
  const auto painter = std::make_unique<RowPainter>(*rules);
  Blocks blocks(buffer, sink);
  uint8_t bytes[3 * kRowBlock + 1];
  PixelResult result;
  for (int32_t y = 0; y < size.height; ++y) {
    for (int32_t x0 = 0; x0 < size.width; x0 += block_length) {
      // A width of 10 in blocks of 4 gives runs of 4, 4 and 2.
      const int n = size.width - x0 < block_length ? size.width - x0 : block_length;
      const PaintedRun run = painter->paint(y, x0, n);
      encode_pixels(painter->colours(), run.finished, bytes);
      // The finished pixels go out before the fault is looked at, so a write that fails here is
      // reported instead of the fault, as when painting pixel by pixel.
      if (!blocks.append(bytes, run.finished)) {
        result.write_failed = true;
        return result;
      }
      if (run.fault != nullptr) {
        blocks.flush();
        result.fault = run.fault;
        return result;
      }
    }
  }
  result.write_failed = !blocks.flush();
  return result;
}

}  // namespace rulepaint::testing
