// The pixel stage on several workers against the pixel path on one: every
// write handed to the sink, the fault and the failed write, for images of
// several blocks painted by rows and by columns (narrow images), with faults
// at the edges of blocks and failing writes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "image/output_buffer.h"
#include "image/pixel_generator.h"
#include "image/ordered_writer.h"
#include "support/reference_painters.h"
#include "rulepaint.h"
#include "support/recording_sink.h"
#include "support/rule_tables.h"

namespace rulepaint::testing {
namespace {

OutputBuffer buffer;  // too large for the stack

template <typename Generate>
PaintingOutcome run(Generate generate, int fail_from) {
  for (int i = 0; i < kHeaderBytes; ++i) buffer.bytes[i] = static_cast<uint8_t>(i * 37);
  buffer.fill = kHeaderBytes;
  RecordingSink sink(fail_from);
  const PixelResult r = generate(sink);
  return PaintingOutcome{sink.writes, r.fault != nullptr ? r.fault : "", r.write_failed};
}

constexpr int64_t kFirstBlock = static_cast<int64_t>((kOutputBlockBytes - kHeaderBytes) / 3);

void expect_same_at_every_worker_count(const RuleTable& table, ImageSize size, int fail_from,
                                       const std::string& context) {
  const PaintingOutcome want =
      run([&](ByteSink& s) { return generate_pixels_by_pixel(table, size, buffer, s); }, fail_from);
  for (const int workers : {1, 2, 4, kMaxWorkers}) {
    const PaintingOutcome got =
        run([&](ByteSink& s) { return generate_pixels(table, size, buffer, s, PaintOptions{workers}); },
            fail_from);
    const std::string where = context + ", " + std::to_string(workers) + " workers";
    ASSERT_EQ(got.fault, want.fault) << where;
    ASSERT_EQ(got.write_failed, want.write_failed) << where;
    ASSERT_EQ(got.writes.size(), want.writes.size()) << where;
    for (size_t i = 0; i < want.writes.size(); ++i) {
      ASSERT_TRUE(got.writes[i] == want.writes[i]) << where << ", write " << i;
    }
  }
}

TEST(PixelWorkers, FaultsAtBlockEdgesAndFailedWritesOnRowsAndColumns) {
  const ImageSize sizes[] = {
      {600, 300},   // rows, two blocks
      {65535, 3},   // rows longer than a worker's piece
      {1, 180000},  // one column
      {16, 11000},  // columns, two blocks
  };
  // Faults on either side of the first block's end (its last pixel, the
  // first pixel after it, which makes it the fault's last write) and well
  // inside the second; writes that fail at the first or second block.
  struct Case {
    int64_t fault;  // -1: none
    bool in_colour;
    int fail_from;
  } cases[] = {
      {-1, false, -1},
      {0, false, -1},
      {kFirstBlock - 1, true, -1},
      {kFirstBlock, false, -1},
      {kFirstBlock + 1, true, -1},
      {175999, false, -1},
      {-1, false, 0},
      {kFirstBlock - 1, false, 0},
      {kFirstBlock, true, 0},
      {kFirstBlock + 1, false, 0},
      {-1, false, 1},
      {kFirstBlock + 1, true, 1},
  };
  const RuleTable clean = table_of({{"x%3=y%5", "x*y%256", "y", "w-x", "x", "h-y", "(x+y)/3"}});
  for (const ImageSize size : sizes) {
    for (const Case& c : cases) {
      expect_same_at_every_worker_count(
          c.fault < 0 ? clean : fault_at(c.fault, c.in_colour), size, c.fail_from,
          std::to_string(size.width) + "x" + std::to_string(size.height) + ", fault at " +
              std::to_string(c.fault) + (c.in_colour ? " (colour)" : " (condition)") +
              ", failing from write " + std::to_string(c.fail_from));
    }
  }
}

TEST(PixelWorkers, RowsThatReadNoYMatchEveryRowPainted) {
  // Later blocks hold 174762 pixels, the first 174744: widths that divide
  // either or neither, narrow ones (painted by columns, not copied),
  // rows as long as the image allows, one row, and a row longer than a block.
  const ImageSize sizes[] = {
      {4161, 130}, {3236, 170}, {4096, 131}, {7, 60000}, {1, 200000},
      {65535, 5},  {4097, 1},   {200000, 2},
  };
  const auto at_column = [](int32_t column, bool in_colour) {
    const std::string before = "x<" + std::to_string(column);
    if (in_colour) {
      return table_of({{before, "x%256", "h%256", "(x*h+w)%256", "x", "7<(1", "0"}});
    }
    return table_of({{before, "x%256", "(x*5)%256", "w-x"}, {"(1", "0", "0", "0"}});
  };
  struct Case {
    int column;  // of the fault in every row; -1: none, -2: in the middle, -3: at the row's end
    bool in_colour;
    int fail_from;
  } cases[] = {
      {-1, false, -1}, {0, false, -1}, {-2, true, -1}, {-3, false, -1}, {-3, true, -1},
      {-1, false, 0},  {-1, false, 1}, {-1, false, 2}, {0, true, 0},    {-2, false, 0},
  };
  const RuleTable clean =
      table_of({{"x*3<w", "x%256", "h%256", "(x*h)%256", "w%256", "x/2", "7"}});
  for (const ImageSize size : sizes) {
    for (const Case& c : cases) {
      const int32_t column = c.column == -2   ? size.width / 2
                             : c.column == -3 ? size.width - 1
                                              : c.column;
      expect_same_at_every_worker_count(
          c.column == -1 ? clean : at_column(column, c.in_colour), size, c.fail_from,
          std::to_string(size.width) + "x" + std::to_string(size.height) + ", fault at column " +
              std::to_string(c.column == -1 ? -1 : column) +
              (c.in_colour ? " (colour)" : " (condition)") + ", failing from write " +
              std::to_string(c.fail_from));
    }
  }
  // Only a rule no pixel reaches reads y.
  const RuleTable unreachable_y =
      table_of({{"1", "x%256", "w%256", "h%256"}, {"x>2", "y", "y%7", "x+y"}});
  for (const ImageSize size : {ImageSize{4096, 131}, ImageSize{3, 90000}}) {
    for (const int fail_from : {-1, 1}) {
      expect_same_at_every_worker_count(unreachable_y, size, fail_from,
                                        "unreachable y, " + std::to_string(size.width) + " wide");
    }
  }
}

TEST(PixelWorkers, ColumnsMeetFaultsOutOfFileOrder) {
  // Painted a column at a time, column 2 meets its fault (row 102) before
  // column 5 meets the one that comes first in the file (row 101), and
  // column 9 one after both (row 103).
  const RuleTable table =
      table_of({{"x=2&y>101|x=5&y>100|x=9&y>102", "(", "0", "0"}, {"1", "x*16", "y%256", "x+y"}});
  for (const ImageSize size : {ImageSize{16, 20000}, ImageSize{10, 30000}}) {
    expect_same_at_every_worker_count(table, size, -1, std::to_string(size.width) + " wide");
  }
}

}  // namespace
}  // namespace rulepaint::testing
