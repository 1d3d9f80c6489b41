// Which instruction sets the lane loops are built for. x86-64 builds for its
// baseline and adds AVX2 and AVX-512 forms chosen at run time; other targets
// (arm64, WebAssembly) build their own baseline only, with plain loops the
// compiler vectorises, and have no run-time dispatch.
#pragma once

#include <atomic>
#include <cstdint>

#if defined(__x86_64__) && !defined(__EMSCRIPTEN__)
#define RULEPAINT_X86_64 1
// A function built for AVX2 beside its baseline form: the loops inlined into
// it are compiled for that instruction set.
#define RULEPAINT_AVX2 __attribute__((target("avx2")))
// The same with sixteen lanes and mask registers; gcc would keep to 256-bit
// vectors unless told.
#if defined(__clang__)
#define RULEPAINT_AVX512 __attribute__((target("avx512f,avx512bw,avx512dq,avx512vl")))
#else
#define RULEPAINT_AVX512 \
  __attribute__((target("avx512f,avx512bw,avx512dq,avx512vl,prefer-vector-width=512")))
#endif
#else
#define RULEPAINT_X86_64 0
#endif

namespace rulepaint {

#if RULEPAINT_X86_64
// Whether the processor (and the system, for the wide registers) has them.
bool cpu_has_avx2();
bool cpu_has_ssse3();
// AVX-512 F, BW, DQ and VL: what the 512-bit lane forms use.
bool cpu_has_avx512();
#endif

// The forms of the lane loops, each giving the same values.
enum class LaneForm : uint8_t { baseline, avx2, avx512 };

// Whether this build and processor run `form`.
bool runs_lane_form(LaneForm form);

namespace detail {
inline constexpr uint8_t kFormUnknown = 0xFF;
inline std::atomic<uint8_t> lane_form{kFormUnknown};
LaneForm choose_lane_form();
}  // namespace detail

// The form the lane loops run: the widest the processor has, unless a test
// chose another.
inline LaneForm active_lane_form() {
  const uint8_t form = detail::lane_form.load(std::memory_order_relaxed);
  return form != detail::kFormUnknown ? static_cast<LaneForm>(form) : detail::choose_lane_form();
}

// For tests, which compare the forms: the lane loops run `form` (one that
// runs_lane_form) from now on, in every thread. Not while painting.
void use_lane_form(LaneForm form);

}  // namespace rulepaint

// Colours are packed by storing the low bytes of ints: file order is
// little-endian order.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "pixel packing assumes little-endian");
