// Bands of rows painted one at a time and stitched in file order against the
// whole picture painted at once: the same bytes, the same first fault at the
// same pixel, faults on either side of a band's edge included.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "image/output_buffer.h"
#include "image/pixel_generator.h"
#include "rulepaint.h"
#include "support/random_rules.h"
#include "support/recording_sink.h"
#include "support/rule_tables.h"

namespace rulepaint::testing {
namespace {

// Two painters turn the same rule table and size into a Painted: whole runs generate_pixels over
// the picture, stitched runs paint_rows band by band and joins the results. Both record what
// reaches the sink and strip the record's prefix, so the two byte strings compare directly.
// expect_bands_match holds them against each other, and the tests choose the tables, sizes and
// cuts.
struct Painted {
  std::string bytes;
  std::string fault;
  int64_t fault_pixel = -1;
  FaultSite site;
};

Painted whole(const RuleTable& table, ImageSize size) {
  static OutputBuffer buffer;  // too large for the stack
  // The buffer outlives each call, so the fill is reset. Starting without a header keeps the
  // written bytes pure pixels, which the division by 3 below relies on.
  buffer.fill = 0;
  RecordingSink sink(-1);
  const PixelResult r = generate_pixels(table, size, buffer, sink, PaintOptions{1});
  Painted painted;
  for (const std::string& write : sink.writes) painted.bytes += write.substr(3);  // "ok "
  if (r.fault != nullptr) {
    painted.fault = r.fault;
    // The pixels before the fault are all written, so their count is the index of the faulting
    // pixel: 18000 bytes put it at pixel 6000.
    painted.fault_pixel = static_cast<int64_t>(painted.bytes.size() / 3);
    EXPECT_EQ(r.fault_pixel, painted.fault_pixel);
    painted.site = r.fault_site;
  }
  return painted;
}

// The bands that start at `cuts` (rows, ascending, the first 0), stitched.
Painted stitched(const RuleTable& table, ImageSize size, const std::vector<int32_t>& cuts) {
  Painted painted;
  for (size_t i = 0; i < cuts.size(); ++i) {
    // A band runs to the next cut, the last one to the picture's bottom row.
    const int32_t end = i + 1 < cuts.size() ? cuts[i + 1] : size.height;
    RecordingSink sink(-1);
    const BandResult r = paint_rows(table, size, cuts[i], end - cuts[i], sink);
    std::string band;
    for (const std::string& write : sink.writes) band += write.substr(3);
    painted.bytes += band;
    EXPECT_FALSE(r.write_failed);
    if (r.fault != nullptr) {
      EXPECT_EQ(r.fault_pixel * 3, static_cast<int64_t>(band.size()));
      painted.fault = r.fault;
      // A band counts pixels from its own first row. With width 300 and a cut at row 20, its pixel
      // 1 is pixel 6001 of the picture.
      painted.fault_pixel = int64_t{cuts[i]} * size.width + r.fault_pixel;
      painted.site = r.fault_site;
      // The whole picture ends at its first fault, so bands below it must add nothing.
      break;
    }
    EXPECT_EQ(r.fault_pixel, -1);
    EXPECT_EQ(band.size(), 3 * static_cast<size_t>(end - cuts[i]) * size.width);
  }
  return painted;
}

void expect_bands_match(const RuleTable& table, ImageSize size, const std::vector<int32_t>& cuts,
                        const std::string& context) {
  const Painted want = whole(table, size);
  const Painted got = stitched(table, size, cuts);
  ASSERT_EQ(got.fault, want.fault) << context;
  ASSERT_EQ(got.fault_pixel, want.fault_pixel) << context;
  ASSERT_EQ(got.site.rule, want.site.rule) << context;
  ASSERT_EQ(got.site.role, want.site.role) << context;
  ASSERT_EQ(got.site.text, want.site.text) << context;
  // Compared as a bool so that a mismatch prints the two sizes, not the pixel bytes.
  ASSERT_TRUE(got.bytes == want.bytes) << context << ": " << got.bytes.size() << " bytes against "
                                       << want.bytes.size();
}

TEST(PaintRows, FaultsOnEitherSideOfABandEdge) {
  // Rows, columns (narrow and tall) and rows alike (no text reads y).
  const ImageSize sizes[] = {{300, 40}, {5, 900}, {2000, 3}};
  for (const ImageSize size : sizes) {
    const int32_t edge = size.height / 2;
    // The middle band is a single row, so the faults at its first two pixels and just before it
    // fall in different bands.
    const std::vector<int32_t> cuts = {0, edge, edge + 1};
    const int64_t edge_pixel = int64_t{edge} * size.width;
    for (const int64_t fault : {int64_t{0}, edge_pixel - 1, edge_pixel, edge_pixel + 1,
                                int64_t{size.width} * size.height - 1}) {
      for (const bool in_colour : {false, true}) {
        expect_bands_match(fault_at(fault, in_colour), size, cuts,
                           std::to_string(size.width) + "x" + std::to_string(size.height) +
                               ", fault at " + std::to_string(fault));
      }
    }
    // A fault at the same column of every row, from rules that read no y.
    for (const int32_t column : {0, size.width / 2, size.width - 1}) {
      // The first rule paints the pixels left of the column and the second faults on its unclosed
      // bracket. Row 0 already faults, so the fault's pixel equals the column.
      const RuleTable table = table_of(
          {{"x<" + std::to_string(column), "x%256", "w", "h"}, {"1", "7<(1", "0", "0"}});
      expect_bands_match(table, size, {0, 1, edge}, "column " + std::to_string(column));
    }
  }
}

TEST(PaintRows, RandomRulesInRandomBands) {
  RandomRules random(2201);
  for (int round = 0; round < 60; ++round) {
    const RuleTable table = random.table();
    const ImageSize size{1 + random.below(round % 3 == 0 ? 40 : 400), 1 + random.below(60)};
    std::vector<int32_t> cuts = {0};
    while (cuts.back() < size.height - 1 && random.chance(70)) {
      // Cuts stay strictly ascending and below the height, so no band is empty. At height 10 after
      // a cut at 7, the next is 8 or 9; the loop condition keeps the argument of below at least 1.
      cuts.push_back(cuts.back() + 1 + random.below(size.height - cuts.back() - 1));
    }
    expect_bands_match(table, size, cuts,
                       "round " + std::to_string(round) + "\n" + describe_rules(table));
  }
}

TEST(PaintRows, BandsAreClampedToThePicture) {
  const RuleTable table = table_of({{"1", "x", "y", "7"}});
  const ImageSize size{4, 3};
  RecordingSink sink(-1);
  // Five rows are asked for from row 2 of 3, so one row remains: 4 pixels, 12 bytes after the
  // 3-character prefix.
  EXPECT_EQ(paint_rows(table, size, 2, 5, sink).fault, nullptr);
  ASSERT_EQ(sink.writes.size(), 1u);
  EXPECT_EQ(sink.writes[0].size(), 3 + 3u * 4);
  RecordingSink none(-1);
  // A start past the last row, a range that ends above row 0 and a count of zero each leave the
  // sink untouched.
  paint_rows(table, size, 3, 2, none);
  paint_rows(table, size, -4, 2, none);
  paint_rows(table, size, 1, 0, none);
  EXPECT_TRUE(none.writes.empty());
}

}  // namespace
}  // namespace rulepaint::testing
