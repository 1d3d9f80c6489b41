// Which instruction sets the lane loops are built for. x86-64 builds for its
// baseline and adds AVX2 forms chosen at run time; other targets (arm64,
// WebAssembly) build their own baseline only, with plain loops the compiler
// vectorises, and have no run-time dispatch.
#pragma once

// ThreadSanitizer's runtime is not yet up when the loader runs the resolvers
// of cloned functions (their instrumented entry crashes): its builds keep the
// baseline only.
#if defined(__SANITIZE_THREAD__)
#define RULEPAINT_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define RULEPAINT_THREAD_SANITIZER 1
#endif
#endif

#if defined(__x86_64__) && !defined(__EMSCRIPTEN__)
#define RULEPAINT_X86_64 1
#if defined(RULEPAINT_THREAD_SANITIZER)
#define RULEPAINT_AVX2_CLONES
#else
// A clone per instruction set, picked once at load time.
#define RULEPAINT_AVX2_CLONES __attribute__((target_clones("avx2", "default")))
#endif
#else
#define RULEPAINT_X86_64 0
#define RULEPAINT_AVX2_CLONES
#endif

// Colours are packed by storing the low bytes of ints: file order is
// little-endian order.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "pixel packing assumes little-endian");
