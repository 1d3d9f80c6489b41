#include "expr/lane_target.h"

#include <gtest/gtest.h>

#if RULEPAINT_X86_64
namespace rulepaint {
namespace {

// The lane forms are chosen on these answers: a wrong bit would run AVX
// instructions where they fault, or keep the fast forms from every machine.
// The compiler's own probe asks cpuid and checks the system's saved state.
TEST(LaneTarget, FeaturesAgreeWithTheProcessor) {
  __builtin_cpu_init();
  EXPECT_EQ(cpu_has_ssse3(), __builtin_cpu_supports("ssse3") != 0);
  EXPECT_EQ(cpu_has_avx2(), __builtin_cpu_supports("avx2") != 0);
  EXPECT_EQ(cpu_has_avx512(),
            __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl"));
}

}  // namespace
}  // namespace rulepaint
#endif
