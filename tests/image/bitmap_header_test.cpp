/*
 * Pins how the 54 bytes at the head of a bitmap are read, made, judged and copied. Sizes come from
 * the low 16 bits of the fields at offsets 18 and 22, so wider values are cut rather than refused.
 * Made headers are parsed back to check their fields, then patched a field at a time to see which
 * fault flag header_faults raises. Copying goes through a temporary file and an OutputBuffer whose
 * fill tells how much was taken.
 */
#include "image/bitmap_header.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace rulepaint {
namespace {

// Writes the low byte first whatever the host's byte order: 70000, which is 0x11170, becomes 70 11
// 01 00 in hex.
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
  // The header is zero apart from the two fields, so header_size needs no signature. 70000 - 65536
  // leaves 4464, and 65536 leaves 0.
  for (const Case& c : cases) {
    uint8_t header[kHeaderBytes] = {};
    put32(&header[18], c.width_field);
    put32(&header[22], c.height_field);
    ImageSize size = header_size(header);
    EXPECT_EQ(size.width, c.width) << c.width_field;
    EXPECT_EQ(size.height, c.height) << c.height_field;
  }
}

TEST(BitmapHeader, MadeHeadersAreOnesRulepaintPaintsAsViewersShowThem) {
  const MadeHeader made = make_bitmap_header(320, 200);
  EXPECT_TRUE(made.file_size_fits && made.image_size_fits);
  const BitmapHeader h = parse_bitmap_header(made.bytes);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(h.signature), 2), "BM");
  // A row of 320 pixels takes 960 bytes, a multiple of 4, so no row padding enters the sum.
  EXPECT_EQ(h.file_size, 54u + 3u * 320 * 200);
  EXPECT_EQ(h.pixel_offset, 54u);
  EXPECT_EQ(h.info_size, 40u);
  EXPECT_EQ(h.width, 320);
  EXPECT_EQ(h.height, 200);
  EXPECT_EQ(h.planes, 1);
  EXPECT_EQ(h.bit_count, 24);
  EXPECT_EQ(h.compression, 0u);
  EXPECT_EQ(h.image_size, 3u * 320 * 200);
  EXPECT_EQ(header_faults(h), 0u);
  // Too large for the 32-bit size fields: 0 there, and said so.
  const MadeHeader huge = make_bitmap_header(65535, 65535);
  // Both flags must be false for this to hold: 3 * 65535 * 65535 is about 12.9 billion, three
  // times what 32 bits can carry.
  EXPECT_FALSE(huge.file_size_fits || huge.image_size_fits);
  EXPECT_EQ(parse_bitmap_header(huge.bytes).file_size, 0u);
  EXPECT_EQ(parse_bitmap_header(huge.bytes).image_size, 0u);
}

TEST(BitmapHeader, FaultsAreWhatViewersReadOtherwise) {
  const struct {
    int at;
    uint32_t value;
    int bytes;
    unsigned faults;
  } cases[] = {
      {0, 'P', 1, kNoSignature},  {10, 138, 4, kPixelOffset},       {14, 124, 4, kInfoSize},
      {28, 32, 2, kBitCount},     {30, 3, 4, kCompressed},          {18, 70000, 4, kWidthField},
      {22, 0xFFFFFFFEu, 4, kHeightField},  // a top-down height of -2
      {22, 65535, 4, 0},                   // the largest height is plain
  };
  // Each case patches a fresh 4 x 2 header, so faults cannot add up from case to case, and the
  // whole mask is compared. The size fields are left as made, even where the height changes.
  for (const auto& c : cases) {
    MadeHeader made = make_bitmap_header(4, 2);
    for (int i = 0; i < c.bytes; ++i) made.bytes[c.at + i] = static_cast<uint8_t>(c.value >> (8 * i));
    EXPECT_EQ(header_faults(parse_bitmap_header(made.bytes)), c.faults) << c.at << " " << c.value;
  }
}

TEST(BitmapHeader, CopiesFiftyFourBytesOrNothing) {
  for (size_t length : {0u, 53u, 54u, 60u}) {
    std::FILE* f = std::tmpfile();
    for (size_t i = 0; i < length; ++i) std::fputc(static_cast<int>(i * 7 + 1), f);
    std::rewind(f);
    static OutputBuffer buffer;
    // The buffer is static and keeps its fill between lengths, so it must be emptied before each
    // copy.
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
    // Stepping by 7 gives 54 different bytes modulo 256, so a shifted or swapped copy would show.
    // The width is then 127 + 256 * 134 = 34431.
    for (size_t i = 0; i < 54; ++i) EXPECT_EQ(buffer.bytes[i], static_cast<uint8_t>(i * 7 + 1));
    EXPECT_EQ(size.width, (18 * 7 + 1) + 256 * (19 * 7 + 1));
  }
}

}  // namespace
}  // namespace rulepaint
