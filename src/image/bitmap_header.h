// The template's 54-byte header: its fields by name, the size rulepaint paints,
// the header rulepaint-template writes, and what in it viewers read otherwise.
#pragma once

#include <cstdint>
#include <cstdio>

#include "image/output_buffer.h"

namespace rulepaint {

inline constexpr int kHeaderBytes = 54;
inline constexpr uint32_t kInfoHeaderBytes = 40;

// Width and height as the low 16 bits of the header's two size fields.
struct ImageSize {
  int32_t width;
  int32_t height;
};

// The fields of a 24-bit bitmap's file and info headers, as stored (little
// endian); the colour-table counts and resolutions after them are not read.
struct BitmapHeader {
  uint8_t signature[2];   // bytes 0-1, "BM"
  uint32_t file_size;     // bytes 2-5
  uint32_t pixel_offset;  // bytes 10-13: where the pixels start
  uint32_t info_size;     // bytes 14-17: the info header's length
  int32_t width;          // bytes 18-21
  int32_t height;         // bytes 22-25: negative for rows top to bottom
  uint16_t planes;        // bytes 26-27
  uint16_t bit_count;     // bytes 28-29: bits per pixel
  uint32_t compression;   // bytes 30-33: 0 for none
  uint32_t image_size;    // bytes 34-37
};

BitmapHeader parse_bitmap_header(const uint8_t (&header)[kHeaderBytes]);

// What about a header makes a viewer read rulepaint's output otherwise than
// it was painted, in the order a warning names them.
enum HeaderFault : uint8_t {
  kNoSignature = 1 << 0,     // not "BM"
  kPixelOffset = 1 << 1,     // pixels not at byte 54
  kInfoSize = 1 << 2,        // info header not 40 bytes
  kBitCount = 1 << 3,        // not 24 bits per pixel
  kCompressed = 1 << 4,      // a compression method
  kWidthField = 1 << 5,      // the width field is not the width painted
  kHeightField = 1 << 6,     // the height field is not the height painted
};
// The faults of `header` as a set of HeaderFault bits; 0 for a plain header.
unsigned header_faults(const BitmapHeader& header);

// The header of a width x height 24-bit picture as rulepaint-template writes
// it: pixels at byte 54, bottom row first. A size field that cannot hold its
// value is 0 ("not given"); `file_size_fits` and `image_size_fits` say so.
struct MadeHeader {
  uint8_t bytes[kHeaderBytes];
  bool file_size_fits;
  bool image_size_fits;
};
MadeHeader make_bitmap_header(uint32_t width, uint32_t height);

// Reads the 54 header bytes of `template_stream`; false when it holds fewer.
bool read_bitmap_header(std::FILE* template_stream, uint8_t (&header)[kHeaderBytes]);

// Width = byte 18 + 256 x byte 19, height = byte 22 + 256 x byte 23.
ImageSize header_size(const uint8_t (&header)[kHeaderBytes]);

// Copies the header unchanged from the template into `output`, where the pixel
// bytes follow it, and yields the image size; false, copying nothing, when the
// template is too short.
bool copy_bitmap_header(std::FILE* template_stream, OutputBuffer& output, ImageSize& size);

}  // namespace rulepaint
