// Passing the template's 54 header bytes through to the output.
#pragma once

#include <cstdint>
#include <cstdio>

#include "image/output_buffer.h"

namespace rulepaint {

inline constexpr int kHeaderBytes = 54;

// Width and height as the low 16 bits of the header's two size fields.
struct ImageSize {
  int32_t width;
  int32_t height;
};

// Reads the 54 header bytes of `template_stream`; false when it holds fewer.
bool read_bitmap_header(std::FILE* template_stream, uint8_t (&header)[kHeaderBytes]);

// Width = byte 18 + 256 x byte 19, height = byte 22 + 256 x byte 23.
ImageSize header_size(const uint8_t (&header)[kHeaderBytes]);

// Copies the header unchanged from the template into `output`, where the pixel
// bytes follow it, and yields the image size; false, copying nothing, when the
// template is too short.
bool copy_bitmap_header(std::FILE* template_stream, OutputBuffer& output, ImageSize& size);

}  // namespace rulepaint
