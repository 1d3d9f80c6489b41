// Colours to file bytes: three bytes a pixel, byte 0 first, and not one byte
// past the last pixel, at every length around the vector steps.
#include "image/bmp_encoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace rulepaint {
namespace {

TEST(BmpEncoder, PixelsAreThreeBytesAndNothingPastTheLast) {
  std::vector<int32_t> colours;
  for (int j = 0; j < 40; ++j) {
    colours.push_back(static_cast<int32_t>(0xA5000000u | (j << 16) | ((j + 100) << 8) | (j + 200)));
  }
  for (int n = 0; n <= 40; ++n) {
    std::vector<uint8_t> out(3 * n + 16, 0xEE);
    encode_pixels(colours.data(), n, out.data());
    for (int j = 0; j < n; ++j) {
      ASSERT_EQ(out[3 * j], j + 200) << "n " << n << " pixel " << j;
      ASSERT_EQ(out[3 * j + 1], j + 100) << "n " << n << " pixel " << j;
      ASSERT_EQ(out[3 * j + 2], j) << "n " << n << " pixel " << j;
    }
    for (size_t i = 3 * n; i < out.size(); ++i) ASSERT_EQ(out[i], 0xEE) << "n " << n << " byte " << i;
  }
}

}  // namespace
}  // namespace rulepaint
