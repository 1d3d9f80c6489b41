#include "image/pixel_generator.h"

#include <algorithm>
#include <memory>

#include "image/paint_plan.h"

namespace rulepaint {
namespace {

// Takes every byte and keeps none: facts are gathered without writing.
class NoBytes final : public ByteSink {
 public:
  bool write(const uint8_t*, size_t) override { return true; }
};

// Workers enough for the pieces there are, within 1 and kMaxWorkers.
int workers_for(int asked, int64_t pixels) {
  const int64_t pieces = pixels / kPiecePixels + 1;
  const int64_t wanted = asked > 0 ? asked : worker_count();
  return static_cast<int>(std::clamp<int64_t>(std::min(wanted, pieces), 1, kMaxWorkers));
}

// The painters of one painting, one a worker, each with its own facts when
// they are gathered, and each seen through a SampledPainter where only some
// pixels are painted.
class Crew {
 public:
  // Facts with bytes or without them; bytes alone.
  enum Work { bytes, facts_and_bytes, facts_only };
  Crew(const PaintPlan& plan, int workers, Work work) : facts_(work != bytes ? workers : 0) {
    for (int w = 0; w < workers; ++w) {
      PainterWork painter_work{work != bytes ? &facts_[static_cast<size_t>(w)] : nullptr,
                               work != facts_only};
      painters_.push_back(plan.painter(painter_work));
      pointers_.push_back(painters_.back().get());
    }
  }

  // Every painter seen as painting only `rows` of the picture, none past
  // `limit`, where it faults with `limit_fault`.
  void sample(int32_t width, std::span<const RowRange> rows, int64_t limit,
              const char* limit_fault) {
    for (size_t w = 0; w < painters_.size(); ++w) {
      samplers_.push_back(
          std::make_unique<SampledPainter>(*painters_[w], width, rows, limit, limit_fault));
      pointers_[w] = samplers_.back().get();
    }
  }

  std::span<RangePainter* const> painters() const { return pointers_; }

  PaintFacts merged_facts() const {
    PaintFacts all;
    for (const PaintFacts& one : facts_) all.merge(one);
    return all;
  }

 private:
  std::vector<PaintFacts> facts_;
  std::vector<std::unique_ptr<RangePainter>> painters_;
  std::vector<std::unique_ptr<SampledPainter>> samplers_;
  std::vector<RangePainter*> pointers_;
};

// Painting done past the first fault, on other workers, is in the facts of
// a first painting; this second one over exactly the pixels before the fault
// (of the sample of `rows`, `pixels` in all) has none past it.
PaintFacts facts_before_fault(const PaintPlan& plan, std::span<const RowRange> rows,
                              int64_t pixels, const PaintOutcome& outcome, int workers) {
  Crew crew(plan, workers, Crew::facts_only);
  crew.sample(plan.size().width, rows, outcome.fault_pixel, outcome.fault);
  const std::unique_ptr<OutputBuffer> buffer(new OutputBuffer);
  NoBytes sink;
  paint_in_order(ImageSize{plan.size().width, static_cast<int32_t>(pixels / plan.size().width)},
                 crew.painters(), *buffer, sink, WorkerStart::all);
  return crew.merged_facts();
}

}  // namespace

PixelResult generate_pixels(const RuleTable& table, ImageSize size, OutputBuffer& buffer,
                            ByteSink& sink) {
  return generate_pixels(table, size, buffer, sink, PaintOptions{});
}

PixelResult generate_pixels(const RuleTable& table, ImageSize size, OutputBuffer& buffer,
                            ByteSink& sink, const PaintOptions& options) {
  const int64_t pixels = int64_t{size.width} * size.height;
  const PaintPlan plan(table, size, options.facts != nullptr);
  const int workers = plan.workers(workers_for(options.workers, pixels));
  const Crew crew(plan, workers, options.facts != nullptr ? Crew::facts_and_bytes : Crew::bytes);
  const PaintOutcome outcome = paint_in_order(size, crew.painters(), buffer, sink, options.start);
  if (options.facts != nullptr) {
    *options.facts = outcome.fault == nullptr
                         ? crew.merged_facts()
                         : facts_before_fault(plan, {}, pixels, outcome, workers);
  }
  return PixelResult{outcome.fault, outcome.write_failed};
}

BandResult paint_rows(const RuleTable& table, ImageSize size, int32_t first_row,
                      int32_t row_count, ByteSink& sink) {
  BandResult result;
  const int32_t first = std::clamp(first_row, 0, size.height);
  const int32_t end = static_cast<int32_t>(
      std::clamp<int64_t>(int64_t{first_row} + std::max(row_count, 0), first, size.height));
  if (size.width <= 0 || first >= end) return result;
  const PaintPlan plan(table, size);
  Crew crew(plan, 1, Crew::bytes);
  const RowRange band{first, end - first};
  crew.sample(size.width, {&band, 1}, int64_t{size.width} * band.count, nullptr);
  const std::unique_ptr<OutputBuffer> buffer(new OutputBuffer);
  const PaintOutcome outcome =
      paint_in_order(ImageSize{size.width, band.count}, crew.painters(), *buffer, sink);
  result.fault = outcome.fault;
  result.fault_pixel = outcome.fault_pixel;
  result.write_failed = outcome.write_failed;
  return result;
}

FactsResult gather_facts(const RuleTable& table, ImageSize size, std::span<const RowRange> rows,
                         int workers) {
  FactsResult result;
  std::vector<RowRange> sample;
  for (const RowRange& range : rows) {
    const int32_t first = std::clamp(range.first, 0, size.height);
    const int32_t end = static_cast<int32_t>(
        std::clamp<int64_t>(int64_t{range.first} + range.count, first, size.height));
    if (first < end) sample.push_back(RowRange{first, end - first});
  }
  if (rows.empty() && size.height > 0) sample.push_back(RowRange{0, size.height});
  int64_t height = 0;
  for (const RowRange& range : sample) height += range.count;
  const int64_t pixels = int64_t{size.width} * height;
  if (pixels == 0) return result;
  workers = workers_for(workers, pixels);
  const PaintPlan plan(table, size, true);
  Crew crew(plan, workers, Crew::facts_only);
  crew.sample(size.width, sample, pixels, nullptr);
  const std::unique_ptr<OutputBuffer> buffer(new OutputBuffer);
  NoBytes sink;
  const PaintOutcome outcome =
      paint_in_order(ImageSize{size.width, static_cast<int32_t>(height)}, crew.painters(),
                     *buffer, sink, WorkerStart::all);
  if (outcome.fault == nullptr) {
    result.facts = crew.merged_facts();
    return result;
  }
  result.facts = facts_before_fault(plan, sample, pixels, outcome, workers);
  result.fault = outcome.fault;
  int64_t row = outcome.fault_pixel / size.width;
  for (const RowRange& range : sample) {
    if (row < range.count) {
      result.fault_y = static_cast<int32_t>(range.first + row);
      break;
    }
    row -= range.count;
  }
  result.fault_x = static_cast<int32_t>(outcome.fault_pixel % size.width);
  return result;
}

std::vector<RowRange> every_kth_row(ImageSize size, int32_t k) {
  std::vector<RowRange> rows;
  if (k <= 0) return rows;
  for (int64_t y = 0; y < size.height; y += k) rows.push_back(RowRange{static_cast<int32_t>(y), 1});
  return rows;
}

}  // namespace rulepaint
