#include "image/range_painters.h"

#include <algorithm>
#include <cstring>

#include "image/bmp_encoder.h"
#include "image/output_buffer.h"

namespace rulepaint {

namespace {

// Paints a run, or where no bytes are wanted and no pixel can fault, lets
// gathering alone finish it.
PaintedRun paint_run(const CompiledRules& rules, RowPainter& painter, PainterWork work, int32_t y,
                     int32_t x0, int n) {
  PaintedRun run;
  if (work.bytes || (rules.can_fault && !work.faultless)) {
    run = painter.paint(y, x0, n);
  } else {
    run.finished = n;
  }
  if (work.facts != nullptr) painter.gather(y, x0, run.finished, *work.facts);
  return run;
}

}  // namespace

RowsPainter::RowsPainter(const CompiledRules& rules, PainterWork work)
    : rules_(rules), painter_(rules), width_(rules.size.width), work_(work) {}

int64_t RowsPainter::paint(int64_t first, int64_t count, uint8_t* out, const char*& fault) {
  int32_t y = static_cast<int32_t>(first / width_);
  int32_t x = static_cast<int32_t>(first % width_);
  int64_t done = 0;
  while (done < count) {
    const int n = static_cast<int>(std::min<int64_t>({count - done, width_ - x, kRowBlock}));
    const PaintedRun run = paint_run(rules_, painter_, work_, y, x, n);
    if (work_.bytes) encode_pixels(painter_.colours(), run.finished, out + 3 * done);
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

ColumnsPainter::ColumnsPainter(const CompiledRules& rules, PainterWork work)
    : rules_(rules), painter_(rules), width_(rules.size.width), work_(work) {}

int64_t ColumnsPainter::paint(int64_t first, int64_t count, uint8_t* out, const char*& fault) {
  int64_t end = first + count;  // moves back to the first fault met
  const char* first_fault = nullptr;
  const auto rows_before = [this](int64_t pixel, int64_t c) {
    return pixel <= c ? 0 : (pixel - c + width_ - 1) / width_;
  };
  for (int32_t c = 0; c < width_; ++c) {
    const int64_t r1 = rows_before(end, c);
    for (int64_t r = rows_before(first, c); r < r1;) {
      const int n = static_cast<int>(std::min<int64_t>(r1 - r, kRowBlock));
      const PaintedRun run = paint_run(rules_, painter_, work_, c, static_cast<int32_t>(r), n);
      if (work_.bytes) {
        encode_column(painter_.colours(), run.finished, out + 3 * (r * width_ + c - first),
                      3 * static_cast<size_t>(width_));
      }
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

// Runs down a column up to kRowBlock long, so that a column's preparation
// serves as many pixels as a row's would, but pieces of no more than a
// quarter block, so that every worker finds some.
int64_t ColumnsPainter::piece_pixels() const {
  const int64_t quarter_block = static_cast<int64_t>(kOutputBlockBytes / 12);
  const int64_t rows = std::min<int64_t>(kRowBlock, quarter_block / width_);
  return width_ * std::max<int64_t>(kPiecePixels / width_, rows);
}

RowTile paint_row_tile(const CompiledRules& rules) {
  RowTile tile;
  tile.width = rules.size.width;
  const size_t row_bytes = 3 * static_cast<size_t>(tile.width);
  // From any pixel of its first row, a tile holds a whole block.
  const size_t rows = std::min<size_t>(static_cast<size_t>(rules.size.height),
                                       (kOutputBlockBytes + 2 * row_bytes - 1) / row_bytes);
  tile.size = rows * row_bytes;
  tile.storage.reset(new uint8_t[RowTile::kHeadRoom + tile.size]);
  tile.bytes = tile.storage.get() + RowTile::kHeadRoom;
  RowPainter painter(rules);
  for (int32_t x = 0; x < tile.width;) {
    const int n = std::min(tile.width - x, kRowBlock);
    const PaintedRun run = painter.paint(0, x, n);
    encode_pixels(painter.colours(), run.finished, tile.bytes + 3 * static_cast<size_t>(x));
    if (run.fault != nullptr) {
      tile.fault_column = x + run.finished;
      tile.fault = run.fault;
      return tile;
    }
    x += n;
  }
  for (size_t filled = row_bytes; filled < tile.size;) {
    const size_t n = std::min(filled, tile.size - filled);
    std::memcpy(tile.bytes + filled, tile.bytes, n);
    filled += n;
  }
  return tile;
}

int64_t CopiedRowsPainter::paint(int64_t first, int64_t count, uint8_t* out, const char*& fault) {
  // A faulting row faults the picture at that pixel of its first row.
  const int64_t stop =
      tile_.fault_column >= 0 ? std::min<int64_t>(first + count, tile_.fault_column) : first + count;
  const size_t bytes = stop > first ? 3 * static_cast<size_t>(stop - first) : 0;
  for (size_t done = 0; done < bytes;) {
    const size_t phase = 3 * static_cast<size_t>((first + static_cast<int64_t>(done / 3)) % tile_.width);
    const size_t n = std::min(bytes - done, tile_.size - phase);
    std::memcpy(out + done, tile_.bytes + phase, n);
    done += n;
  }
  if (stop < first + count) fault = tile_.fault;
  return static_cast<int64_t>(bytes / 3);
}

uint8_t* CopiedRowsPainter::bytes_in_place(int64_t first, int64_t count, size_t before) const {
  if (tile_.fault_column >= 0) return nullptr;
  const size_t phase = 3 * static_cast<size_t>(first % tile_.width);
  // Room before the pixels only ahead of the first row, where nothing else lies.
  const bool room = before == 0 || (phase == 0 && before <= RowTile::kHeadRoom);
  return room && 3 * static_cast<size_t>(count) <= tile_.size - phase
             ? tile_.bytes + phase - before
             : nullptr;
}

SampledPainter::SampledPainter(RangePainter& inner, int32_t width, std::span<const RowRange> rows,
                               int64_t limit, const char* limit_fault)
    : inner_(inner), width_(width), rows_(rows), limit_(limit), limit_fault_(limit_fault) {
  int64_t start = 0;
  for (const RowRange& range : rows_) {
    starts_.push_back(start);
    start += range.count;
  }
}

int64_t SampledPainter::paint(int64_t first, int64_t count, uint8_t* out, const char*& fault) {
  const int64_t end = std::min(first + count, limit_);
  for (int64_t p = first; p < end;) {
    // The picture's pixels are consecutive up to the end of the range of rows p is in.
    int64_t run_end = end;
    int64_t at = p;
    if (!rows_.empty()) {
      const int64_t row = p / width_;
      const size_t i = static_cast<size_t>(
          std::upper_bound(starts_.begin(), starts_.end(), row) - starts_.begin() - 1);
      run_end = std::min(end, (starts_[i] + rows_[i].count) * width_);
      at = (rows_[i].first + row - starts_[i]) * width_ + p % width_;
    }
    const int64_t finished = inner_.paint(at, run_end - p, out + 3 * (p - first), fault);
    if (finished < run_end - p) return p - first + finished;
    p = run_end;
  }
  if (end < first + count) {
    fault = limit_fault_;
    return std::max<int64_t>(0, end - first);
  }
  return count;
}

}  // namespace rulepaint
