#include "expr/lane_target.h"

#if RULEPAINT_X86_64
#if __has_include(<sys/platform/x86.h>)
// The C library has already asked the processor and the system at load time:
// reading its answers costs no cpuid, each of which traps to a hypervisor
// (four of them were a visible part of a small picture's run).
#if defined(__clang__)
// The header spells C's boolean type, which clang's C++ does not take.
#define _Bool bool
#include <sys/platform/x86.h>
#undef _Bool
#else
#include <sys/platform/x86.h>
#endif
#define RULEPAINT_LIBC_CPU_FEATURES 1
#else
#include <cpuid.h>
#define RULEPAINT_LIBC_CPU_FEATURES 0
#endif

namespace rulepaint {
namespace {

struct Features {
  bool avx2 = false;
  bool ssse3 = false;
  bool avx512 = false;
};

Features ask() {
  Features features;
#if RULEPAINT_LIBC_CPU_FEATURES
  // "Active": the processor has it and the system saves its registers.
  features.ssse3 = CPU_FEATURE_ACTIVE(SSSE3);
  features.avx2 = CPU_FEATURE_ACTIVE(AVX2);
  features.avx512 = CPU_FEATURE_ACTIVE(AVX512F) && CPU_FEATURE_ACTIVE(AVX512BW) &&
                    CPU_FEATURE_ACTIVE(AVX512DQ) && CPU_FEATURE_ACTIVE(AVX512VL);
#else
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(1, &a, &b, &c, &d) == 0) return features;
  features.ssse3 = (c & bit_SSSE3) != 0;
  // AVX2 needs the system to save the wide registers (OSXSAVE, XCR0 bits 1-2).
  const bool os_saves = (c & bit_OSXSAVE) != 0 && (c & bit_AVX) != 0;
  if (!os_saves) return features;
  unsigned xcr0_low = 0, xcr0_high = 0;
  __asm__("xgetbv" : "=a"(xcr0_low), "=d"(xcr0_high) : "c"(0));
  if ((xcr0_low & 6) != 6) return features;
  if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) return features;
  features.avx2 = (b & bit_AVX2) != 0;
  // AVX-512 needs the opmask and upper register state saved too (XCR0 bits 5-7).
  constexpr unsigned kAvx512Bits = bit_AVX512F | bit_AVX512BW | bit_AVX512DQ | bit_AVX512VL;
  features.avx512 = (xcr0_low & 0xe0) == 0xe0 && (b & kAvx512Bits) == kAvx512Bits;
#endif
  return features;
}

const Features& features() {
  static const Features known = ask();
  return known;
}

}  // namespace

bool cpu_has_avx2() { return features().avx2; }
bool cpu_has_ssse3() { return features().ssse3; }
bool cpu_has_avx512() { return features().avx512; }

}  // namespace rulepaint
#endif

namespace rulepaint {

bool runs_lane_form(LaneForm form) {
  switch (form) {
    case LaneForm::baseline: return true;
#if RULEPAINT_X86_64
    case LaneForm::avx2: return cpu_has_avx2();
    case LaneForm::avx512: return cpu_has_avx512();
#else
    case LaneForm::avx2:
    case LaneForm::avx512: return false;
#endif
  }
  return false;
}

LaneForm detail::choose_lane_form() {
  LaneForm best = LaneForm::baseline;
  if (runs_lane_form(LaneForm::avx2)) best = LaneForm::avx2;
  if (runs_lane_form(LaneForm::avx512)) best = LaneForm::avx512;
  detail::lane_form.store(static_cast<uint8_t>(best), std::memory_order_relaxed);
  return best;
}

void use_lane_form(LaneForm form) {
  detail::lane_form.store(static_cast<uint8_t>(runs_lane_form(form) ? form : LaneForm::baseline),
                          std::memory_order_relaxed);
}

}  // namespace rulepaint
