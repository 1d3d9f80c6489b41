// A sample's rows: for every period of y from 2 to 64 and every class of
// residues a rule can pick out with it, the count the sample scales up is
// within the stated error of the exact one, where every k-th row would
// miss a class altogether.
#include "image/row_sample.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace rulepaint {
namespace {

TEST(SampleRows, NoPeriodFrom2To64BiasesACountBeyondTheStatedError) {
  const struct {
    int32_t height;
    int32_t count;
  } cases[] = {{4096, 256}, {480, 100}, {1000, 333}, {65535, 1024}, {65535, 256}, {1024, 7}};
  for (const auto& c : cases) {
    const std::vector<RowRange> rows = sample_rows(c.height, c.count);
    ASSERT_EQ(rows.size(), static_cast<size_t>(c.count));
    for (size_t i = 1; i < rows.size(); ++i) ASSERT_LT(rows[i - 1].first, rows[i].first);
    for (int32_t p = kSampleFirstPeriod; p <= kSampleLastPeriod; ++p) {
      // y%p<q and, shifted, y%p=r: the classes of an interval of residues.
      for (int32_t q = 1; q < p; ++q) {
        for (const bool single : {false, true}) {
          auto in_class = [&](int32_t y) { return single ? y % p == q : y % p < q; };
          int64_t exact = 0;
          for (int32_t y = 0; y < c.height; ++y) exact += in_class(y) ? 1 : 0;
          int64_t sampled = 0;
          for (const RowRange& row : rows) sampled += in_class(row.first) ? 1 : 0;
          // In rows: |sampled * height / count - exact| <= error * height / count.
          const int64_t off = std::llabs(sampled * c.height - exact * c.count);
          EXPECT_LE(off, int64_t{kSampleErrorRows} * c.height)
              << c.height << " rows, " << c.count << " sampled, y%" << p
              << (single ? "=" : "<") << q << ": " << sampled << " of the sample, " << exact
              << " of the picture";
        }
      }
    }
  }
}

TEST(SampleRows, EveryRowWhenTheSampleWouldHoldThemAll) {
  const std::vector<RowRange> all = sample_rows(10, 10);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].first, 0);
  EXPECT_EQ(all[0].count, 10);
  EXPECT_TRUE(sample_rows(0, 5).empty());
}

}  // namespace
}  // namespace rulepaint
