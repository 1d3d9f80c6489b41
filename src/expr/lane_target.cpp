/*
 * Asks the processor at the first query which vector instruction sets it has, and answers both
 * public queries from that one stored result afterwards.
 */
#include "expr/lane_target.h"

#if RULEPAINT_X86_64
#include <cpuid.h>

namespace rulepaint {
namespace {

struct Features {
  bool avx2 = false;
  bool ssse3 = false;
};

Features ask() {
  Features features;
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(1, &a, &b, &c, &d) == 0) return features;
  features.ssse3 = (c & bit_SSSE3) != 0;
  // AVX2 needs the system to save the wide registers (OSXSAVE, XCR0 bits 1-2).
  const bool os_saves = (c & bit_OSXSAVE) != 0 && (c & bit_AVX) != 0;
  // xgetbv raises an invalid-opcode fault unless OSXSAVE is set, so this return has to precede it;
  // SSSE3 is already recorded and survives.
  if (!os_saves) return features;
  unsigned xcr0_low = 0, xcr0_high = 0;
  __asm__("xgetbv" : "=a"(xcr0_low), "=d"(xcr0_high) : "c"(0));
  if ((xcr0_low & 6) != 6) return features;
  if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) return features;
  features.avx2 = (b & bit_AVX2) != 0;
  return features;
}

const Features& features() {
  static const Features known = ask();
  return known;
}

}  // namespace

bool cpu_has_avx2() { return features().avx2; }
bool cpu_has_ssse3() { return features().ssse3; }

}  // namespace rulepaint
#endif
