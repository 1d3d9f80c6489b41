// Division and remainder without a divide instruction: by a divisor fixed for
// a whole row through a precomputed reciprocal, by a varying divisor through
// double precision. Both give exactly safe_div and safe_rem; the plain loops
// over them vectorise.
#pragma once

#include <bit>
#include <cstdint>

#include "expr/operators.h"

namespace rulepaint {

// Truncating division by a fixed d, d not 0 and not -1 (those keep
// safe_div / safe_rem). With l = ceil(log2 |d|) and magic = ceil(2^(31+l) / |d|),
// magic fits 32 bits and its error e = magic * |d| - 2^(31+l) is below 2^l, so
// e * |n| < 2^(31+l) for every |n| <= 2^31: (|n| * magic) >> (31 + l) is
// exactly |n| / |d|. The sign is put back afterwards, which is truncation.
struct Divider {
  uint32_t magic = 0;
  uint32_t shift = 0;    // 31 + l, at most 62
  int32_t divisor = 1;
  int32_t sign = 0;      // -1 for a negative divisor, else 0
};

inline Divider make_divider(int32_t d) {
  const uint32_t magnitude = d < 0 ? 0u - static_cast<uint32_t>(d) : static_cast<uint32_t>(d);
  const uint32_t l = 32u - static_cast<uint32_t>(std::countl_zero(magnitude - 1u));
  const uint64_t power = uint64_t{1} << (31u + l);
  Divider divider;
  divider.magic = static_cast<uint32_t>((power + magnitude - 1u) / magnitude);
  divider.shift = 31u + l;
  divider.divisor = d;
  divider.sign = d < 0 ? -1 : 0;
  return divider;
}

inline int32_t divide(const Divider& divider, int32_t n) {
  const uint32_t n_sign = static_cast<uint32_t>(n >> 31);
  const uint32_t magnitude = (static_cast<uint32_t>(n) ^ n_sign) - n_sign;  // INT_MIN gives 2^31
  const uint32_t q =
      static_cast<uint32_t>((uint64_t{magnitude} * divider.magic) >> divider.shift);
  const uint32_t q_sign = n_sign ^ static_cast<uint32_t>(divider.sign);
  return static_cast<int32_t>((q ^ q_sign) - q_sign);
}

inline int32_t remainder(const Divider& divider, int32_t n) {
  return wrap_sub(n, wrap_mul(divide(divider, n), divider.divisor));
}

// For a divisor that varies: a quotient of two 32-bit integers is never
// rounded across an integer in double precision (its distance to the next
// integer, at least 1/|b|, exceeds half an ulp), so truncating it is exact.
// 0 and -1 are answered apart, so the conversion never leaves int range.
inline int32_t divide_varying(int32_t a, int32_t b) {
  const bool special = b == 0 || b == -1;
  const double quotient = static_cast<double>(a) / static_cast<double>(special ? 1 : b);
  const int32_t q = static_cast<int32_t>(quotient);
  return special ? (b == 0 ? 0 : wrap_sub(0, a)) : q;
}

inline int32_t remainder_varying(int32_t a, int32_t b) {
  const bool special = b == 0 || b == -1;
  return special ? 0 : wrap_sub(a, wrap_mul(divide_varying(a, b), b));
}

}  // namespace rulepaint
