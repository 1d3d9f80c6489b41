#include "image/pixel_generator.h"

#include <cstring>

#include "expr/lane_target.h"
#include "expr/program.h"
#include "expr/row_program.h"

#if RULEPAINT_X86_64
#include <immintrin.h>
#endif

namespace rulepaint {
namespace {

// Every text of the table compiled once per run.
struct CompiledRule {
  bool has_else;
  Program condition;
  Program then_expr[3];
  Program else_expr[3];
};

struct CompiledTable {
  int count;
  CompiledRule rules[kMaxRules];
};

CompiledTable compiled;  // fixed storage: programs are large and live for the run

void compile_table(const RuleTable& table) {
  compiled.count = table.last_rule + 1;
  for (int k = 0; k < compiled.count; ++k) {
    const Rule& rule = table.rules[k];
    CompiledRule& out = compiled.rules[k];
    out.has_else = rule.has_else != 0;
    compile_expression(rule.condition, out.condition);
    for (int i = 0; i < 3; ++i) {
      compile_expression(rule.then_expr[i], out.then_expr[i]);
      compile_expression(rule.else_expr[i], out.else_expr[i]);
    }
  }
}

// Appends one pixel, handing the buffer on first when it is full: the pixel
// path and the row path hand on the same blocks.
bool append_pixel(OutputBuffer& buffer, ByteSink& sink, const uint8_t* pixel) {
  if (buffer.fill + 3 > kOutputBlockBytes && !buffer.flush(sink)) return false;
  std::memcpy(buffer.bytes + buffer.fill, pixel, 3);
  buffer.fill += 3;
  return true;
}

// ---------------------------------------------------------------------------
// Pixel by pixel.

// The three colour programs that serve the pixel, or nullptr for none; sets
// `fault` instead when a condition tried would fault.
const Program* serving_branch(const ExpressionVariables& v, const char*& fault) {
  for (int k = 0; k < compiled.count; ++k) {
    const CompiledRule& rule = compiled.rules[k];
    if (rule.condition.fault != nullptr) {
      fault = rule.condition.fault;
      return nullptr;
    }
    if (run_program(rule.condition, v) != 0) return rule.then_expr;
    if (rule.has_else) return rule.else_expr;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// Rows. A block is a run of lanes (pixels) of one row. Masks are 0 or -1 per
// lane. `live` lanes matter: when a lane reaches a faulty text, the block is
// cut to the lanes before it, since no pixel after a fault is written.

struct RowText {
  RowProgram program;
  RowValues values;
};

struct RowBranch {
  const char* fault;  // of the first faulty text: it faults before the later ones run
  bool uniform;       // no fault and every text is one value per row
  RowText texts[3];
};

struct RowRule {
  bool has_else;
  const char* condition_fault;
  RowText condition;
  RowBranch then_branch;
  RowBranch else_branch;
};

struct RowTable {
  int count;
  RowRule rules[kMaxRules];
};

constexpr int kLanes = kMaxRowBlock + kLanePadding;

struct alignas(64) BlockLanes {
  int32_t pending[kLanes];    // -1: no rule has served the lane yet
  int32_t then_mask[kLanes];
  int32_t else_mask[kLanes];
  int32_t fresh[kLanes];      // a branch's colours before they are merged
  int32_t colour[kLanes];     // the pixel's three bytes, byte 0 lowest
};

RowTable row_table;
RowScratch scratch;
BlockLanes lanes;

// Per-image values of the x-only parts. 384 KiB: a few dozen parts at 4096
// wide, one at 65535, so that memory hardly grows with the width (only the
// pages used are ever touched).
constexpr int32_t kCacheValues = 96 * 1024;
int32_t cache_storage[kCacheValues];
RowCache row_cache;

void compile_text(const Program& program, RowText& out) {
  if (program.fault == nullptr) compile_row_program(program, out.program, &row_cache, &scratch);
}

void compile_branch(const Program (&programs)[3], RowBranch& out) {
  out.fault = nullptr;
  out.uniform = true;
  for (int i = 0; i < 3; ++i) {
    if (out.fault == nullptr) out.fault = programs[i].fault;
    compile_text(programs[i], out.texts[i]);
    out.uniform = out.uniform && programs[i].fault == nullptr &&
                  out.texts[i].program.result.kind == RowOperand::uniform;
  }
}

void compile_row_table(ImageSize size) {
  row_cache.storage = cache_storage;
  row_cache.capacity = kCacheValues;
  row_cache.used = 0;
  row_cache.entry_count = 0;
  row_cache.width = size.width;
  row_cache.height = size.height;
  row_table.count = compiled.count;
  for (int k = 0; k < compiled.count; ++k) {
    const CompiledRule& rule = compiled.rules[k];
    RowRule& out = row_table.rules[k];
    out.has_else = rule.has_else;
    out.condition_fault = rule.condition.fault;
    compile_text(rule.condition, out.condition);
    compile_branch(rule.then_expr, out.then_branch);
    compile_branch(rule.else_expr, out.else_branch);
  }
}

void prepare_text(const Program& program, RowText& text, int32_t y, ImageSize size) {
  if (program.fault == nullptr) prepare_row(text.program, y, size.width, size.height, text.values);
}

void prepare_table(int32_t y, ImageSize size) {
  for (int k = 0; k < row_table.count; ++k) {
    const CompiledRule& rule = compiled.rules[k];
    RowRule& row_rule = row_table.rules[k];
    prepare_text(rule.condition, row_rule.condition, y, size);
    for (int i = 0; i < 3; ++i) {
      prepare_text(rule.then_expr[i], row_rule.then_branch.texts[i], y, size);
      prepare_text(rule.else_expr[i], row_rule.else_branch.texts[i], y, size);
    }
  }
}

// What paint_block calls is inlined into it, so that its loops are compiled
// for each of its clones: out of line they would run the baseline code only.
[[gnu::always_inline]] inline int first_lane(const int32_t* mask, int live) {
  int j = 0;
  while (j < live && mask[j] == 0) ++j;
  return j;
}

[[gnu::always_inline]] inline const int32_t* evaluate(const RowText& text, int n) {
  return evaluate_row_block(text.program, text.values, scratch, n);
}

// Colour byte `shift / 8` of every lane from `values`, into `out`.
[[gnu::always_inline]] inline
void merge_byte(int32_t* __restrict out, const int32_t* values, int shift, bool first, int n) {
  if (first) {
    for (int j = 0; j < n; ++j) out[j] = (values[j] & 0xFF) << shift;
  } else {
    for (int j = 0; j < n; ++j) out[j] |= (values[j] & 0xFF) << shift;
  }
}

// The lanes of `mask` (all lanes when nullptr) take the branch's colours.
[[gnu::always_inline]] inline
void serve(const RowBranch& branch, const int32_t* mask, int& live, const char*& fault) {
  if (branch.fault != nullptr) {
    const int first = mask == nullptr ? 0 : first_lane(mask, live);
    if (first < live) {
      live = first;
      fault = branch.fault;
    }
    return;
  }
  const int n = live;
  int32_t* const target = mask == nullptr ? lanes.colour : lanes.fresh;
  int32_t uniform_part = 0;
  bool any_lanes = false;
  for (int i = 0; i < 3; ++i) {
    const RowText& text = branch.texts[i];
    const int32_t* values = evaluate(text, n);
    if (values == nullptr) {
      uniform_part |= (text.values.uniform[0] & 0xFF) << (8 * i);
    } else {
      merge_byte(target, values, 8 * i, !any_lanes, n);
      any_lanes = true;
    }
  }
  if (!any_lanes) {
    if (mask == nullptr) {
      for (int j = 0; j < n; ++j) lanes.colour[j] = uniform_part;
    } else {
      for (int j = 0; j < n; ++j) {
        lanes.colour[j] = (lanes.colour[j] & ~mask[j]) | (uniform_part & mask[j]);
      }
    }
    return;
  }
  if (mask == nullptr) {
    if (uniform_part != 0) {
      for (int j = 0; j < n; ++j) lanes.colour[j] |= uniform_part;
    }
    return;
  }
  for (int j = 0; j < n; ++j) {
    lanes.colour[j] = (lanes.colour[j] & ~mask[j]) | ((lanes.fresh[j] | uniform_part) & mask[j]);
  }
}

// The row's colour of a uniform branch.
[[gnu::always_inline]] inline int32_t uniform_colour(const RowBranch& branch) {
  int32_t colour = 0;
  for (int i = 0; i < 3; ++i) colour |= (branch.texts[i].values.uniform[0] & 0xFF) << (8 * i);
  return colour;
}

// A rule with an else whose branches are both uniform serves every pending
// lane in one pass: a select, where splitting and two masked merges would
// take three.
[[gnu::always_inline]] inline
void serve_both_uniform(const RowRule& rule, const int32_t* values, bool untouched, int n) {
  const int32_t then_colour = uniform_colour(rule.then_branch);
  const int32_t else_colour = uniform_colour(rule.else_branch);
  if (untouched) {
    for (int j = 0; j < n; ++j) lanes.colour[j] = values[j] != 0 ? then_colour : else_colour;
    return;
  }
  for (int j = 0; j < n; ++j) {
    const int32_t pick = values[j] != 0 ? then_colour : else_colour;
    const int32_t pending = lanes.pending[j];
    lanes.colour[j] = (lanes.colour[j] & ~pending) | (pick & pending);
  }
}

// Splits the pending lanes by the condition's values; returns whether any
// lane is left pending. `served_then` and `served_else` tell which masks
// hold a lane.
[[gnu::always_inline]] inline
bool split_lanes(const int32_t* values, bool has_else, int n, bool& served_then,
                 bool& served_else) {
  int32_t any_then = 0;
  int32_t any_else = 0;
  for (int j = 0; j < n; ++j) {
    const int32_t holds = values[j] != 0 ? -1 : 0;
    const int32_t pending = lanes.pending[j];
    lanes.then_mask[j] = pending & holds;
    lanes.else_mask[j] = pending & ~holds;
    any_then |= pending & holds;
    any_else |= pending & ~holds;
  }
  served_then = any_then != 0;
  served_else = has_else && any_else != 0;
  if (has_else) return false;
  if (served_then) {
    for (int j = 0; j < n; ++j) lanes.pending[j] = lanes.else_mask[j];
  }
  return any_else != 0;
}

// Paints lanes [0, n) of the current row into lanes.colour; returns how many
// are finished, all of them unless `fault` is set. Its mask and colour loops
// are cloned for AVX2 on x86-64 where the processor has it.
RULEPAINT_AVX2_CLONES int paint_block(int n, const char*& fault) {
  int live = n;
  bool untouched = true;  // no lane served yet: every lane is pending
  bool left = true;       // some lane may still be pending
  for (int j = 0; j < n; ++j) lanes.pending[j] = -1;
  for (int k = 0; k < row_table.count && left; ++k) {
    const RowRule& rule = row_table.rules[k];
    if (rule.condition_fault != nullptr) {
      const int first = first_lane(lanes.pending, live);
      if (first < live) {
        live = first;
        fault = rule.condition_fault;
      }
      left = false;
      break;
    }
    const int32_t* values = evaluate(rule.condition, live);
    if (values == nullptr) {
      // The whole row decides alike.
      const bool holds = rule.condition.values.uniform[0] != 0;
      if (!holds && !rule.has_else) continue;
      serve(holds ? rule.then_branch : rule.else_branch, untouched ? nullptr : lanes.pending, live,
            fault);
      left = false;
      break;
    }
    if (rule.has_else && rule.then_branch.uniform && rule.else_branch.uniform) {
      serve_both_uniform(rule, values, untouched, live);
      untouched = false;
      left = false;
      break;
    }
    bool served_then = false;
    bool served_else = false;
    left = split_lanes(values, rule.has_else, live, served_then, served_else);
    if (served_then) serve(rule.then_branch, lanes.then_mask, live, fault);
    if (served_else) serve(rule.else_branch, lanes.else_mask, live, fault);
    if (served_then || served_else) untouched = false;
  }
  if (untouched) {
    if (left) {
      for (int j = 0; j < live; ++j) lanes.colour[j] = 0;
    }
  } else if (left) {
    for (int j = 0; j < live; ++j) lanes.colour[j] &= ~lanes.pending[j];
  }
  return live;
}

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
  static const bool ssse3 = __builtin_cpu_supports("ssse3");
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

// Appends lanes [0, n) as pixels, handing the buffer on whenever the next
// pixel would not fit, exactly where the pixel path does.
bool append_lanes(OutputBuffer& buffer, ByteSink& sink, int n) {
  int j = 0;
  while (j < n) {
    if (buffer.fill + 3 > kOutputBlockBytes && !buffer.flush(sink)) return false;
    const int room = static_cast<int>((kOutputBlockBytes - buffer.fill) / 3);
    const int end = n - j < room ? n : j + room;
    pack_pixels(lanes.colour, j, end, buffer.bytes + buffer.fill);
    buffer.fill += 3 * static_cast<size_t>(end - j);
    j = end;
  }
  return true;
}

}  // namespace

PixelResult generate_pixels(const RuleTable& table, ImageSize size, OutputBuffer& buffer,
                            ByteSink& sink) {
  return generate_pixels_in_rows(table, size, buffer, sink, kRowBlock);
}

PixelResult generate_pixels_in_rows(const RuleTable& table, ImageSize size, OutputBuffer& buffer,
                                    ByteSink& sink, int block_length) {
  compile_table(table);
  compile_row_table(size);
  PixelResult result;
  for (int32_t y = 0; y < size.height; ++y) {
    prepare_table(y, size);
    for (int32_t x0 = 0; x0 < size.width; x0 += block_length) {
      const int n = size.width - x0 < block_length ? size.width - x0 : block_length;
      for (int j = 0; j < n; ++j) scratch.x[j] = x0 + j;
      const char* fault = nullptr;
      const int finished = paint_block(n, fault);
      if (!append_lanes(buffer, sink, finished)) {
        result.write_failed = true;
        return result;
      }
      if (fault != nullptr) {
        // Keep every finished pixel; the fault's message is all that is reported.
        buffer.flush(sink);
        result.fault = fault;
        return result;
      }
    }
  }
  result.write_failed = !buffer.flush(sink);
  return result;
}

PixelResult generate_pixels_by_pixel(const RuleTable& table, ImageSize size, OutputBuffer& buffer,
                                     ByteSink& sink) {
  compile_table(table);
  ExpressionVariables v{0, 0, size.width, size.height};
  PixelResult result;
  for (int32_t y = 0; y < size.height; ++y) {
    v.y = y;
    for (int32_t x = 0; x < size.width; ++x) {
      v.x = x;
      uint8_t pixel[3] = {0, 0, 0};
      const char* fault = nullptr;
      const Program* branch = serving_branch(v, fault);
      for (int i = 0; branch != nullptr && i < 3 && fault == nullptr; ++i) {
        if (branch[i].fault != nullptr) {
          fault = branch[i].fault;
        } else {
          pixel[i] = static_cast<uint8_t>(run_program(branch[i], v));
        }
      }
      if (fault != nullptr) {
        // Keep every finished pixel; the fault's message is all that is reported.
        buffer.flush(sink);
        result.fault = fault;
        return result;
      }
      if (!append_pixel(buffer, sink, pixel)) {
        result.write_failed = true;
        return result;
      }
    }
  }
  result.write_failed = !buffer.flush(sink);
  return result;
}

}  // namespace rulepaint
