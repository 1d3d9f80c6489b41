// Which rows a sample of a picture paints when every row would cost too much.
#pragma once

#include <cstdint>
#include <vector>

#include "image/range_painters.h"

namespace rulepaint {

// Rules often depend on y through a period (y%2, y%8<4): the periods a
// sample is balanced over.
inline constexpr int32_t kSampleFirstPeriod = 2;
inline constexpr int32_t kSampleLastPeriod = 64;

// With `count` rows a sample's count of the rows of one class of y modulo a
// period from 2 to 64 (y%p<q, y%p=r) is within this many rows of `count`
// times the class's share of the picture's rows: a count scaled from the
// sample is within kSampleErrorRows / count of the picture of the exact one.
inline constexpr int32_t kSampleErrorRows = 24;

// `count` of the `height` rows (all of them when count >= height), one in
// each of `count` bands of equal height, in order. Within its band each row
// is the one whose residues modulo every period from 2 to 64 the rows chosen
// so far hold least of their share: a deterministic low-discrepancy choice,
// so that no period aliases with the sample as every k-th row does.
std::vector<RowRange> sample_rows(int32_t height, int32_t count);

}  // namespace rulepaint
