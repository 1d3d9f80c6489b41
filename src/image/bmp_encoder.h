// The one place where colours become file bytes: the template's header, then
// three bytes a pixel in file order, gathered into the output buffer and
// handed on in large blocks.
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

// Pixels leave as bytes 0, 1 and 2 of their colour (byte 0 is the first
// colour text's value), with no padding between rows. The buffer is handed to
// the sink whenever the next pixel would not fit, so every way of painting
// hands on the same blocks.
class BmpEncoder {
 public:
  BmpEncoder(OutputBuffer& buffer, ByteSink& sink) : buffer_(buffer), sink_(sink) {}

  // Appends `n` pixels from colours[0, n); false once a block could not be written.
  bool append(const int32_t* colours, int n);
  // Appends one pixel of three bytes; false once a block could not be written.
  bool append_pixel(const uint8_t (&pixel)[3]);
  // Hands on what the buffer holds; false when that write fails.
  bool flush() { return buffer_.flush(sink_); }

 private:
  OutputBuffer& buffer_;
  ByteSink& sink_;
};

}  // namespace rulepaint
