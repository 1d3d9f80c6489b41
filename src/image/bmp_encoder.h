// The one place where colours become file bytes: the template's header, then
// three bytes a pixel (bytes 0, 1 and 2 of the colour) in file order, with no
// padding between rows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/bitmap_header.h"
#include "image/output_buffer.h"

namespace rulepaint {

// Puts the template's header bytes, unchanged, where the pixels will follow.
void encode_header(const uint8_t (&header)[kHeaderBytes], OutputBuffer& output);

// Writes the bytes of colours[0, n) to out[0, 3n), three a pixel (bytes 0, 1
// and 2 of the colour); nothing past out + 3n is touched. For painters that
// fill output blocks in place.
void encode_pixels(const int32_t* colours, int n, uint8_t* out);

// The same for pixels `stride` bytes apart: a column of an image.
void encode_column(const int32_t* colours, int n, uint8_t* out, size_t stride);

}  // namespace rulepaint
