// The compiled form against the reference evaluator. Input: x, y, w, h as
// four little-endian ints, then a text that passes normalize_expression
// first (the reference takes normal-form texts of up to 98 characters). Any
// difference in value, in whether it faults or in the message is a failure.
// A sound text is also evaluated over a row, on lanes around x and at the
// extremes of int, each lane against the reference.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "expr/evaluator.h"
#include "expr/program.h"
#include "expr/row_program.h"
#include "fuzz_check.h"
#include "rulepaint.h"
#include "rules/normalize.h"
#include "support/lane_forms.h"
#include "support/outcome.h"

namespace rulepaint::fuzzing {
namespace {


using testing::Outcome;
using testing::outcome_of;

int32_t read_int(const uint8_t* data, size_t size, size_t at) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i) value |= (at + i < size ? uint32_t{data[at + i]} : 0u) << (8 * i);
  return static_cast<int32_t>(value);
}

Program program;  // large; fixed storage as in a run
RowProgram row_program;
RowValues row_values;
RowScratch row_scratch;

void check_row(const std::string& text, const ExpressionVariables& v, LaneForm form) {
  // Lanes around x, derived from the variables, and at the extremes of int.
  int32_t lanes[24];
  int n = 0;
  for (int32_t d : {0, 1, -1, 2}) lanes[n++] = wrap_add(v.x, d);
  for (int32_t x : {wrap_sub(0, v.x), v.x / 2, wrap_mul(v.x, 3), v.y, v.w, v.h}) lanes[n++] = x;
  for (int32_t x : {0, 1, -1, 2, INT_MIN, INT_MIN + 1, INT_MAX}) lanes[n++] = x;
  compile_row_program(program, row_program);
  prepare_row(row_program, v.y, v.w, v.h, row_values);
  for (int i = 0; i < n; ++i) row_scratch.x[i] = lanes[i];
  const int32_t* values = evaluate_row_block(row_program, row_values, row_scratch, n);
  for (int i = 0; i < n; ++i) {
    expression_variables = {lanes[i], v.y, v.w, v.h};
    const int32_t expected = evaluate_expression(text.c_str()).value;
    const int32_t got = values != nullptr ? values[i] : row_values.uniform[0];
    check(got == expected, "row lane x=" + std::to_string(lanes[i]) + " gave " +
                               std::to_string(got) + ", reference " + std::to_string(expected) +
                               " for " + quoted(text) + " with y=" + std::to_string(v.y) +
                               " w=" + std::to_string(v.w) + " h=" + std::to_string(v.h) +
                               ", " + testing::lane_form_name(form) + " lanes");
  }
}

void check_text(const uint8_t* data, size_t size) {
  const ExpressionVariables variables{read_int(data, size, 0), read_int(data, size, 4),
                                      read_int(data, size, 8), read_int(data, size, 12)};
  std::string text =
      size > 16 ? std::string(reinterpret_cast<const char*>(data) + 16, size - 16) : "";
  text = text.substr(0, std::min(text.find('\0'), size_t{4096}));
  if (normalize_expression(text.data()) == 0) return;
  text.resize(std::strlen(text.c_str()));
  if (text.size() > kMaxExpressionLength) text.resize(kMaxExpressionLength);

  const bool sound = compile_expression(text.c_str(), program);
  expression_variables = variables;
  const Outcome reference = outcome_of(evaluate_expression(text.c_str()));
  const Outcome compiled = outcome_of(run_program(program, variables));
  const std::string context = " for " + quoted(text) + " with x=" + std::to_string(variables.x) +
                              " y=" + std::to_string(variables.y) +
                              " w=" + std::to_string(variables.w) +
                              " h=" + std::to_string(variables.h);
  check(compiled == reference,
        "compiled " + compiled.describe() + ", reference " + reference.describe() + context);
  // Faults depend on the characters alone, so compiling must have known.
  check(sound == !reference.ended,
        "compile_expression said sound=" + std::to_string(sound) + context);
  check(sound ? program.fault == nullptr && program.length > 0 &&
                    program.length <= kMaxInstructions && program.max_depth >= 1 &&
                    program.max_depth <= kMaxProgramDepth
              : program.fault != nullptr && reference.message == program.fault,
        "program fields" + context);
  char listing[64];
  check(disassemble(program, listing, sizeof listing) >= 0, "disassemble" + context);
  // Every form of the lane loops the machine runs gives the reference's values.
  if (sound) testing::for_each_lane_form([&](LaneForm form) { check_row(text, variables, form); });
}

}  // namespace
}  // namespace rulepaint::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  rulepaint::fuzzing::check_text(data, size);
  return 0;
}
