#include "image/bitmap_header.h"

#include "image/bmp_encoder.h"

namespace rulepaint {
namespace {

int32_t le16(const uint8_t* bytes) { return bytes[0] + 256 * bytes[1]; }

uint32_t le32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void put_le(uint8_t* at, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// rulepaint-template's resolution: 72 dots per inch.
constexpr uint32_t kPixelsPerMetre = 2835;

}  // namespace

BitmapHeader parse_bitmap_header(const uint8_t (&header)[kHeaderBytes]) {
  BitmapHeader h{};
  h.signature[0] = header[0];
  h.signature[1] = header[1];
  h.file_size = le32(header + 2);
  h.pixel_offset = le32(header + 10);
  h.info_size = le32(header + 14);
  h.width = static_cast<int32_t>(le32(header + 18));
  h.height = static_cast<int32_t>(le32(header + 22));
  h.planes = static_cast<uint16_t>(le16(header + 26));
  h.bit_count = static_cast<uint16_t>(le16(header + 28));
  h.compression = le32(header + 30);
  h.image_size = le32(header + 34);
  return h;
}

unsigned header_faults(const BitmapHeader& h) {
  unsigned faults = 0;
  if (h.signature[0] != 'B' || h.signature[1] != 'M') faults |= kNoSignature;
  if (h.pixel_offset != kHeaderBytes) faults |= kPixelOffset;
  if (h.info_size != kInfoHeaderBytes) faults |= kInfoSize;
  if (h.bit_count != 24) faults |= kBitCount;
  if (h.compression != 0) faults |= kCompressed;
  // rulepaint takes the low 16 bits of each size field, a viewer all 32.
  if (h.width != (h.width & 0xFFFF)) faults |= kWidthField;
  if (h.height != (h.height & 0xFFFF)) faults |= kHeightField;
  return faults;
}

MadeHeader make_bitmap_header(uint32_t width, uint32_t height) {
  MadeHeader made{};
  uint8_t* h = made.bytes;
  const uint64_t image = 3ull * width * height;
  made.file_size_fits = kHeaderBytes + image <= UINT32_MAX;
  made.image_size_fits = image <= UINT32_MAX;
  h[0] = 'B';
  h[1] = 'M';
  put_le(h + 2, made.file_size_fits ? static_cast<uint32_t>(kHeaderBytes + image) : 0, 4);
  put_le(h + 10, kHeaderBytes, 4);
  put_le(h + 14, kInfoHeaderBytes, 4);
  put_le(h + 18, width, 4);
  put_le(h + 22, height, 4);  // positive: bottom row first, as rulepaint writes
  put_le(h + 26, 1, 2);       // planes
  put_le(h + 28, 24, 2);      // compression (30..33) stays 0
  put_le(h + 34, made.image_size_fits ? static_cast<uint32_t>(image) : 0, 4);
  put_le(h + 38, kPixelsPerMetre, 4);
  put_le(h + 42, kPixelsPerMetre, 4);
  return made;  // colour-table counts (46..53) stay 0
}

bool read_bitmap_header(std::FILE* template_stream, uint8_t (&header)[kHeaderBytes]) {
  return std::fread(header, 1, kHeaderBytes, template_stream) == kHeaderBytes;
}

ImageSize header_size(const uint8_t (&header)[kHeaderBytes]) {
  // Only the low 16 bits of each 32-bit field count, whatever the high ones say.
  return {le16(&header[18]), le16(&header[22])};
}

bool copy_bitmap_header(std::FILE* template_stream, OutputBuffer& output, ImageSize& size) {
  uint8_t header[kHeaderBytes];
  if (!read_bitmap_header(template_stream, header)) return false;
  // The header travels with the first pixel block, so a failing output shows
  // in one place and an early fault still keeps the header.
  encode_header(header, output);
  size = header_size(header);
  return true;
}

}  // namespace rulepaint
