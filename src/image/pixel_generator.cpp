#include "image/pixel_generator.h"

#include <memory>

#include "image/bmp_encoder.h"
#include "image/compiled_rules.h"
#include "image/row_painter.h"

namespace rulepaint {

PixelResult generate_pixels(const RuleTable& table, ImageSize size, OutputBuffer& buffer,
                            ByteSink& sink) {
  return generate_pixels_in_rows(table, size, buffer, sink, kRowBlock);
}

PixelResult generate_pixels_in_rows(const RuleTable& table, ImageSize size, OutputBuffer& buffer,
                                    ByteSink& sink, int block_length) {
  const std::unique_ptr<const CompiledRules> rules = compile_rules(table, size);
  const auto painter = std::make_unique<RowPainter>(*rules);
  BmpEncoder encoder(buffer, sink);
  return paint_image(*rules, *painter, encoder, block_length);
}

PixelResult paint_image(const CompiledRules& rules, RowPainter& painter, BmpEncoder& encoder,
                        int block_length) {
  const ImageSize size = rules.size;
  painter.reset(rules);
  PixelResult result;
  for (int32_t y = 0; y < size.height; ++y) {
    for (int32_t x0 = 0; x0 < size.width; x0 += block_length) {
      const int n = size.width - x0 < block_length ? size.width - x0 : block_length;
      const PaintedRun run = painter.paint(y, x0, n);
      if (!encoder.append(painter.colours(), run.finished)) {
        result.write_failed = true;
        return result;
      }
      if (run.fault != nullptr) {
        // Keep every finished pixel; the fault's message is all that is reported.
        encoder.flush();
        result.fault = run.fault;
        return result;
      }
    }
  }
  result.write_failed = !encoder.flush();
  return result;
}

PixelResult generate_pixels_by_pixel(const RuleTable& table, ImageSize size, OutputBuffer& buffer,
                                     ByteSink& sink) {
  const std::unique_ptr<const CompiledRules> rules = compile_rules(table, size);
  BmpEncoder encoder(buffer, sink);
  PixelResult result;
  for (int32_t y = 0; y < size.height; ++y) {
    for (int32_t x = 0; x < size.width; ++x) {
      const ServingRule serving = serving_rule(*rules, x, y);
      if (serving.fault != nullptr) {
        // Keep every finished pixel; the fault's message is all that is reported.
        encoder.flush();
        result.fault = serving.fault;
        return result;
      }
      if (!encoder.append_pixel(serving.colour)) {
        result.write_failed = true;
        return result;
      }
    }
  }
  result.write_failed = !encoder.flush();
  return result;
}

}  // namespace rulepaint
