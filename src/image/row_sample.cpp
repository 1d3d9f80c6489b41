#include "image/row_sample.h"

#include <algorithm>
#include <array>

namespace rulepaint {

std::vector<RowRange> sample_rows(int32_t height, int32_t count) {
  std::vector<RowRange> rows;
  if (height <= 0 || count <= 0) return rows;
  if (count >= height) return {RowRange{0, height}};
  constexpr int32_t kPeriods = kSampleLastPeriod - kSampleFirstPeriod + 1;
  // Per period p, from offset[p] on, the rows chosen with each residue and
  // the rows of the picture with it.
  std::array<int32_t, kPeriods + 1> offset{};
  for (int32_t p = kSampleFirstPeriod; p <= kSampleLastPeriod; ++p) {
    offset[p - kSampleFirstPeriod + 1] = offset[p - kSampleFirstPeriod] + p;
  }
  std::vector<int64_t> chosen(static_cast<size_t>(offset[kPeriods]), 0);
  std::vector<int64_t> share(static_cast<size_t>(offset[kPeriods]), 0);
  for (int32_t p = kSampleFirstPeriod; p <= kSampleLastPeriod; ++p) {
    for (int32_t r = 0; r < p; ++r) {
      share[offset[p - kSampleFirstPeriod] + r] = (height - r + p - 1) / p;
    }
  }
  rows.reserve(static_cast<size_t>(count));
  for (int32_t k = 0; k < count; ++k) {
    const int32_t begin = static_cast<int32_t>(int64_t{k} * height / count);
    const int32_t end = static_cast<int32_t>(int64_t{k + 1} * height / count);
    // How far a row's residues are behind their share after k + 1 rows, in
    // units of 1 / height of a row: chosen * height - (k + 1) * share.
    int32_t best = begin;
    int64_t best_score = INT64_MAX;
    for (int32_t y = begin; y < end; ++y) {
      int64_t score = 0;
      for (int32_t p = kSampleFirstPeriod; p <= kSampleLastPeriod; ++p) {
        const int32_t at = offset[p - kSampleFirstPeriod] + y % p;
        score += chosen[at] * height - int64_t{k + 1} * share[at];
      }
      if (score < best_score) {
        best_score = score;
        best = y;
      }
    }
    for (int32_t p = kSampleFirstPeriod; p <= kSampleLastPeriod; ++p) {
      ++chosen[offset[p - kSampleFirstPeriod] + best % p];
    }
    rows.push_back(RowRange{best, 1});
  }
  return rows;
}

}  // namespace rulepaint
