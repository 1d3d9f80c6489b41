/*
 * Divides a run of int32 lanes by one divisor prepared beforehand in a Divider, giving quotients
 * or remainders, and on request compares each result with a value and joins the 1 or 0 to a second
 * array. The entry points turn run-time choices into template arguments before the loop starts; on
 * x86-64 active_lane_form then picks AVX-512, AVX2 or SSE2, while other targets take the plain
 * loop. The vector forms shift for power-of-two divisors and multiply by a magic number for the
 * rest. Their results must agree lane for lane with the scalar divide and remainder, which finish
 * the SSE2 and AVX2 tails.
 */
#include "expr/divider.h"

#include "expr/lane_target.h"

#if RULEPAINT_X86_64
#include <immintrin.h>
#endif

namespace rulepaint {
namespace {

// The portable form: one loop per case, which the compiler vectorises where
// the target widens 32 x 32 -> 64 multiplies cheaply (NEON, WebAssembly SIMD).
template <bool kRemainder>
void lanes_plain(const Divider& divider, const int32_t* in, int32_t* out, int n) {
  // Zero power means the general route, so k is at least 1 here and the shift by 32 - k below
  // stays under 32, as C++ requires.
  if (divider.power != 0) {
    // |d| = 2^k: negative dividends are biased by 2^k - 1 so the shift truncates.
    const uint32_t k = divider.power;
    const int32_t divisor_sign = divider.sign;
    for (int j = 0; j < n; ++j) {
      const int32_t a = in[j];
      // With a = -7 and k = 2 the sign fill shifts down to a bias of 3, and (-7 + 3) >> 2 is -1,
      // where -7 >> 2 alone would floor to -2. A dividend of zero or more gets bias 0.
      const int32_t bias = static_cast<int32_t>(static_cast<uint32_t>(a >> 31) >> (32 - k));
      const int32_t q = wrap_add(a, bias) >> k;
      // q is still the quotient by |d|, so the remainder needs no divisor sign: -7 - (-1 << 2) =
      // -3 for 4 and -4 alike. For the quotient, xor and subtract negate q when the sign is -1 and
      // leave it alone when it is 0. The left shift goes through uint32_t because q may be
      // negative.
      out[j] = kRemainder ? wrap_sub(a, static_cast<int32_t>(static_cast<uint32_t>(q) << k))
                          : wrap_sub(q ^ divisor_sign, divisor_sign);
    }
    return;
  }
  for (int j = 0; j < n; ++j) out[j] = kRemainder ? remainder(divider, in[j]) : divide(divider, in[j]);
}

#if RULEPAINT_X86_64

// Low 32 bits of each lane's product; SSE2 multiplies only the even lanes.
inline __m128i multiply_low(__m128i a, __m128i b) {
  // An unsigned multiply serves signed lanes too, as the low 32 bits of a product are the same
  // either way: -2 times 5 ends in 0xFFFFFFF6, which is -10.
  const __m128i even = _mm_mul_epu32(a, b);
  // Shifting each 64-bit pair down puts the odd lanes where _mm_mul_epu32 reads its operands.
  const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
  // The mask drops the high halves of the even products; the left shift pushes those of the odd
  // ones out and moves their low halves back into the odd lanes.
  return _mm_or_si128(_mm_and_si128(even, _mm_set1_epi64x(0xFFFFFFFF)),
                      _mm_slli_epi64(odd, 32));
}

// Four lanes at a time with SSE2 alone. The dividends of a block are loaded before its results are
// stored, so out may be the same array as in, but not one that overlaps it at an offset.
template <bool kRemainder>
void lanes_sse2(const Divider& divider, const int32_t* in, int32_t* out, int n) {
  const __m128i magic = _mm_set1_epi32(static_cast<int32_t>(divider.magic));
  const __m128i unit = _mm_set1_epi32(static_cast<int32_t>(divider.unit));
  // These shifts take their count from the low 64 bits of a vector register and apply it to every
  // lane, which suits a count known only at run time.
  const __m128i post_shift = _mm_cvtsi32_si128(static_cast<int32_t>(divider.post_shift));
  const __m128i divisor_sign = _mm_set1_epi32(divider.sign);
  const __m128i divisor = _mm_set1_epi32(divider.divisor);
  const __m128i high_halves = _mm_set1_epi64x(static_cast<int64_t>(0xFFFFFFFF00000000u));
  int j = 0;
  if (divider.power != 0) {
    // |d| = 2^k: negative dividends are biased by 2^k - 1 so the shift truncates.
    const __m128i k = _mm_cvtsi32_si128(static_cast<int32_t>(divider.power));
    const __m128i k_complement = _mm_cvtsi32_si128(static_cast<int32_t>(32 - divider.power));
    for (; j + 4 <= n; j += 4) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + j));
      const __m128i bias = _mm_srl_epi32(_mm_srai_epi32(a, 31), k_complement);
      const __m128i q = _mm_sra_epi32(_mm_add_epi32(a, bias), k);
      const __m128i result =
          kRemainder ? _mm_sub_epi32(a, _mm_sll_epi32(q, k))
                     : _mm_sub_epi32(_mm_xor_si128(q, divisor_sign), divisor_sign);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), result);
    }
  }
  // After the power-of-two loop fewer than four lanes are left, so this loop does not run for such
  // a divisor and the scalar tail takes over from the same j.
  for (; j + 4 <= n; j += 4) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + j));
    const __m128i sign = _mm_srai_epi32(a, 31);
    // The absolute value by xor and subtract, as SSE2 has no instruction for it. INT_MIN keeps its
    // bits, 0x80000000, which the unsigned multiply below reads correctly as 2^31.
    const __m128i magnitude = _mm_sub_epi32(_mm_xor_si128(a, sign), sign);
    // High halves of magnitude * magic: even lanes shifted down, odd lanes masked.
    const __m128i even = _mm_srli_epi64(_mm_mul_epu32(magnitude, magic), 32);
    // An odd lane's product already has its high half in the odd position, so masking off the low
    // half is enough.
    const __m128i odd =
        _mm_and_si128(_mm_mul_epu32(_mm_srli_epi64(magnitude, 32), magic), high_halves);
    // unit works as a mask: with all its bits set the magnitude is added once more, as if the
    // multiplier were magic + 2^32, which does not fit a 32-bit lane. Were magic 0x80000000, a
    // magnitude of 7 would give 3 without unit and 3 + 7 = 10 with it.
    const __m128i high = _mm_add_epi32(_mm_or_si128(even, odd), _mm_and_si128(magnitude, unit));
    // All ones where exactly one of dividend and divisor is negative, which are the lanes whose
    // quotient has to be negated.
    const __m128i q_sign = _mm_xor_si128(sign, divisor_sign);
    // A logical shift, since high is an unsigned value whose top bit may be set.
    __m128i q = _mm_srl_epi32(high, post_shift);
    q = _mm_sub_epi32(_mm_xor_si128(q, q_sign), q_sign);
    // The signed divisor undoes the sign given to q, so the remainder follows the dividend: 7 by
    // -3 has q = -2 and leaves 7 - 6 = 1, while -7 by 3 has q = -2 and leaves -7 + 6 = -1.
    if constexpr (kRemainder) q = _mm_sub_epi32(a, multiply_low(q, divisor));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), q);
  }
  for (; j < n; ++j) out[j] = kRemainder ? remainder(divider, in[j]) : divide(divider, in[j]);
}

// One vector of the division by a fixed divisor.
template <bool kRemainder>
RULEPAINT_AVX2 inline __m256i divide_avx2(const Divider& divider, __m256i a) {
  const __m256i divisor_sign = _mm256_set1_epi32(divider.sign);
  // Same two routes as lanes_sse2, but the test sits in the per-vector helper so that lanes_avx2
  // and compare_lanes_avx2 can share it.
  if (divider.power != 0) {
    const __m128i k = _mm_cvtsi32_si128(static_cast<int32_t>(divider.power));
    const __m128i k_complement = _mm_cvtsi32_si128(static_cast<int32_t>(32 - divider.power));
    const __m256i bias = _mm256_srl_epi32(_mm256_srai_epi32(a, 31), k_complement);
    const __m256i q = _mm256_sra_epi32(_mm256_add_epi32(a, bias), k);
    return kRemainder ? _mm256_sub_epi32(a, _mm256_sll_epi32(q, k))
                      : _mm256_sub_epi32(_mm256_xor_si256(q, divisor_sign), divisor_sign);
  }
  const __m256i magic = _mm256_set1_epi32(static_cast<int32_t>(divider.magic));
  const __m256i sign = _mm256_srai_epi32(a, 31);
  const __m256i magnitude = _mm256_abs_epi32(a);
  const __m256i even = _mm256_srli_epi64(_mm256_mul_epu32(magnitude, magic), 32);
  const __m256i odd = _mm256_mul_epu32(_mm256_srli_epi64(magnitude, 32), magic);
  // 0xAA picks lanes 1, 3, 5 and 7 from odd and the others from even. The low halves of the odd
  // products are left behind by the blend, so they need no mask as in the SSE2 form.
  const __m256i high = _mm256_add_epi32(
      _mm256_blend_epi32(even, odd, 0xAA),
      _mm256_and_si256(magnitude, _mm256_set1_epi32(static_cast<int32_t>(divider.unit))));
  const __m256i q_sign = _mm256_xor_si256(sign, divisor_sign);
  __m256i q = _mm256_srl_epi32(high, _mm_cvtsi32_si128(static_cast<int32_t>(divider.post_shift)));
  q = _mm256_sub_epi32(_mm256_xor_si256(q, q_sign), q_sign);
  if constexpr (kRemainder) {
    q = _mm256_sub_epi32(a, _mm256_mullo_epi32(q, _mm256_set1_epi32(divider.divisor)));
  }
  return q;
}

template <bool kRemainder>
RULEPAINT_AVX2 void lanes_avx2(const Divider& shared, const int32_t* in, int32_t* out, int n) {
  // A copy, which no store to out can alias: its fields stay in registers.
  const Divider divider = shared;
  int j = 0;
  for (; j + 8 <= n; j += 8) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + j));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + j), divide_avx2<kRemainder>(divider, a));
  }
  // At most seven lanes are left, none of which may be loaded as a whole vector without reading
  // past in + n.
  for (; j < n; ++j) out[j] = kRemainder ? remainder(divider, in[j]) : divide(divider, in[j]);
}

// AVX2 compares signed lanes only for greater and equal, so less swaps the operands and the two
// inclusive cases negate the opposite test. Ending with 1 rather than an all-ones mask gives the
// same values as the scalar tail.
template <LaneCompare kCompare>
RULEPAINT_AVX2 inline __m256i compare_avx2(__m256i a, __m256i value) {
  const __m256i one = _mm256_set1_epi32(1);
  switch (kCompare) {
    case LaneCompare::less: return _mm256_and_si256(_mm256_cmpgt_epi32(value, a), one);
    // For a = 5 and value = 5 the test a > value gives 0, and ~0 & 1 is 1, so equal lanes count as
    // less_equal.
    case LaneCompare::less_equal: return _mm256_andnot_si256(_mm256_cmpgt_epi32(a, value), one);
    case LaneCompare::greater: return _mm256_and_si256(_mm256_cmpgt_epi32(a, value), one);
    case LaneCompare::greater_equal:
      return _mm256_andnot_si256(_mm256_cmpgt_epi32(value, a), one);
    case LaneCompare::equal: return _mm256_and_si256(_mm256_cmpeq_epi32(a, value), one);
  }
  return one;
}

// Other's lanes from lane j; no pointer arithmetic where there is no other
// (it is null then, and an offset from null is undefined).
template <LaneCombine kCombine>
inline const int32_t* lanes_at(const int32_t* other, int j) {
  return kCombine == LaneCombine::none ? other : other + j;
}

// A comparison's 1 or 0 joined to other's lanes.
template <LaneCombine kCombine>
RULEPAINT_AVX2 inline __m256i combine_avx2(const int32_t* other, __m256i compared) {
  if constexpr (kCombine == LaneCombine::none) {
    return compared;
  } else {
    const __m256i o = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(other));
    // Other may hold any nonzero number as true, so it is brought to 1 or 0 before the bitwise
    // join: 6 & 1 would be 0 although both sides are true.
    const __m256i set = _mm256_andnot_si256(_mm256_cmpeq_epi32(o, _mm256_setzero_si256()),
                                            _mm256_set1_epi32(1));
    return kCombine == LaneCombine::logical_and ? _mm256_and_si256(set, compared)
                                                : _mm256_or_si256(set, compared);
  }
}

// Division, comparison and join in one pass, the quotient staying in a register and never reaching
// out.
template <bool kRemainder, LaneCompare kCompare, LaneCombine kCombine>
RULEPAINT_AVX2 void compare_lanes_avx2(const Divider& shared, const int32_t* in, int32_t* out,
                                       int n, int32_t value, const int32_t* other) {
  // A copy, which no store to out can alias: its fields stay in registers.
  const Divider divider = shared;
  const __m256i against = _mm256_set1_epi32(value);
  int j = 0;
  for (; j + 8 <= n; j += 8) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + j));
    const __m256i compared = compare_avx2<kCompare>(divide_avx2<kRemainder>(divider, a), against);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + j),
                        combine_avx2<kCombine>(lanes_at<kCombine>(other, j), compared));
  }
  for (; j < n; ++j) {
    const int32_t q = kRemainder ? remainder(divider, in[j]) : divide(divider, in[j]);
    // The 0 stands in where there is no other array, so a null pointer is not read.
    out[j] = combine_lane<kCombine>(kCombine == LaneCombine::none ? 0 : other[j],
                                    compare_lane<kCompare>(q, value));
  }
}

// gcc 12's 512-bit shifts start from an "undefined" vector that it then
// takes for an uninitialised one.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// Sixteen lanes of lanes_avx2's steps.
template <bool kRemainder>
RULEPAINT_AVX512 inline __m512i divide_avx512(const Divider& divider, __m512i a) {
  if (divider.power != 0) {
    const __m128i k = _mm_cvtsi32_si128(static_cast<int32_t>(divider.power));
    const __m128i k_complement = _mm_cvtsi32_si128(static_cast<int32_t>(32 - divider.power));
    const __m512i divisor_sign = _mm512_set1_epi32(divider.sign);
    const __m512i bias = _mm512_srl_epi32(_mm512_srai_epi32(a, 31), k_complement);
    const __m512i q = _mm512_sra_epi32(_mm512_add_epi32(a, bias), k);
    return kRemainder ? _mm512_sub_epi32(a, _mm512_sll_epi32(q, k))
                      : _mm512_sub_epi32(_mm512_xor_si512(q, divisor_sign), divisor_sign);
  }
  const __m512i magic = _mm512_set1_epi32(static_cast<int32_t>(divider.magic));
  const __m512i sign = _mm512_srai_epi32(a, 31);
  const __m512i magnitude = _mm512_abs_epi32(a);  // INT_MIN stays 2^31 read unsigned
  const __m512i even = _mm512_srli_epi64(_mm512_mul_epu32(magnitude, magic), 32);
  const __m512i odd = _mm512_mul_epu32(_mm512_srli_epi64(magnitude, 32), magic);
  // Mask bits 1, 3, 5 and so on are set in 0xAAAA and take the odd products; clear bits take the
  // even ones.
  const __m512i high =
      _mm512_add_epi32(_mm512_mask_blend_epi32(0xAAAA, even, odd),
                       _mm512_and_si512(magnitude, _mm512_set1_epi32(static_cast<int32_t>(divider.unit))));
  const __m512i q_sign = _mm512_xor_si512(sign, _mm512_set1_epi32(divider.sign));
  __m512i q = _mm512_srl_epi32(high, _mm_cvtsi32_si128(static_cast<int32_t>(divider.post_shift)));
  q = _mm512_sub_epi32(_mm512_xor_si512(q, q_sign), q_sign);
  if constexpr (kRemainder) q = _mm512_sub_epi32(a, _mm512_mullo_epi32(q, _mm512_set1_epi32(divider.divisor)));
  return q;
}

// The last few lanes through a mask rather than one at a time.
template <bool kRemainder>
RULEPAINT_AVX512 void lanes_avx512(const Divider& shared, const int32_t* in, int32_t* out, int n) {
  // A copy, which no store to out can alias: its fields stay in registers.
  const Divider divider = shared;
  int j = 0;
  for (; j + 16 <= n; j += 16) {
    _mm512_storeu_si512(out + j, divide_avx512<kRemainder>(divider, _mm512_loadu_si512(in + j)));
  }
  if (j < n) {
    // One bit for each lane left: with n - j = 3 it is (1 << 3) - 1 = 7, the lowest three. Between
    // 1 and 15 lanes remain here, so the shift stays in range.
    const __mmask16 rest = static_cast<__mmask16>((1u << (n - j)) - 1u);
    // Masked-off lanes are neither read from in nor written to out, so nothing beyond n is
    // touched. They enter the division as zeros and their results are dropped.
    _mm512_mask_storeu_epi32(out + j, rest,
                             divide_avx512<kRemainder>(divider, _mm512_maskz_loadu_epi32(rest, in + j)));
  }
}

template <LaneCompare kCompare>
RULEPAINT_AVX512 inline __m512i compare_avx512(__m512i a, __m512i value) {
  // The predicate is an immediate operand, so it has to be a compile-time constant. For integers
  // "not less or equal" is greater and "not less than" is greater or equal.
  constexpr int kPredicate = kCompare == LaneCompare::less            ? _MM_CMPINT_LT
                             : kCompare == LaneCompare::less_equal    ? _MM_CMPINT_LE
                             : kCompare == LaneCompare::greater       ? _MM_CMPINT_NLE
                             : kCompare == LaneCompare::greater_equal ? _MM_CMPINT_NLT
                                                                      : _MM_CMPINT_EQ;
  // The comparison yields one bit per lane; the zeroing move widens it to the 1 or 0 that the
  // other forms write.
  return _mm512_maskz_mov_epi32(_mm512_cmp_epi32_mask(a, value, kPredicate), _mm512_set1_epi32(1));
}

// Other's lanes, where they are combined.
template <LaneCombine kCombine>
RULEPAINT_AVX512 inline __m512i other_avx512(const int32_t* other, __mmask16 lanes) {
  if constexpr (kCombine == LaneCombine::none) {
    // Only fills the argument: combine_avx512 ignores it for none, and other, which may be null,
    // is not dereferenced.
    return _mm512_setzero_si512();
  } else {
    return _mm512_maskz_loadu_epi32(lanes, other);
  }
}

template <LaneCombine kCombine>
RULEPAINT_AVX512 inline __m512i combine_avx512(__m512i other, __m512i compared) {
  if constexpr (kCombine == LaneCombine::none) {
    return compared;
  } else {
    // Testing a lane against itself sets its bit when it is nonzero, so any true value counts as 1
    // in the join.
    const __m512i set = _mm512_maskz_mov_epi32(_mm512_test_epi32_mask(other, other),
                                               _mm512_set1_epi32(1));
    return kCombine == LaneCombine::logical_and ? _mm512_and_si512(set, compared)
                                                : _mm512_or_si512(set, compared);
  }
}

template <bool kRemainder, LaneCompare kCompare, LaneCombine kCombine>
RULEPAINT_AVX512 void compare_lanes_avx512(const Divider& shared, const int32_t* in,
                                           int32_t* out, int n, int32_t value,
                                           const int32_t* other) {
  // A copy, which no store to out can alias: its fields stay in registers.
  const Divider divider = shared;
  const __m512i against = _mm512_set1_epi32(value);
  int j = 0;
  for (; j + 16 <= n; j += 16) {
    const __m512i q = divide_avx512<kRemainder>(divider, _mm512_loadu_si512(in + j));
    // All sixteen lanes of other are wanted in a full block, hence the full mask.
    _mm512_storeu_si512(out + j, combine_avx512<kCombine>(other_avx512<kCombine>(lanes_at<kCombine>(other, j), 0xFFFF),
                                                          compare_avx512<kCompare>(q, against)));
  }
  if (j < n) {
    const __mmask16 rest = static_cast<__mmask16>((1u << (n - j)) - 1u);
    const __m512i q = divide_avx512<kRemainder>(divider, _mm512_maskz_loadu_epi32(rest, in + j));
    // The same mask guards the loads of in and other and this store, so all three arrays may end
    // exactly at n.
    _mm512_mask_storeu_epi32(out + j, rest,
                             combine_avx512<kCombine>(other_avx512<kCombine>(lanes_at<kCombine>(other, j), rest),
                                                      compare_avx512<kCompare>(q, against)));
  }
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#endif  // RULEPAINT_X86_64

}  // namespace

// Chooses the template instance here, once per call, so the loop itself holds no test of
// remainder_wanted.
void divide_lanes_plain(const Divider& divider, const int32_t* in, int32_t* out, int n,
                        bool remainder_wanted) {
  if (remainder_wanted) {
    lanes_plain<true>(divider, in, out, n);
  } else {
    lanes_plain<false>(divider, in, out, n);
  }
}

#if RULEPAINT_X86_64
// SSE2 belongs to every x86-64 processor, so this form may be called without asking
// active_lane_form.
void divide_lanes_sse2(const Divider& divider, const int32_t* in, int32_t* out, int n,
                       bool remainder_wanted) {
  if (remainder_wanted) {
    lanes_sse2<true>(divider, in, out, n);
  } else {
    lanes_sse2<false>(divider, in, out, n);
  }
}

// active_lane_form must name a form that the processor can run, as nothing here checks again
// before using its instructions. The baseline breaks out of the switch to the SSE2 form.
void divide_lanes(const Divider& divider, const int32_t* in, int32_t* out, int n,
                  bool remainder_wanted) {
  switch (active_lane_form()) {
    case LaneForm::avx512:
      if (remainder_wanted) {
        lanes_avx512<true>(divider, in, out, n);
      } else {
        lanes_avx512<false>(divider, in, out, n);
      }
      return;
    case LaneForm::avx2:
      if (remainder_wanted) {
        lanes_avx2<true>(divider, in, out, n);
      } else {
        lanes_avx2<false>(divider, in, out, n);
      }
      return;
    case LaneForm::baseline: break;
  }
  divide_lanes_sse2(divider, in, out, n, remainder_wanted);
}
#else
void divide_lanes(const Divider& divider, const int32_t* in, int32_t* out, int n,
                  bool remainder_wanted) {
  divide_lanes_plain(divider, in, out, n, remainder_wanted);
}
#endif

namespace {

// More passes, where no fused form is built.
template <LaneCompare kCompare, LaneCombine kCombine>
void compare_in_place(int32_t* out, int n, int32_t value, const int32_t* other) {
  // out holds the quotients or remainders on entry and the joined 1 or 0 afterwards; each lane is
  // read before it is overwritten.
  for (int j = 0; j < n; ++j) {
    out[j] = combine_lane<kCombine>(kCombine == LaneCombine::none ? 0 : other[j],
                                    compare_lane<kCompare>(out[j], value));
  }
}

// Uses a fused loop where AVX-512 or AVX2 is active and two passes otherwise, with the same result
// in out.
template <LaneCompare kCompare, LaneCombine kCombine>
void divide_then_compare(const Divider& divider, const int32_t* in, int32_t* out, int n,
                         bool remainder_wanted, int32_t value, const int32_t* other) {
#if RULEPAINT_X86_64
  switch (active_lane_form()) {
    case LaneForm::avx512:
      if (remainder_wanted) {
        compare_lanes_avx512<true, kCompare, kCombine>(divider, in, out, n, value, other);
      } else {
        compare_lanes_avx512<false, kCompare, kCombine>(divider, in, out, n, value, other);
      }
      return;
    case LaneForm::avx2:
      if (remainder_wanted) {
        compare_lanes_avx2<true, kCompare, kCombine>(divider, in, out, n, value, other);
      } else {
        compare_lanes_avx2<false, kCompare, kCombine>(divider, in, out, n, value, other);
      }
      return;
    case LaneForm::baseline: break;
  }
#endif
  // The first pass fills out before other is read, so other must not share memory with out, even
  // though the fused loops read each block of other before storing over it.
  divide_lanes(divider, in, out, n, remainder_wanted);
  compare_in_place<kCompare, kCombine>(out, n, value, other);
}

// Fixes the join as a template argument, the second of the three choices to be settled;
// remainder_wanted follows in divide_then_compare.
template <LaneCompare kCompare>
void divide_compare_combine(const Divider& divider, const int32_t* in, int32_t* out, int n,
                            bool remainder_wanted, int32_t value, LaneCombine combine,
                            const int32_t* other) {
  switch (combine) {
    case LaneCombine::none:
      return divide_then_compare<kCompare, LaneCombine::none>(divider, in, out, n,
                                                              remainder_wanted, value, other);
    case LaneCombine::logical_and:
      return divide_then_compare<kCompare, LaneCombine::logical_and>(
          divider, in, out, n, remainder_wanted, value, other);
    case LaneCombine::logical_or:
      return divide_then_compare<kCompare, LaneCombine::logical_or>(
          divider, in, out, n, remainder_wanted, value, other);
  }
}

}  // namespace

// Writes 1 or 0 per lane, never the quotient itself. other needs n readable lanes unless combine
// is none, when it may be null.
void divide_lanes_compare(const Divider& divider, const int32_t* in, int32_t* out, int n,
                          bool remainder_wanted, LaneCompare compare, int32_t value,
                          LaneCombine combine, const int32_t* other) {
  // Holds the shared arguments so that each case names just its instance. Five comparisons, three
  // joins and two results make 30 combinations, and one is chosen before any lane is touched.
  const auto with = [&](auto run) { run(divider, in, out, n, remainder_wanted, value, combine, other); };
  switch (compare) {
    case LaneCompare::less: return with(divide_compare_combine<LaneCompare::less>);
    case LaneCompare::less_equal: return with(divide_compare_combine<LaneCompare::less_equal>);
    case LaneCompare::greater: return with(divide_compare_combine<LaneCompare::greater>);
    case LaneCompare::greater_equal:
      return with(divide_compare_combine<LaneCompare::greater_equal>);
    case LaneCompare::equal: return with(divide_compare_combine<LaneCompare::equal>);
  }
}

}  // namespace rulepaint
