// Division and remainder without a divide instruction: by a divisor fixed for
// a whole row through a precomputed reciprocal, by a varying divisor through
// double precision. Both give exactly safe_div and safe_rem; the plain loops
// over them vectorise.
#pragma once

#include <bit>
#include <cstdint>

#include "expr/lane_target.h"
#include "expr/operators.h"

namespace rulepaint {

// Truncating division by a fixed d, d not 0 and not -1 (those keep
// safe_div / safe_rem). With l = ceil(log2 |d|) and magic = ceil(2^(31+l) / |d|),
// magic fits 32 bits and its error e = magic * |d| - 2^(31+l) is below 2^l, so
// e * |n| < 2^(31+l) for every |n| <= 2^31: (|n| * magic) >> (31 + l) is
// exactly |n| / |d|. That shift is taken as the high 32 bits of the product,
// then l - 1 more, which lanes can do; |d| = 1 (l = 0) adds |n| instead. The
// sign is put back afterwards, which is truncation.
// No member initialisers: painters hold hundreds of them, filled only when used.
struct Divider {
  uint32_t magic;
  uint32_t post_shift;  // l - 1; 0 for |d| = 1
  uint32_t unit;        // all ones for |d| = 1, else 0
  int32_t divisor;
  int32_t sign;         // -1 for a negative divisor, else 0
  uint32_t power;       // k when |d| = 2^k with k >= 1: lanes shift instead
};

inline Divider make_divider(int32_t d) {
  const uint32_t magnitude = d < 0 ? 0u - static_cast<uint32_t>(d) : static_cast<uint32_t>(d);
  const uint32_t l = 32u - static_cast<uint32_t>(std::countl_zero(magnitude - 1u));
  Divider divider{};
  if (l == 0) {
    divider.unit = ~0u;
  } else {
    const uint64_t power = uint64_t{1} << (31u + l);
    divider.magic = static_cast<uint32_t>((power + magnitude - 1u) / magnitude);
    divider.post_shift = l - 1u;
  }
  divider.divisor = d;
  divider.sign = d < 0 ? -1 : 0;
  if (l >= 1 && (magnitude & (magnitude - 1u)) == 0) divider.power = l;
  return divider;
}

inline int32_t divide(const Divider& divider, int32_t n) {
  const uint32_t n_sign = static_cast<uint32_t>(n >> 31);
  const uint32_t magnitude = (static_cast<uint32_t>(n) ^ n_sign) - n_sign;  // INT_MIN gives 2^31
  const uint32_t high = static_cast<uint32_t>((uint64_t{magnitude} * divider.magic) >> 32);
  const uint32_t q = (high + (magnitude & divider.unit)) >> divider.post_shift;
  const uint32_t q_sign = n_sign ^ static_cast<uint32_t>(divider.sign);
  return static_cast<int32_t>((q ^ q_sign) - q_sign);
}

inline int32_t remainder(const Divider& divider, int32_t n) {
  return wrap_sub(n, wrap_mul(divide(divider, n), divider.divisor));
}

// divide (or remainder, when `remainder_wanted`) of in[0, n) into out[0, n),
// which may be the same array. Written with vector instructions: compilers
// widen the 32 x 32 -> 64 multiply through shuffles that cost more than the
// division saves. On x86-64 the AVX2 form is chosen at run time where the
// processor has it; other targets run the plain form.
void divide_lanes(const Divider& divider, const int32_t* in, int32_t* out, int n,
                  bool remainder_wanted);
// The plain loops every target can build, for tests on machines that pick another.
void divide_lanes_plain(const Divider& divider, const int32_t* in, int32_t* out, int n,
                        bool remainder_wanted);
#if RULEPAINT_X86_64
// The x86-64 baseline form, for tests on machines that would pick AVX2.
void divide_lanes_sse2(const Divider& divider, const int32_t* in, int32_t* out, int n,
                       bool remainder_wanted);
#endif

// A comparison of a lane with one value, giving 1 or 0 as the operators do.
enum class LaneCompare : uint8_t { less, less_equal, greater, greater_equal, equal };

template <LaneCompare kCompare>
constexpr int32_t compare_lane(int32_t a, int32_t value) {
  switch (kCompare) {
    case LaneCompare::less: return a < value;
    case LaneCompare::less_equal: return a <= value;
    case LaneCompare::greater: return a > value;
    case LaneCompare::greater_equal: return a >= value;
    case LaneCompare::equal: return a == value;
  }
  return 0;
}

// What a comparison's result may be combined with: nothing, or another
// lane's value by & or | as the operators do (1 or 0).
enum class LaneCombine : uint8_t { none, logical_and, logical_or };

template <LaneCombine kCombine>
constexpr int32_t combine_lane(int32_t other, int32_t compared) {
  switch (kCombine) {
    case LaneCombine::none: return compared;
    case LaneCombine::logical_and: return static_cast<int32_t>((other != 0) & (compared != 0));
    case LaneCombine::logical_or: return static_cast<int32_t>((other != 0) | (compared != 0));
  }
  return 0;
}

// divide_lanes followed by `compare` of each result with `value`, and that
// combined with other[j] (unread for LaneCombine::none), in one pass over the
// lanes where the steps would take two or three (a remainder compared with a
// constant, and that joined to the condition so far, is most of a heavy
// condition). in and out may be the same array; other and out may not.
void divide_lanes_compare(const Divider& divider, const int32_t* in, int32_t* out, int n,
                          bool remainder_wanted, LaneCompare compare, int32_t value,
                          LaneCombine combine = LaneCombine::none, const int32_t* other = nullptr);

// For a divisor that varies: a quotient of two 32-bit integers is never
// rounded across an integer in double precision (its distance to the next
// integer, at least 1/|b|, exceeds half an ulp), so truncating it is exact.
// 0 and -1 are answered apart, so the conversion never leaves int range.
inline int32_t divide_varying(int32_t a, int32_t b) {
  // Masks, not branches or selects: the conversion must run unconditionally
  // for a loop over it to vectorise (it may trap, so it is never if-converted).
  const int32_t zero = -static_cast<int32_t>(b == 0);
  const int32_t minus_one = -static_cast<int32_t>(b == -1);
  const int32_t safe_b = (b & ~(zero | minus_one)) | ((zero | minus_one) & 1);
  const int32_t q = static_cast<int32_t>(static_cast<double>(a) / static_cast<double>(safe_b));
  return (q & ~(zero | minus_one)) | (wrap_sub(0, a) & minus_one);
}

inline int32_t remainder_varying(int32_t a, int32_t b) {
  const int32_t special = -static_cast<int32_t>((b == 0) | (b == -1));
  return wrap_sub(a, wrap_mul(divide_varying(a, b), b)) & ~special;
}

}  // namespace rulepaint
