// Nanoseconds per pixel of whole images for the five comparison workloads, at
// three levels: the reference evaluator pixel by pixel, compiled programs
// pixel by pixel, and row evaluation; and row evaluation with the block
// length swept. Pixels go to a sink that keeps nothing.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>

#include "expr/evaluator.h"
#include "image/output_buffer.h"
#include "image/pixel_generator.h"
#include "rulepaint.h"
#include "rules/rule_reader.h"
#include "support/reference_painters.h"
#include "text_input.h"

namespace rulepaint {
namespace {

struct Workload {
  const char* name;
  const char* rules;  // the rule lines of config.txt
};

// The same rule sets as bench/workloads/.
constexpr Workload kWorkloads[] = {
    {"W1_split", "if:x<w/2\nthen:255,0,0\nelse:0,0,255\n"},
    {"W2_gradient", "if:1\nthen:x*255/w,y*255/h,(x+y)%256\n"},
    {"W3_rings",
     "if:((x-w/2)*(x-w/2)+(y-h/2)*(y-h/2))/256%32<16\nthen:x%256,y%256,128\n"
     "if:(x/64+y/64)%2=0\nthen:255,255,255\nelse:0,0,0\n"},
    {"W4_many_rules",
     "if:(x*x+y*y)%97=3&(x+y)%5<2|x*y%89=1\nthen:x%256,y%256,(x+y)%256\n"
     "if:(x*3+y*5)%101=7|(x-y)*(x+y)%83=2&y>9\nthen:255,x*y%256,0\n"
     "if:(x/3*y/5)%67=11&x>y|(x+2*y)%71=5\nthen:0,255,x%256\n"
     "if:(x*y+x+y)%61=13|(x*x-y)%59=17&x<y\nthen:y%256,0,255\n"
     "if:((x+y)*(x+y))%53=19|(x*7-y*3)%47=23\nthen:128,x%256,y%256\n"
     "if:(x%13)*(y%17)%43=29&(x+y)%3=0|x=y\nthen:x*2%256,y*2%256,64\n"
     "if:(x*11+y*13)%41=31|(y*y-x)%37=1&x>9\nthen:200,100,x%256\n"
     "if:(x/7+y/11)%31=3&(x*y)%29<5|x+y=w\nthen:x%256,200,y%256\n"
     "if:1\nthen:(x*y)%256,(x+y*3)%256,(x*7+y)%256\n"},
    {"W5_row_divisors",
     "if:(x*y/(x+1)+y*w/(w-x))%(x%7+2)=0\nthen:x*255/(x+1),y*99/(x+y+1),(x+y)%(x/64+3)*40\n"
     "if:(x*x+y)%(x%13+3)<2\nthen:w*256/(x+1),255,x%(x%17+y%5+1)*15\n"
     "else:y*x/(x%97+1),(x+3*y)/(x%31+2),h*64/(x+1)\n"},
};
constexpr int kWorkloadCount = static_cast<int>(std::size(kWorkloads));

// Rows of the full 4096 width, a band of them: each level sees the same
// pixels; the reference is slow enough that fewer rows do.
constexpr ImageSize kBand{4096, 64};
constexpr ImageSize kReferenceBand{4096, 2};

class NullSink final : public ByteSink {
 public:
  bool write(const uint8_t* bytes, size_t size) override {
    benchmark::DoNotOptimize(bytes);
    benchmark::DoNotOptimize(size);
    return true;
  }
};

// The table the tool would read from these rule lines.
RuleTable read_table(const char* rules) {
  RuleTable table;
  std::FILE* stream = fmemopen(const_cast<char*>(rules), std::strlen(rules), "rb");
  TextInput input(stream);
  int bad_line = 0;
  if (!read_rule_file(input, table, &bad_line)) std::fprintf(stderr, "bad line %d\n", bad_line);
  std::fclose(stream);
  return table;
}

OutputBuffer buffer;  // 256 KiB and up: not on the stack

void count_pixels(benchmark::State& state, ImageSize size, const char* name) {
  const double pixels = static_cast<double>(size.width) * size.height;
  state.counters["per_pixel"] = benchmark::Counter(
      pixels, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.SetLabel(name);
}

// The reference evaluator re-scans every text at every pixel, as a plain
// pixel-by-pixel loop does.
void paint_with_reference(const RuleTable& table, ImageSize size, OutputBuffer& out,
                          ByteSink& sink) {
  expression_variables.w = size.width;
  expression_variables.h = size.height;
  for (int32_t y = 0; y < size.height; ++y) {
    expression_variables.y = y;
    for (int32_t x = 0; x < size.width; ++x) {
      expression_variables.x = x;
      const char(*texts)[kExpressionBytes] = nullptr;
      for (int k = 0; k <= table.last_rule && texts == nullptr; ++k) {
        const Rule& rule = table.rules[k];
        if (evaluate_expression(rule.condition).value != 0) {
          texts = rule.then_expr;
        } else if (rule.has_else) {
          texts = rule.else_expr;
        }
      }
      if (out.fill + 3 > kOutputBlockBytes) out.flush(sink);
      for (int i = 0; i < 3; ++i) {
        out.bytes[out.fill++] =
            texts == nullptr ? 0 : static_cast<uint8_t>(evaluate_expression(texts[i]).value);
      }
    }
  }
  out.flush(sink);
}

void reference(benchmark::State& state) {
  const Workload& workload = kWorkloads[state.range(0)];
  const RuleTable table = read_table(workload.rules);
  NullSink sink;
  for (auto _ : state) paint_with_reference(table, kReferenceBand, buffer, sink);
  count_pixels(state, kReferenceBand, workload.name);
}

void compiled_by_pixel(benchmark::State& state) {
  const Workload& workload = kWorkloads[state.range(0)];
  const RuleTable table = read_table(workload.rules);
  NullSink sink;
  for (auto _ : state) {
    buffer.fill = 0;
    benchmark::DoNotOptimize(testing::generate_pixels_by_pixel(table, kBand, buffer, sink));
  }
  count_pixels(state, kBand, workload.name);
}

// Each image is compiled anew and its painter made, as a process does.
void rows(benchmark::State& state) {
  const Workload& workload = kWorkloads[state.range(0)];
  const RuleTable table = read_table(workload.rules);
  NullSink sink;
  const int block_length = static_cast<int>(state.range(1));
  for (auto _ : state) {
    buffer.fill = 0;
    benchmark::DoNotOptimize(
        testing::generate_pixels_in_rows(table, kBand, buffer, sink, block_length));
  }
  count_pixels(state, kBand, workload.name);
}

// Painting alone on `workers` workers, the caller one of them: an image into
// a sink that keeps nothing, so that writing costs nothing and every worker
// paints. Wall time is what scales; on one worker it is the whole pixel stage
// of a run, pieces and blocks included, beside `rows`.
void workers(benchmark::State& state) {
  const Workload& workload = kWorkloads[state.range(0)];
  const RuleTable table = read_table(workload.rules);
  constexpr ImageSize kImage{4096, 1024};
  NullSink sink;
  const int count = static_cast<int>(state.range(1));
  for (auto _ : state) {
    buffer.fill = 0;
    benchmark::DoNotOptimize(generate_pixels(table, kImage, buffer, sink, PaintOptions{count}));
  }
  count_pixels(state, kImage, workload.name);
}

// Tall images of a few pixels' width on one worker: below kColumnWidth they are
// painted a column at a time, from it on a row at a time; both should cost
// about the same per pixel at the width where one takes over from the other.
void narrow(benchmark::State& state) {
  const Workload& workload = kWorkloads[state.range(0)];
  const RuleTable table = read_table(workload.rules);
  const ImageSize size{static_cast<int32_t>(state.range(1)), 65535};
  NullSink sink;
  for (auto _ : state) {
    buffer.fill = 0;
    benchmark::DoNotOptimize(generate_pixels(table, size, buffer, sink, PaintOptions{1}));
  }
  count_pixels(state, size, workload.name);
}

// The facts of a whole 4096 x 4096 picture on every worker, as the checker
// gathers them, beside the whole run of rulepaint in bench/compare; and the
// same painting into a sink that keeps nothing, without facts.
void facts(benchmark::State& state) {
  const Workload& workload = kWorkloads[state.range(0)];
  const RuleTable table = read_table(workload.rules);
  constexpr ImageSize kImage{4096, 4096};
  for (auto _ : state) benchmark::DoNotOptimize(gather_facts(table, kImage).facts.pixels);
  count_pixels(state, kImage, workload.name);
}

void painting(benchmark::State& state) {
  const Workload& workload = kWorkloads[state.range(0)];
  const RuleTable table = read_table(workload.rules);
  constexpr ImageSize kImage{4096, 4096};
  NullSink sink;
  for (auto _ : state) {
    buffer.fill = 0;
    benchmark::DoNotOptimize(generate_pixels(table, kImage, buffer, sink));
  }
  count_pixels(state, kImage, workload.name);
}

BENCHMARK(facts)->DenseRange(0, kWorkloadCount - 1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(painting)->DenseRange(0, kWorkloadCount - 1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(reference)->DenseRange(0, kWorkloadCount - 1)->Unit(benchmark::kMillisecond);
BENCHMARK(compiled_by_pixel)->DenseRange(0, kWorkloadCount - 1)->Unit(benchmark::kMillisecond);
// The shipped block length, then the sweep.
BENCHMARK(rows)
    ->ArgsProduct({benchmark::CreateDenseRange(0, kWorkloadCount - 1, 1), {kRowBlock}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(rows)
    ->Name("rows_block_sweep")
    ->ArgsProduct({benchmark::CreateDenseRange(0, kWorkloadCount - 1, 1),
                   {16, 32, 64, 128, 256, 512, 1024}})
    ->Unit(benchmark::kMillisecond);

BENCHMARK(workers)
    ->ArgsProduct({{3}, {1, 2, 4, 8, 16}})
    ->Args({0, 1})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(narrow)->ArgsProduct({{2, 3}, {1, 16, 64, 127, 128, 256}})->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace rulepaint

BENCHMARK_MAIN();
