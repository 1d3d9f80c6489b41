// Painters that only tests and benchmarks use: the compiled rules pixel by
// pixel (the order the painters must keep), and rows in runs of any length.
// Both hand on the blocks the tool hands on.
#pragma once

#include "image/bitmap_header.h"
#include "image/output_buffer.h"
#include "image/pixel_generator.h"
#include "rulepaint.h"

namespace rulepaint::testing {

// One pixel after the other through serving_rule.
PixelResult generate_pixels_by_pixel(const RuleTable& table, ImageSize size, OutputBuffer& buffer,
                                     ByteSink& sink);

// Row by row in runs of `block_length` (1 to kRowBlock) pixels, on one RowPainter.
PixelResult generate_pixels_in_rows(const RuleTable& table, ImageSize size, OutputBuffer& buffer,
                                    ByteSink& sink, int block_length);

}  // namespace rulepaint::testing
