#include "image/pixel_generator.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <span>

#include "image/bmp_encoder.h"
#include "image/compiled_rules.h"
#include "image/row_painter.h"
#include "image/workers.h"

namespace rulepaint {

namespace {

// Rows narrower than this, in images taller than wide, are painted a column
// at a time: a row's preparation then serves a run as long as the column,
// not a handful of pixels. Measured in bench/pixel_bench.cpp.
constexpr int32_t kColumnWidth = 128;

bool paint_by_columns(ImageSize size) {
  return size.width > 0 && size.width < kColumnWidth && size.height > size.width;
}

// The table with x and y, w and h swapped: painting its image of height x
// width, row c holds column c of the image of `table`.
RuleTable transposed(const RuleTable& table) {
  RuleTable out = table;
  const auto swap_letters = [](char* text) {
    for (; *text != '\0'; ++text) {
      switch (*text) {
        case 'x':
          *text = 'y';
          break;
        case 'y':
          *text = 'x';
          break;
        case 'w':
          *text = 'h';
          break;
        case 'h':
          *text = 'w';
          break;
        default:
          break;
      }
    }
  };
  for (Rule& rule : out.rules) {
    swap_letters(rule.condition);
    for (int i = 0; i < 3; ++i) {
      swap_letters(rule.then_expr[i]);
      swap_letters(rule.else_expr[i]);
    }
  }
  return out;
}

// Pixels in file order, row by row in runs of kRowBlock.
class RowsPainter final : public RangePainter {
 public:
  explicit RowsPainter(const CompiledRules& rules) : painter_(rules), width_(rules.size.width) {}

  int64_t paint(int64_t first, int64_t count, uint8_t* out, const char*& fault) override {
    int32_t y = static_cast<int32_t>(first / width_);
    int32_t x = static_cast<int32_t>(first % width_);
    int64_t done = 0;
    while (done < count) {
      const int64_t left = std::min<int64_t>(count - done, width_ - x);
      const int n = static_cast<int>(std::min<int64_t>(left, kRowBlock));
      const PaintedRun run = painter_.paint(y, x, n);
      encode_pixels(painter_.colours(), run.finished, out + 3 * done);
      done += run.finished;
      if (run.fault != nullptr) {
        fault = run.fault;
        return done;
      }
      x += n;
      if (x == width_) {
        x = 0;
        ++y;
      }
    }
    return done;
  }

 private:
  RowPainter painter_;
  int32_t width_;
};

// Pixels in file order from the rows of the transposed image: each column of
// the range in runs down the column, the first fault being the least in file
// order among the columns' first faults.
class ColumnsPainter final : public RangePainter {
 public:
  explicit ColumnsPainter(const CompiledRules& transposed_rules)
      : painter_(transposed_rules), width_(transposed_rules.size.height) {}

  int64_t paint(int64_t first, int64_t count, uint8_t* out, const char*& fault) override {
    int64_t end = first + count;  // moves back to the first fault met
    const char* first_fault = nullptr;
    const auto rows_before = [this](int64_t pixel, int32_t c) {
      return pixel <= c ? 0 : (pixel - c + width_ - 1) / width_;
    };
    for (int32_t c = 0; c < width_; ++c) {
      const int64_t r1 = rows_before(end, c);
      for (int64_t r = rows_before(first, c); r < r1;) {
        const int n = static_cast<int>(std::min<int64_t>(r1 - r, kRowBlock));
        const PaintedRun run = painter_.paint(c, static_cast<int32_t>(r), n);
        encode_column(painter_.colours(), run.finished, out + 3 * (r * width_ + c - first),
                      3 * static_cast<size_t>(width_));
        if (run.fault != nullptr) {
          end = (r + run.finished) * width_ + c;  // before every fault met so far
          first_fault = run.fault;
          break;
        }
        r += n;
      }
    }
    fault = first_fault;
    return end - first;
  }

  // Runs down a column up to kRowBlock long, so that the preparation of a
  // column's texts serves as many pixels as a row's would, but pieces of no
  // more than a quarter block, so that every worker finds some.
  int64_t piece_pixels() const override {
    const int64_t quarter_block = static_cast<int64_t>(kOutputBlockBytes / 12);
    const int64_t rows = std::min<int64_t>(kRowBlock, quarter_block / width_);
    return width_ * std::max<int64_t>(kPiecePixels / width_, rows);
  }

 private:
  RowPainter painter_;
  int64_t width_;  // of the image painted, the height of the transposed one
};

// Rules that read no y paint every row alike (a faulty text faults at the
// same column of every row), so the first row, painted once, gives every
// later one. Taken where that row fits the first block with the header: a
// fault, met in the first row if anywhere, then ends the first write as it
// does when every row is painted.
bool rows_can_be_copied(ImageSize size, const OutputBuffer& buffer) {
  return size.width > 0 && size.height > 1 &&
         buffer.fill + 3 * static_cast<size_t>(size.width) <= kOutputBlockBytes;
}

// The image of rules whose rows are alike, on the calling thread: writing is
// nearly all its cost. The blocks are those of painting every row (the
// first holds the header and the pixels that fit after it, each later one
// as many pixels as fit), and they go to the sink straight from a tile of
// whole rows at least a block and a row long (or the whole image), which a
// block of any phase fits in, with the header just before it. Copying every
// block into the buffer cost a tenth of a one-thread run.
PixelResult copy_first_row(const CompiledRules& rules, OutputBuffer& buffer, ByteSink& sink) {
  const int32_t width = rules.size.width;
  const size_t row_bytes = 3 * static_cast<size_t>(width);
  const size_t rows = std::min<size_t>(static_cast<size_t>(rules.size.height),
                                       (kOutputBlockBytes + 2 * row_bytes - 1) / row_bytes);
  const size_t tile_bytes = rows * row_bytes;
  // The header goes before the tile, so that the first block is written
  // from there too and the buffer's half megabyte is never touched.
  const size_t head = buffer.fill;
  const std::unique_ptr<uint8_t[]> storage(new uint8_t[head + tile_bytes]);
  uint8_t* const tile = storage.get() + head;
  const auto painter = std::make_unique<RowPainter>(rules);
  PixelResult result;
  for (int32_t x = 0; x < width;) {
    const int n = std::min(width - x, kRowBlock);
    const PaintedRun run = painter->paint(0, x, n);
    encode_pixels(painter->colours(), run.finished, tile + 3 * static_cast<size_t>(x));
    if (run.fault != nullptr) {
      // The pixels before the fault go on, and the fault is the outcome
      // whatever the write does.
      const size_t done = 3 * static_cast<size_t>(x + run.finished);
      std::memcpy(buffer.bytes + buffer.fill, tile, done);
      buffer.fill += done;
      buffer.flush(sink);
      result.fault = run.fault;
      return result;
    }
    x += n;
  }
  // Whole rows, doubling: the tile's start is always whole rows.
  for (size_t filled = row_bytes; filled < tile_bytes;) {
    const size_t n = std::min(filled, tile_bytes - filled);
    std::memcpy(tile + filled, tile, n);
    filled += n;
  }
  int64_t left = int64_t{width} * rules.size.height;
  const int64_t first =
      std::min<int64_t>(left, static_cast<int64_t>((kOutputBlockBytes - buffer.fill) / 3));
  std::memcpy(storage.get(), buffer.bytes, head);
  buffer.fill = 0;
  left -= first;
  if (!sink.write(storage.get(), head + 3 * static_cast<size_t>(first))) {
    result.write_failed = true;
    return result;
  }
  // Where in its row the next pixel is: the tile's bytes from there on are
  // the image's from that pixel on.
  size_t phase = 3 * static_cast<size_t>(first) % row_bytes;
  while (left > 0) {
    const int64_t n = std::min<int64_t>(left, static_cast<int64_t>(kOutputBlockBytes / 3));
    const size_t size = 3 * static_cast<size_t>(n);
    if (!sink.write(tile + phase, size)) {
      result.write_failed = true;
      break;
    }
    phase = (phase + size) % row_bytes;
    left -= n;
  }
  return result;
}

// The painting of `workers` workers, their painters made in one allocation:
// painters are megabytes each, of which a paint touches a few pages, and one
// mapping is made and handed back in a call each, not one per worker.
template <class Painter>
PixelResult paint_on_workers(const CompiledRules& rules, ImageSize size, int workers,
                             OutputBuffer& buffer, ByteSink& sink, WorkerStart start) {
  struct Unmake {
    int made;
    void operator()(Painter* painters) const {
      for (int w = 0; w < made; ++w) painters[w].~Painter();
      ::operator delete(painters, std::align_val_t{alignof(Painter)});
    }
  };
  std::unique_ptr<Painter, Unmake> painters(
      static_cast<Painter*>(::operator new(sizeof(Painter) * static_cast<size_t>(workers),
                                           std::align_val_t{alignof(Painter)})),
      Unmake{0});
  RangePainter* pointers[kMaxWorkers];
  for (int w = 0; w < workers; ++w) {
    pointers[w] = ::new (static_cast<void*>(painters.get() + w)) Painter(rules);
    ++painters.get_deleter().made;
  }
  const PaintOutcome outcome =
      paint_in_order(size, std::span<RangePainter* const>(pointers, workers), buffer, sink, start);
  return PixelResult{outcome.fault, outcome.write_failed};
}

}  // namespace

PixelResult generate_pixels(const RuleTable& table, ImageSize size, OutputBuffer& buffer,
                            ByteSink& sink) {
  return generate_pixels_with(table, size, buffer, sink, worker_count(), WorkerStart::as_needed);
}

PixelResult generate_pixels_with(const RuleTable& table, ImageSize size, OutputBuffer& buffer,
                                 ByteSink& sink, int workers, WorkerStart start) {
  // No painter for a worker that could find no piece to paint.
  const int64_t pieces = int64_t{size.width} * size.height / kPiecePixels + 1;
  workers =
      static_cast<int>(std::clamp<int64_t>(std::min<int64_t>(workers, pieces), 1, kMaxWorkers));
  const bool by_columns = paint_by_columns(size);
  const std::unique_ptr<const CompiledRules> rules =
      by_columns ? compile_rules(transposed(table), ImageSize{size.height, size.width})
                 : compile_rules(table, size);
  // Narrow images stay with columns: their rows would cost a second compile
  // (a tenth of a millisecond at 1 x 65535), and where no text reads y each
  // column is one value anyway.
  if (!by_columns && rows_can_be_copied(size, buffer) && !rules_read(*rules, OpCode::push_y)) {
    return copy_first_row(*rules, buffer, sink);
  }
  return by_columns ? paint_on_workers<ColumnsPainter>(*rules, size, workers, buffer, sink, start)
                    : paint_on_workers<RowsPainter>(*rules, size, workers, buffer, sink, start);
}

BandResult paint_rows(const RuleTable& table, ImageSize size, int32_t first_row,
                      int32_t row_count, ByteSink& sink) {
  BandResult result;
  const int64_t first = int64_t{size.width} * std::clamp(first_row, 0, size.height);
  const int64_t end =
      int64_t{size.width} *
      std::clamp<int64_t>(int64_t{first_row} + std::max(row_count, 0), 0, size.height);
  if (first >= end) return result;
  const bool by_columns = paint_by_columns(size);
  const std::unique_ptr<const CompiledRules> rules =
      by_columns ? compile_rules(transposed(table), ImageSize{size.height, size.width})
                 : compile_rules(table, size);
  std::unique_ptr<RangePainter> painter;
  if (by_columns) {
    painter = std::make_unique<ColumnsPainter>(*rules);
  } else {
    painter = std::make_unique<RowsPainter>(*rules);
  }
  const std::unique_ptr<OutputBuffer> buffer(new OutputBuffer);
  for (int64_t at = first; at < end;) {
    const int64_t n = std::min<int64_t>(end - at, static_cast<int64_t>(kOutputBlockBytes / 3));
    const char* fault = nullptr;
    const int64_t finished = painter->paint(at, n, buffer->bytes, fault);
    if (finished > 0 && !sink.write(buffer->bytes, 3 * static_cast<size_t>(finished)) &&
        fault == nullptr) {
      result.write_failed = true;
      return result;
    }
    if (fault != nullptr) {
      result.fault = fault;
      result.fault_pixel = at + finished - first;
      return result;
    }
    at += n;
  }
  return result;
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
