#include "expr/row_program.h"

#include <algorithm>
#include <cassert>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "expr/lane_target.h"

namespace rulepaint {
namespace {

// Stack position p owns slots 2p and 2p + 1, and the compiler stores slot indices as uint8_t.
static_assert(2 * kMaxProgramDepth <= UINT8_MAX, "slot indices must fit a byte");

// Splits the program tree into uniform parts and x-dependent steps in
// postfix order. A value computed at stack position p lives in one of p's two
// slots; a step at p writes the slot its left operand does not hold, and the
// right operand sits at p + 1, so every loop writes an array it never reads.
// The row form as it is built, with room for any program's.
struct RowDraft {
  int32_t uniform_count = 0;
  int32_t step_count = 0;
  int32_t slot_count = 0;
  int32_t cached_count = 0;
  UniformPart uniforms[kMaxUniformParts];
  RowStep steps[kMaxSteps];
  CachedPart cached[kMaxCachedParts];
};

class RowCompiler {
 public:
  RowCompiler(const Program& program, RowDraft& out, RowCache* cache)
      : program_(program), out_(out), cache_(cache) {}

  // Returns where the value of the sub-expression ending at instruction i will be found, after
  // appending what computes it. Without a cache, x*2+y gives u0 = 2 and u1 = y, then s0 = x*u0 and
  // s1 = s0+u1: the addition finds its left operand in slot 0 and so writes slot 1.
  RowOperand visit(int i, int position) {
    const Instruction& in = program_.code[i];
    if (!in.depends_on_x) {
      assert(out_.uniform_count < kMaxUniformParts);
      out_.uniforms[out_.uniform_count] =
          UniformPart{in.subtree_begin, static_cast<uint8_t>(i), false};
      return RowOperand{RowOperand::uniform, static_cast<uint8_t>(out_.uniform_count++)};
    }
    if (in.op == OpCode::push_x) return RowOperand{RowOperand::x, 0};
    // Cached lanes are reused for every row, so a part that names y cannot have them; w and h may
    // appear because the cache has one fixed width and height.
    if (cache_ != nullptr && !names_y(i)) {
      if (const int32_t* lanes = cached_lanes(i)) {
        assert(out_.cached_count < kMaxCachedParts);
        out_.cached[out_.cached_count] = CachedPart{in.subtree_begin, static_cast<uint8_t>(i), lanes};
        return RowOperand{RowOperand::cached, static_cast<uint8_t>(out_.cached_count++)};
      }
    }
    // In postfix order the right operand ends just before its operator, and the left operand ends
    // just before the right one begins.
    const int right_root = i - 1;
    const int left_root = program_.code[right_root].subtree_begin - 1;
    const RowOperand left = visit(left_root, position);
    // (a)*(a) and the like: the left value is still on the stack, unchanged.
    const RowOperand right = left.kind == RowOperand::slot && same_subtree(left_root, right_root)
                                 ? left
                                 : visit(right_root, position + 1);
    const int slot = left.kind == RowOperand::slot ? (left.index ^ 1) : 2 * position;
    if ((in.op == OpCode::div || in.op == OpCode::rem) && right.kind == RowOperand::uniform) {
      // Tells prepare_row to build a divider for this part; the index belongs to this step alone,
      // since each visit to a uniform part appends a new one.
      out_.uniforms[right.index].divisor = true;
    }
    assert(out_.step_count < kMaxSteps);
    out_.steps[out_.step_count++] = RowStep{in.op, left, right, static_cast<uint8_t>(slot)};
    if (slot + 1 > out_.slot_count) out_.slot_count = slot + 1;
    return RowOperand{RowOperand::slot, static_cast<uint8_t>(slot)};
  }

 private:
  bool same_subtree(int a_root, int b_root) const {
    return same_code(program_, a_root, program_, b_root);
  }

  // Postfix code determines its tree, so equal lengths, operations and constants are enough. The
  // two programs may differ, which lets one program find parts cached by another.
  static bool same_code(const Program& a_program, int a_root, const Program& b_program,
                        int b_root) {
    const int a_begin = a_program.code[a_root].subtree_begin;
    const int b_begin = b_program.code[b_root].subtree_begin;
    if (a_root - a_begin != b_root - b_begin) return false;
    for (int i = 0; i <= a_root - a_begin; ++i) {
      const Instruction& a = a_program.code[a_begin + i];
      const Instruction& b = b_program.code[b_begin + i];
      if (a.op != b.op || a.value != b.value) return false;
    }
    return true;
  }

  bool names_y(int root) const {
    for (int i = program_.code[root].subtree_begin; i <= root; ++i) {
      if (program_.code[i].op == OpCode::push_y) return true;
    }
    return false;
  }

  // The cache's array for code[subtree of root], computed now if it is new
  // and fits; nullptr when it does not.
  const int32_t* cached_lanes(int root);

  const Program& program_;
  RowDraft& out_;
  // nullptr: no caching, which is also how cached_lanes compiles a part, so that filling an entry
  // cannot start another.
  RowCache* cache_;
};

// The row form of `program` whose result `result` the draft leads to.
void finish_row_program(const Program& program, const RowDraft& draft, RowOperand result,
                        RowProgram& out) {
  out.source = &program;
  out.uniform_count = draft.uniform_count;
  out.step_count = draft.step_count;
  out.slot_count = draft.slot_count;
  out.cached_count = draft.cached_count;
  out.result = result;
  out.uniforms.assign(draft.uniforms, draft.uniforms + draft.uniform_count);
  out.steps.assign(draft.steps, draft.steps + draft.step_count);
  out.cached.assign(draft.cached, draft.cached + draft.cached_count);
  out.reads_x = out.result.kind == RowOperand::x;
  for (const RowStep& step : out.steps) {
    out.reads_x = out.reads_x || step.left.kind == RowOperand::x || step.right.kind == RowOperand::x;
  }
}

// The scalar value of code[begin, end], which names no x.
int32_t run_uniform_part(const Program& program, const UniformPart& part, int32_t y, int32_t w,
                         int32_t h) {
  int32_t stack[kMaxProgramDepth];
  int height = 0;
  for (int i = part.begin; i <= part.end; ++i) {
    const Instruction& in = program.code[i];
    switch (in.op) {
      case OpCode::push_const: stack[height++] = in.value; break;
      case OpCode::push_y: stack[height++] = y; break;
      case OpCode::push_w: stack[height++] = w; break;
      case OpCode::push_h: stack[height++] = h; break;
      case OpCode::push_x: stack[height++] = 0; break;  // never: the part names no x
// The right operand is on top: after the decrement it lies at stack[height], with the left operand
// just below, where the result goes.
#define RULEPAINT_UNIFORM(name, code, character, value)                        \
  case OpCode::name:                                                           \
    --height;                                                                  \
    stack[height - 1] = meaning::name::apply(stack[height - 1], stack[height]); \
    break;
        RULEPAINT_BINARY_OPERATORS(RULEPAINT_UNIFORM)
#undef RULEPAINT_UNIFORM
    }
  }
  // A part spans one complete sub-expression, so exactly one value remains.
  return stack[0];
}

// The loops below are the whole cost of a row: each is one instruction over
// n lanes, written so that the compiler vectorises it.
template <typename F>
inline void loop_vv(int32_t* __restrict out, const int32_t* a, const int32_t* b, int n, F f) {
  for (int j = 0; j < n; ++j) out[j] = f(a[j], b[j]);
}
// A scalar on the right and one on the left need separate loops, because subtraction, division,
// remainder and the ordered comparisons do not commute.
template <typename F>
inline void loop_vs(int32_t* __restrict out, const int32_t* a, int32_t s, int n, F f) {
  for (int j = 0; j < n; ++j) out[j] = f(a[j], s);
}
template <typename F>
inline void loop_sv(int32_t* __restrict out, int32_t s, const int32_t* b, int n, F f) {
  for (int j = 0; j < n; ++j) out[j] = f(s, b[j]);
}

struct StepOperands {
  int32_t* out;
  const int32_t* left;   // nullptr: uniform, see left_value
  const int32_t* right;  // nullptr: uniform, see right_value
  int32_t left_value;
  int32_t right_value;
};

// At least one side has lanes, since a step is made only for an instruction that depends on x. The
// first branch relies on this and uses s.right without testing it.
template <typename F>
inline void binary(const StepOperands& s, int n, F f) {
  if (s.left == nullptr) {
    loop_sv(s.out, s.left_value, s.right, n, f);
  } else if (s.right == nullptr) {
    loop_vs(s.out, s.left, s.right_value, n, f);
  } else {
    loop_vv(s.out, s.left, s.right, n, f);
  }
}

// By a uniform divisor: 0 and -1 keep their own results, the rest multiply.
inline void divide_by_uniform(const StepOperands& s, const Divider& divider, bool remainder_wanted,
                              int n) {
  // Both special divisors are settled before the divider is touched, because prepare_row builds
  // none for them.
  if (s.right_value == 0 || (s.right_value == -1 && remainder_wanted)) {
    for (int j = 0; j < n; ++j) s.out[j] = 0;
  } else if (s.right_value == -1) {
    // Wrapped negation, as in safe_div: 7 becomes -7 and INT_MIN stays INT_MIN.
    loop_vs(s.out, s.left, 0, n, [](int32_t a, int32_t) { return wrap_sub(0, a); });
  } else {
    divide_lanes(divider, s.left, s.out, n, remainder_wanted);
  }
}

// The function the row loops run for an operator: its meaning, except where a
// branch-free form with the same values vectorises and the meaning does not.
template <typename Meaning>
constexpr auto lane_form = Meaning::apply;
template <>
constexpr auto lane_form<meaning::div> = divide_varying;
template <>
constexpr auto lane_form<meaning::rem> = remainder_varying;

// A non-null divider means that the divisor is uniform. When it varies by lane, division and
// remainder fall through to their branch-free lane forms.
template <typename Meaning>
[[gnu::always_inline]] inline void run_binary(const Divider* divider, const StepOperands& s,
                                              int n) {
  if constexpr (Meaning::kCode == kDivide || Meaning::kCode == kRemainder) {
    if (divider != nullptr) {
      divide_by_uniform(s, *divider, Meaning::kCode == kRemainder, n);
      return;
    }
  }
  binary(s, n, lane_form<Meaning>);
}

// One step over n lanes.
[[gnu::always_inline]] inline void step_lanes(const RowStep& step, const Divider* divider,
                                              const StepOperands& s, int n) {
  // The choice of operator is made once per step and block, outside the lane loops. Forced
  // inlining puts this body into both the baseline and the AVX2 caller.
  switch (step.op) {
#define RULEPAINT_STEP(name, code, character, value) \
  case OpCode::name: run_binary<meaning::name>(divider, s, n); break;
    RULEPAINT_BINARY_OPERATORS(RULEPAINT_STEP)
#undef RULEPAINT_STEP
    case OpCode::push_const:
    case OpCode::push_x:
    case OpCode::push_y:
    case OpCode::push_w:
    case OpCode::push_h:
      break;  // pushes are never steps
  }
}

void run_step_baseline(const RowStep& step, const Divider* divider, const StepOperands& s, int n) {
  step_lanes(step, divider, s, n);
}

#if RULEPAINT_X86_64
// Eight lanes and a 32-bit multiply, where the processor has them.
RULEPAINT_AVX2 void run_step_avx2(const RowStep& step, const Divider* divider,
                                  const StepOperands& s, int n) {
  step_lanes(step, divider, s, n);
}

// Sixteen lanes, and compares into mask registers.
RULEPAINT_AVX512 void run_step_avx512(const RowStep& step, const Divider* divider,
                                      const StepOperands& s, int n) {
  step_lanes(step, divider, s, n);
}
#endif

void run_step(const RowStep& step, const Divider* divider, const StepOperands& s, int n) {
#if RULEPAINT_X86_64
  switch (active_lane_form()) {
    case LaneForm::avx512: run_step_avx512(step, divider, s, n); return;
    case LaneForm::avx2: run_step_avx2(step, divider, s, n); return;
    case LaneForm::baseline: break;
  }
#endif
  run_step_baseline(step, divider, s, n);
}

// A cached part's lanes start at the run's first x: the lanes are consecutive.
const int32_t* lanes(const RowProgram& program, const RowOperand& operand, RowScratch& scratch) {
  switch (operand.kind) {
    case RowOperand::x: return scratch.x;
    case RowOperand::slot: return scratch.slot(operand.index);
    // The array is indexed by absolute column, so a block whose first x is 300 reads from lanes +
    // 300. scratch.x[0] is therefore needed even when the program's reads_x is false.
    case RowOperand::cached: return program.cached[operand.index].lanes + scratch.x[0];
    // Tells binary to use the scalar value. As a final result it makes evaluate_row_block return
    // nullptr, and the value is then in values.uniform.
    case RowOperand::uniform: return nullptr;
  }
  return nullptr;
}

const int32_t* RowCompiler::cached_lanes(int root) {
  for (int e = 0; e < cache_->entry_count; ++e) {
    const RowCache::Entry& entry = cache_->entries[e];
    if (same_code(*entry.program, entry.end, program_, root)) return entry.lanes;
  }
  const int max_entries = static_cast<int>(std::size(cache_->entries));
  if (cache_->entry_count == max_entries || cache_->capacity - cache_->used < cache_->width) {
    return nullptr;
  }
  int32_t* const storage = cache_->storage + cache_->used;
  // The part compiled alone, without a cache, and run over the whole width.
  RowDraft fill_draft;
  const RowOperand fill_result = RowCompiler(program_, fill_draft, nullptr).visit(root, 0);
  RowProgram fill_program;
  finish_row_program(program_, fill_draft, fill_result, fill_program);
  RowValues fill_values;
  prepare_row(fill_program, 0, cache_->width, cache_->height, fill_values);  // the part has no y
  RowScratch scratch(fill_program.slot_count);
  for (int32_t x0 = 0; x0 < cache_->width; x0 += kRowBlock) {
    const int n = cache_->width - x0 < kRowBlock ? cache_->width - x0 : kRowBlock;
    for (int j = 0; j < n; ++j) scratch.x[j] = x0 + j;
    std::memcpy(storage + x0, evaluate_row_block(fill_program, fill_values, scratch, n),
                sizeof(int32_t) * static_cast<size_t>(n));
  }
  cache_->used += cache_->width;
  cache_->entries[cache_->entry_count++] =
      RowCache::Entry{&program_, program_.code[root].subtree_begin, static_cast<uint8_t>(root),
                      storage};
  return storage;
}

// The 0 for other kinds is a filler that is not read, as those operands have lanes.
int32_t uniform_value(const RowOperand& operand, RowValueView values) {
  return operand.kind == RowOperand::uniform ? values.uniform[operand.index] : 0;
}

// Step `i`, a division by the row's divisor, whose result only the next step
// reads, comparing it with a value of the row (x % 97 = 3), and that result
// perhaps only a third, joining it to the condition so far with & or |: the
// two or three steps in one pass, into the last one's slot. The slots of the
// others are never written; nothing reads them. Returns the steps run, 0 for
// none.
int fuse_comparison(const RowProgram& program, int i, RowValueView values, RowScratch& scratch,
                    const StepOperands& s, int n) {
  const RowStep& step = program.steps[i];
  const RowStep& next = program.steps[i + 1];
  if (next.left.kind != RowOperand::slot || next.left.index != step.out ||
      next.right.kind != RowOperand::uniform || s.right_value == 0 || s.right_value == -1) {
    return 0;
  }
  LaneCompare compare;
  switch (next.op) {
    case OpCode::less: compare = LaneCompare::less; break;
    case OpCode::less_equal: compare = LaneCompare::less_equal; break;
    case OpCode::greater: compare = LaneCompare::greater; break;
    case OpCode::greater_equal: compare = LaneCompare::greater_equal; break;
    case OpCode::equal: compare = LaneCompare::equal; break;
    default: return 0;
  }
  const Divider& divider = values.dividers[step.right.index];
  const int32_t value = values.uniform[next.right.index];
  if (i + 2 < program.step_count) {
    const RowStep& join = program.steps[i + 2];
    const LaneCombine combine = join.op == OpCode::logical_and  ? LaneCombine::logical_and
                                : join.op == OpCode::logical_or ? LaneCombine::logical_or
                                                                : LaneCombine::none;
    if (combine != LaneCombine::none && join.right.kind == RowOperand::slot &&
        join.right.index == next.out && join.left.kind != RowOperand::uniform) {
      divide_lanes_compare(divider, s.left, scratch.slot(join.out), n, step.op == OpCode::rem,
                           compare, value, combine, lanes(program, join.left, scratch));
      return 3;
    }
  }
  divide_lanes_compare(divider, s.left, scratch.slot(next.out), n, step.op == OpCode::rem,
                       compare, value);
  return 2;
}

}  // namespace

// Each array a whole number of cache lines, and padded as a full block's are.
RowScratch::RowScratch(int slot_count, int lanes)
    : stride_((std::min(std::max(lanes, 1), kRowBlock) + 15) / 16 * 16 + kLanePadding),
      storage_(new int32_t[static_cast<size_t>(slot_count + 1) * stride_ + 16]) {
  // Each array starts on a cache line.
  const auto address = reinterpret_cast<uintptr_t>(storage_.get());
  x = storage_.get() + (64 - address % 64) % 64 / sizeof(int32_t);
}

void compile_row_program(const Program& program, RowProgram& out, RowCache* cache) {
  RowDraft draft;
  const RowOperand result = RowCompiler(program, draft, cache).visit(program.length - 1, 0);
  finish_row_program(program, draft, result, out);
}

void prepare_row(const RowProgram& program, int32_t y, int32_t w, int32_t h, RowValueView values) {
  for (int u = 0; u < program.uniform_count; ++u) {
    const UniformPart& part = program.uniforms[u];
    const int32_t value = run_uniform_part(*program.source, part, y, w, h);
    values.uniform[u] = value;
    // For x/(y-3), row 5 gets a divider for 2, while row 3 has the value 0 and leaves the entry as
    // it was; divide_by_uniform then decides from the value alone.
    if (part.divisor && value != 0 && value != -1) values.dividers[u] = make_divider(value);
  }
}

const int32_t* evaluate_row_block(const RowProgram& program, RowValueView values,
                                  RowScratch& scratch, int n) {
  for (int i = 0; i < program.step_count; ++i) {
    const RowStep& step = program.steps[i];
    StepOperands s{scratch.slot(step.out), lanes(program, step.left, scratch),
                   lanes(program, step.right, scratch),
                   uniform_value(step.left, values), uniform_value(step.right, values)};
    const bool by_uniform = (step.op == OpCode::div || step.op == OpCode::rem) &&
                            step.right.kind == RowOperand::uniform;
    if (by_uniform && i + 1 < program.step_count) {
      if (const int fused = fuse_comparison(program, i, values, scratch, s, n); fused > 0) {
        i += fused - 1;
        continue;
      }
    }
    run_step(step, by_uniform ? &values.dividers[step.right.index] : nullptr, s, n);
  }
  return lanes(program, program.result, scratch);
}

namespace {

// Text appended like snprintf: `needed` counts every byte, `buffer` keeps
// what fits.
class Listing {
 public:
  Listing(char* buffer, std::size_t size) : buffer_(buffer), size_(size) {
    // Keeps the buffer a valid string even if nothing is added; a size of 0 writes nothing.
    if (size_ > 0) buffer_[0] = '\0';
  }

  // The format string is argument 2 because the implicit this counts as argument 1.
  [[gnu::format(printf, 2, 3)]] void add(const char* format, ...) {
    // Once the text has outgrown the buffer, used stops at size_: with size 8 and 10 bytes needed,
    // vsnprintf gets 0 bytes of room, writes nothing and still returns the length to count.
    const std::size_t used = static_cast<std::size_t>(needed_) < size_ ? needed_ : size_;
    va_list arguments;
    va_start(arguments, format);
    needed_ += std::vsnprintf(buffer_ + used, size_ - used, format, arguments);
    va_end(arguments);
  }

  // end is inclusive, as in the parts; y-3 is listed as "push_y push_const 3 sub".
  void add_code(const Program& program, int begin, int end) {
    for (int i = begin; i <= end; ++i) {
      const Instruction& in = program.code[i];
      add(i == begin ? "%s" : " %s", instruction_name(in.op));
      if (in.op == OpCode::push_const) add(" %d", static_cast<int>(in.value));
    }
  }

  void add_operand(const RowOperand& operand) {
    switch (operand.kind) {
      case RowOperand::uniform: add("u%d", operand.index); break;
      case RowOperand::x: add("x"); break;
      case RowOperand::slot: add("s%d", operand.index); break;
      case RowOperand::cached: add("c%d", operand.index); break;
    }
  }

  int needed() const { return needed_; }

 private:
  char* buffer_;
  std::size_t size_;
  int needed_ = 0;
};

}  // namespace

// Uncached x*2+y lists "u0 = push_const 2", "u1 = push_y", "s0 = mul x u0", "s1 = add s0 u1" and
// "result s1", one per line with no newline after the last. Returns the full length even when the
// buffer is too small.
int disassemble_row(const RowProgram& program, char* buffer, std::size_t size) {
  Listing listing(buffer, size);
  for (int u = 0; u < program.uniform_count; ++u) {
    const UniformPart& part = program.uniforms[u];
    listing.add("u%d = ", u);
    listing.add_code(*program.source, part.begin, part.end);
    listing.add(part.divisor ? " (divisor)\n" : "\n");
  }
  for (int c = 0; c < program.cached_count; ++c) {
    listing.add("c%d = ", c);
    listing.add_code(*program.source, program.cached[c].begin, program.cached[c].end);
    listing.add("\n");
  }
  for (int i = 0; i < program.step_count; ++i) {
    const RowStep& step = program.steps[i];
    listing.add("s%d = %s ", step.out, instruction_name(step.op));
    listing.add_operand(step.left);
    listing.add(" ");
    listing.add_operand(step.right);
    listing.add("\n");
  }
  listing.add("result ");
  listing.add_operand(program.result);
  return listing.needed();
}

}  // namespace rulepaint
