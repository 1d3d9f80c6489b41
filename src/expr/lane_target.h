// Which instruction sets the lane loops are built for. x86-64 builds for its
// baseline and adds AVX2 forms chosen at run time; other targets (arm64,
// WebAssembly) build their own baseline only, with plain loops the compiler
// vectorises, and have no run-time dispatch.
#pragma once

#if defined(__x86_64__) && !defined(__EMSCRIPTEN__)
#define RULEPAINT_X86_64 1
// A function built for AVX2 beside its baseline form: the loops inlined into
// it are compiled for that instruction set.
#define RULEPAINT_AVX2 __attribute__((target("avx2")))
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

}  // namespace rulepaint

// Colours are packed by storing the low bytes of ints: file order is
// little-endian order.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "pixel packing assumes little-endian");
