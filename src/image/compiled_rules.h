// Everything decided once per run about the rules: each text's program, its
// row form, and the per-image values of the sub-expressions of x alone. Built
// by compile_rules and const afterwards, so that any number of painters can
// read it at once.
#pragma once

#include <cstdint>
#include <memory>

#include "expr/program.h"
#include "expr/row_program.h"
#include "image/bitmap_header.h"
#include "rulepaint.h"

namespace rulepaint {

// Every text of a rule compiled.
struct CompiledRule {
  bool has_else;
  Program condition;
  Program then_expr[3];
  Program else_expr[3];
};

// A rule's three colour texts in row form; a faulty text's row form is empty.
struct RowBranch {
  const char* fault;  // of the first faulty text: it faults before the later ones run
  bool uniform;       // no fault and every text is one value per row
  RowProgram texts[3];
};

// A rule in row form.
struct RowRule {
  bool has_else;
  const char* condition_fault;
  RowProgram condition;
  RowBranch then_branch;
  RowBranch else_branch;
};

// Values the per-image cache can hold: a few dozen parts at 4096 wide, one
// at 65535, so that memory hardly grows with the width.
inline constexpr int32_t kCacheValues = 96 * 1024;

// Which way the row programs run over the picture: along its rows, or down
// its columns (x and y, w and h trading places in every program).
enum class Axis : uint8_t { rows, columns };

// Refers into itself (row programs to programs and to the cache), so it is
// never copied or moved.
struct CompiledRules {
  CompiledRules() = default;
  CompiledRules(const CompiledRules&) = delete;
  CompiledRules& operator=(const CompiledRules&) = delete;

  ImageSize size;       // of the picture
  Axis axis;
  ImageSize row_size;   // the picture as the programs see it: size, or size transposed
  int count;            // rules in use
  bool reads_x;         // some row program reads the x lanes (else painters set only the first)
  int slot_count;       // stack slots of the row program that needs most
  bool can_fault;       // some pixel may reach a faulty text
  // Holds the programs' and row programs' code: made before them, so freed after.
  std::unique_ptr<CodeArena> arena;
  std::unique_ptr<CompiledRule[]> rules;  // [0, count)
  std::unique_ptr<RowRule[]> rows;        // [0, count)
  std::unique_ptr<int32_t[]> cache_values;
  RowCache cache;
};

// A faulty text's message at an address of its own for each text of the
// rules: the painters hand up only a message, and its address names the
// text. The same text has the same address in every compile, so painters of
// different compiles agree; the bytes are the message's.
const char* fault_message_at(const char* message, FaultSite site);
// The text whose message `fault` is (an address fault_message_at gave); rule
// -1 for any other message, or none.
FaultSite fault_site(const char* fault);

// Compiles every text of `table` for painting images of `size` along `axis`.
std::unique_ptr<const CompiledRules> compile_rules(const RuleTable& table, ImageSize size,
                                                   Axis axis = Axis::rows);

// Whether some text of the rules in use pushes `variable` (push_x or push_y)
// as written. A faulty text pushes nothing: its fault is the same at every pixel.
bool rules_read(const CompiledRules& rules, OpCode variable);

// How the pixel-by-pixel order treats one pixel: the rule and branch that
// serve it and its colour, or the fault it meets.
struct ServingRule {
  enum Branch : uint8_t { kNone, kThen, kElse };
  int rule = -1;               // the serving rule, or the one whose text faults; -1: none serves
  Branch branch = kNone;       // kNone: no rule serves, or the condition of `rule` faults
  int faulty_colour = -1;      // 0 to 2: that colour text of the branch faults
  const char* fault = nullptr; // the message the run would end with at this pixel
  uint8_t colour[3] = {0, 0, 0};  // the pixel's bytes in file order when no fault
};

// The rule, branch and colour of pixel (x, y) of the picture, from the
// compiled programs exactly as the painters decide them (a pixel no rule
// serves is black).
ServingRule serving_rule(const CompiledRules& rules, int32_t x, int32_t y);

}  // namespace rulepaint
