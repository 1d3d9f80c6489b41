#include "image/bitmap_header.h"

#include "image/bmp_encoder.h"

namespace rulepaint {
namespace {

int32_t le16(const uint8_t* bytes) { return bytes[0] + 256 * bytes[1]; }

}  // namespace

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
