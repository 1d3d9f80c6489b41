#include "image/bitmap_header.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

namespace rulepaint {
namespace {

void put32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

TEST(BitmapHeader, SizeIsTheLowSixteenBitsOfEachField) {
  struct Case {
    uint32_t width_field, height_field;
    int32_t width, height;
  } cases[] = {
      {640, 480, 640, 480},
      {200, 1, 200, 1},                 // bytes are unsigned
      {70000, 0xFFFFFFFEu, 4464, 65534},  // 70000 and -2
      {65536, 65535, 0, 65535},
  };
  for (const Case& c : cases) {
    uint8_t header[kHeaderBytes] = {};
    put32(&header[18], c.width_field);
    put32(&header[22], c.height_field);
    ImageSize size = header_size(header);
    EXPECT_EQ(size.width, c.width) << c.width_field;
    EXPECT_EQ(size.height, c.height) << c.height_field;
  }
}

TEST(BitmapHeader, CopiesFiftyFourBytesOrNothing) {
  for (size_t length : {0u, 53u, 54u, 60u}) {
    std::FILE* f = std::tmpfile();
    for (size_t i = 0; i < length; ++i) std::fputc(static_cast<int>(i * 7 + 1), f);
    std::rewind(f);
    static OutputBuffer buffer;
    buffer.fill = 0;
    ImageSize size{-1, -1};
    const bool copied = copy_bitmap_header(f, buffer, size);
    std::fclose(f);
    EXPECT_EQ(copied, length >= 54) << length;
    if (!copied) {
      EXPECT_EQ(buffer.fill, 0u);
      continue;
    }
    ASSERT_EQ(buffer.fill, 54u);
    for (size_t i = 0; i < 54; ++i) EXPECT_EQ(buffer.bytes[i], static_cast<uint8_t>(i * 7 + 1));
    EXPECT_EQ(size.width, (18 * 7 + 1) + 256 * (19 * 7 + 1));
  }
}

}  // namespace
}  // namespace rulepaint
