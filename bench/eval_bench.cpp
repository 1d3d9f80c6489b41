// One evaluation of a typical rule text per iteration, x walking along a row
// as in the pixel stage: the reference re-scans the text, the compiled form
// runs its program.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <iterator>

#include "expr/evaluator.h"
#include "expr/program.h"
#include "rulepaint.h"

namespace rulepaint {
namespace {

constexpr const char* kTexts[] = {
    "255",                        // a constant colour
    "x<w/2",                      // a split condition
    "x*255/w",                    // a horizontal ramp
    "(x*x+y*y)%256",              // rings
    "(x/8+y/8)%2=0&x<w-1|y>h/2",  // a checker board with a border
};
constexpr int32_t kRowWidth = 1024;

void reference(benchmark::State& state) {
  const char* text = kTexts[state.range(0)];
  expression_variables = ExpressionVariables{0, 37, kRowWidth, 768};
  int32_t x = 0;
  for (auto _ : state) {
    expression_variables.x = x;
    benchmark::DoNotOptimize(evaluate_expression(text).value);
    x = x + 1 == kRowWidth ? 0 : x + 1;
  }
  state.SetLabel(text);
}

void compiled(benchmark::State& state) {
  const char* text = kTexts[state.range(0)];
  Program program;
  if (!compile_expression(text, program)) {
    state.SkipWithError("text faults");
    return;
  }
  ExpressionVariables variables{0, 37, kRowWidth, 768};
  for (auto _ : state) {
    benchmark::DoNotOptimize(run_program(program, variables).value);
    variables.x = variables.x + 1 == kRowWidth ? 0 : variables.x + 1;
  }
  state.SetLabel(text);
}

BENCHMARK(reference)->DenseRange(0, static_cast<int>(std::size(kTexts)) - 1);
BENCHMARK(compiled)->DenseRange(0, static_cast<int>(std::size(kTexts)) - 1);

}  // namespace
}  // namespace rulepaint

BENCHMARK_MAIN();
