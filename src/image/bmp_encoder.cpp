#include "image/bmp_encoder.h"

#include <cstring>

#include "expr/lane_target.h"

#if RULEPAINT_X86_64
#include <immintrin.h>
#endif

namespace rulepaint {
namespace {

// Writes the three bytes of colour[j] for j in [begin, end) to out, three
// bytes a pixel; nothing at or past out + 3 * (end - begin) is touched.
void pack_scalar(const int32_t* colour, int begin, int end, uint8_t* out) {
  // Four-byte stores, each overwritten in its spare byte by the next pixel;
  // the last pixel stores three.
  int j = begin;
  for (; j < end - 1; ++j, out += 3) std::memcpy(out, &colour[j], 4);
  if (j < end) std::memcpy(out, &colour[j], 3);
}

#if RULEPAINT_X86_64
// Four pixels a step with one byte shuffle; a 16-byte store covers the next
// pixel and a byte of the one after, both written later.
__attribute__((target("ssse3"))) void pack_ssse3(const int32_t* colour, int begin, int end,
                                                 uint8_t* out) {
  const __m128i take_three = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  int j = begin;
  for (; j + 6 <= end; j += 4, out += 12) {
    const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(colour + j));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(four, take_three));
  }
  pack_scalar(colour, j, end, out);
}

void pack_pixels(const int32_t* colour, int begin, int end, uint8_t* out) {
  static const bool ssse3 = cpu_has_ssse3();
  if (ssse3) {
    pack_ssse3(colour, begin, end, out);
  } else {
    pack_scalar(colour, begin, end, out);
  }
}
#else
void pack_pixels(const int32_t* colour, int begin, int end, uint8_t* out) {
  pack_scalar(colour, begin, end, out);
}
#endif

}  // namespace

void encode_pixels(const int32_t* colours, int n, uint8_t* out) { pack_pixels(colours, 0, n, out); }

void encode_column(const int32_t* colours, int n, uint8_t* out, size_t stride) {
  for (int j = 0; j < n; ++j, out += stride) std::memcpy(out, &colours[j], 3);
}

void encode_header(const uint8_t (&header)[kHeaderBytes], OutputBuffer& output) {
  std::memcpy(output.bytes + output.fill, header, kHeaderBytes);
  output.fill += kHeaderBytes;
}

}  // namespace rulepaint
