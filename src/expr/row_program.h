// A sound program evaluated over a run of pixels of one row at once: `x`
// varies along the run, `y`, `w`, `h` and literals do not. Parts that do not
// depend on x are computed once per row as scalars; the rest run as one plain
// loop per instruction over fixed arrays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "expr/code_arena.h"
#include "expr/divider.h"
#include "expr/program.h"

namespace rulepaint {

// Pixels of one row evaluated at once: long enough that a row's preparation
// and each step's dispatch are small beside its loops, short enough that a
// painter's arrays stay in the caches. Measured in bench/pixel_bench.cpp.
inline constexpr int kRowBlock = 1024;

// An x-dependent instruction's operand: a uniform value, the x array, the
// array of a stack position, or a sub-expression of x alone kept per image.
// Each position owns two arrays and a result goes to the one its left operand
// does not occupy, so no loop writes an array it reads.
struct RowOperand {
  // No member initialisers: compiled rules hold thousands, written only when used.
  enum Kind : uint8_t { uniform, x, slot, cached };
  Kind kind;
  // uniform: index into RowValues; slot: array index; cached: into RowProgram::cached
  uint8_t index;
};

struct RowStep {
  OpCode op;
  RowOperand left;
  RowOperand right;
  uint8_t out;  // slot written
};

// A maximal sub-expression without x, evaluated per row by the scalar rules.
struct UniformPart {
  uint8_t begin;  // instruction range [begin, end] of the source program
  uint8_t end;
  bool divisor;   // some step divides by it: a Divider is built per row
};

// A sub-expression of x alone whose values come from the per-image cache.
struct CachedPart {
  uint8_t begin;  // instruction range [begin, end] of the source program
  uint8_t end;
  const int32_t* lanes;  // its value at x = 0; x's value is at lanes[x]
};

// A program of n characters has at most n binary instructions and n + 1
// leaves (see kMaxInstructions), so its row form has at most a step per
// binary instruction, a uniform part per leaf and a cached part (a binary
// instruction over x and more) per two leaves: the room a compile starts in.
inline constexpr int kMaxSteps = kMaxExpressionLength;
inline constexpr int kMaxUniformParts = kMaxExpressionLength + 1;
inline constexpr int kMaxCachedParts = (kMaxExpressionLength + 1) / 2;

// Immutable once compiled from a sound Program, which it refers to. Its
// parts and steps are kept at their own sizes, like the program's code.
struct RowProgram {
  const Program* source = nullptr;
  int32_t uniform_count = 0;
  int32_t step_count = 0;
  int32_t slot_count = 0;
  RowOperand result{RowOperand::uniform, 0};  // uniform: the whole program is one uniform part
  bool reads_x = false;  // some step or the result reads the x lanes beyond the first
  int32_t cached_count = 0;
  CodeVector<UniformPart> uniforms;  // uniform_count
  CodeVector<RowStep> steps;         // step_count
  CodeVector<CachedPart> cached;     // cached_count
};

// Room for the per-row values of any one RowProgram's uniform parts.
struct RowValues {
  int32_t uniform[kMaxInstructions];
  Divider dividers[kMaxInstructions];
};

// Where one RowProgram's per-row values live: part u's value at uniform[u]
// and its divider at dividers[u]. A RowValues holds any program's; a painter
// packs many programs' into storage that has room for just their parts.
struct RowValueView {
  RowValueView() = default;
  RowValueView(int32_t* uniform_values, Divider* part_dividers)
      : uniform(uniform_values), dividers(part_dividers) {}
  RowValueView(RowValues& values)  // NOLINT: a RowValues stands for its view
      : uniform(values.uniform), dividers(values.dividers) {}
  int32_t* uniform = nullptr;
  Divider* dividers = nullptr;
};

// Arrays of lanes are this much longer than a block, so that arrays used
// together do not start at the same offset in a page, where loads and stores
// of one loop would contend for the same cache sets.
inline constexpr int kLanePadding = 16;

// Stack slots of the deepest program: two per position.
inline constexpr int kMaxSlots = 2 * kMaxProgramDepth;

// Arrays shared by every evaluation: the x values of a run of up to `lanes`
// lanes (at most kRowBlock) and `slot_count` stack slots, as many as the
// programs evaluated with it use (RowProgram::slot_count). A narrow
// picture's runs are short: its arrays then share pages.
class RowScratch {
 public:
  explicit RowScratch(int slot_count = kMaxSlots, int lanes = kRowBlock);
  RowScratch(const RowScratch&) = delete;
  RowScratch& operator=(const RowScratch&) = delete;

  int32_t* slot(int index) { return x + (index + 1) * stride_; }

  int32_t* x;  // `lanes` lanes

 private:
  int stride_;
  std::unique_ptr<int32_t[]> storage_;
};

// Values of sub-expressions that name x but not y, for every x of one image:
// they are the same on every row, so they are computed once. Storage is fixed
// (`capacity` values); a part is kept only while its width fits, else it runs
// per row as before. Parts with the same instructions share one array, across
// programs too. The programs it was filled from must outlive it.
struct RowCache {
  struct Entry {
    const Program* program;
    uint8_t begin;  // instruction range [begin, end]
    uint8_t end;
    const int32_t* lanes;
  };
  int32_t* storage = nullptr;
  int32_t capacity = 0;
  int32_t used = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t entry_count = 0;
  Entry entries[256];
};

// Compiles the sound `program` (which must outlive `out`) for row evaluation.
// With a cache, its x-only parts are computed into it now for x in
// [0, cache->width); the program must then only be evaluated with w and h of
// the cache and consecutive x lanes that stay within [0, width).
void compile_row_program(const Program& program, RowProgram& out, RowCache* cache = nullptr);

// Computes the uniform parts and their dividers for row `y`.
void prepare_row(const RowProgram& program, int32_t y, int32_t w, int32_t h, RowValueView values);

// The program's value on every lane of scratch.x[0, n), n <= kRowBlock, with a
// scratch of program.slot_count slots or more (of which only x[0]
// is read unless program.reads_x; cached parts need consecutive lanes): a pointer to n values
// (into the scratch, valid until the next evaluation), or nullptr when the
// program is uniform and its value is values.uniform[0] on every lane.
const int32_t* evaluate_row_block(const RowProgram& program, RowValueView values,
                                  RowScratch& scratch, int n);

// Writes the row form as text, one line each: every uniform part ("u0 = "
// and its instructions, " (divisor)" when a Divider is built for it), every
// cached part ("c0 = " and its instructions), every step in order ("s2 = mul
// x u0", operands named u0, c0, s1 or x), then "result " and its operand.
// Truncated and NUL-terminated like snprintf into `buffer` of `size` bytes;
// returns the length the whole text needs.
int disassemble_row(const RowProgram& program, char* buffer, std::size_t size);

}  // namespace rulepaint
