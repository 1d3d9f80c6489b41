// Which instruction sets the lane loops are built for. x86-64 builds for its
// baseline and adds AVX2 forms chosen at run time; other targets (arm64,
// WebAssembly) build their own baseline only, with plain loops the compiler
// vectorises, and have no run-time dispatch.
#pragma once

#if defined(__x86_64__) && !defined(__EMSCRIPTEN__)
#define RULEPAINT_X86_64 1
// A clone per instruction set, picked once at load time.
#define RULEPAINT_AVX2_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define RULEPAINT_X86_64 0
#define RULEPAINT_AVX2_CLONES
#endif

// Colours are packed by storing the low bytes of ints: file order is
// little-endian order.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "pixel packing assumes little-endian");
