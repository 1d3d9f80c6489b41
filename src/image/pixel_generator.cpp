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

// A worker's painter, made by the worker when it first paints: most runs
// start few of their workers, and a painter's storage costs pages.
class PainterOnDemand final : public RangePainter {
 public:
  PainterOnDemand(const PaintPlan& plan, PainterWork work) : plan_(plan), work_(work) {}
  int64_t paint(int64_t first, int64_t count, uint8_t* out, const char*& fault) override {
    return made().paint(first, count, out, fault);
  }
  int64_t piece_pixels() const override { return made().piece_pixels(); }
  uint8_t* bytes_in_place(int64_t first, int64_t count, size_t before) const override {
    return made().bytes_in_place(first, count, before);
  }

 private:
  // Called by its one worker only (or before the painting starts).
  RangePainter& made() const {
    if (!painter_) painter_ = plan_.painter(work_);
    return *painter_;
  }

  const PaintPlan& plan_;
  PainterWork work_;
  mutable std::unique_ptr<RangePainter> painter_;
};

// The painters of one painting, one a worker (the first made at once, the
// others when their workers first paint), each with its own facts when
// they are gathered, and each seen through a SampledPainter where only some
// pixels are painted.
class Crew {
 public:
  Crew(const PaintPlan& plan, int workers, PainterWork work)
      : facts_(work.facts != nullptr ? workers : 0) {
    for (int w = 0; w < workers; ++w) {
      if (work.facts != nullptr) work.facts = &facts_[static_cast<size_t>(w)];
      painters_.push_back(w == 0 ? plan.painter(work) : std::make_unique<PainterOnDemand>(plan, work));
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

// Paints the sample of `rows` (`height` rows in all) with `crew`, its bytes
// to nowhere, stopping at `limit` (the sample's size: nowhere).
PaintOutcome paint_sample(const PaintPlan& plan, Crew& crew, std::span<const RowRange> rows,
                          int64_t height, int64_t limit) {
  // The end of the pixels wanted looks like a fault to the writer.
  static constexpr char kLimit[] = "the end of the pixels wanted\n";
  crew.sample(plan.size().width, rows, limit, kLimit);
  const std::unique_ptr<OutputBuffer> buffer(new OutputBuffer);
  NoBytes sink;
  PaintOutcome outcome = paint_in_order(
      ImageSize{plan.size().width, static_cast<int32_t>(height)}, crew.painters(), *buffer, sink,
      WorkerStart::all);
  if (outcome.fault == kLimit) outcome = PaintOutcome{};
  return outcome;
}

// The facts of the sample's pixels before `limit`, which no fault reaches:
// gathering alone, without painting, knows them.
PaintFacts facts_before(const PaintPlan& plan, std::span<const RowRange> rows, int64_t height,
                        int64_t limit, int workers) {
  if (limit <= 0) return PaintFacts{};
  PaintFacts each;  // stands for every worker's own
  Crew crew(plan, workers, PainterWork{&each, false, true});
  paint_sample(plan, crew, rows, height, limit);
  return crew.merged_facts();
}

}  // namespace

PixelResult generate_pixels(const RuleTable& table, ImageSize size, OutputBuffer& buffer,
                            ByteSink& sink) {
  return generate_pixels(table, size, buffer, sink, PaintOptions{});
}

PixelResult generate_pixels(const RuleTable& table, ImageSize size, OutputBuffer& buffer,
                            ByteSink& sink, const PaintOptions& options,
                            std::shared_ptr<const CompiledRules> compiled) {
  const int64_t pixels = int64_t{size.width} * size.height;
  const PaintPlan plan(table, size, false, compiled);
  const int workers = workers_for(options.workers, pixels);
  const Crew crew(plan, plan.workers(workers), PainterWork{});
  const PaintOutcome outcome = paint_in_order(size, crew.painters(), buffer, sink, options.start);
  if (options.facts != nullptr) {
    // The painting found the first fault; the facts of the pixels before it come after.
    const RowRange all{0, size.height};
    *options.facts = facts_before(PaintPlan(table, size, true, compiled), {&all, 1},
                                  size.height,
                                  outcome.fault != nullptr ? outcome.fault_pixel : pixels, workers);
  }
  PixelResult result;
  result.fault = outcome.fault;
  result.write_failed = outcome.write_failed;
  if (outcome.fault != nullptr) {
    result.fault_pixel = outcome.fault_pixel;
    result.fault_site = fault_site(outcome.fault);
  }
  return result;
}

BandResult paint_rows(const RuleTable& table, ImageSize size, int32_t first_row,
                      int32_t row_count, ByteSink& sink,
                      std::shared_ptr<const CompiledRules> compiled) {
  BandResult result;
  const int32_t first = std::clamp(first_row, 0, size.height);
  const int32_t end = static_cast<int32_t>(
      std::clamp<int64_t>(int64_t{first_row} + std::max(row_count, 0), first, size.height));
  if (size.width <= 0 || first >= end) return result;
  const PaintPlan plan(table, size, false, std::move(compiled));
  Crew crew(plan, 1, PainterWork{});
  const RowRange band{first, end - first};
  crew.sample(size.width, {&band, 1}, int64_t{size.width} * band.count, nullptr);
  const std::unique_ptr<OutputBuffer> buffer(new OutputBuffer);
  const PaintOutcome outcome =
      paint_in_order(ImageSize{size.width, band.count}, crew.painters(), *buffer, sink);
  result.fault = outcome.fault;
  result.fault_pixel = outcome.fault_pixel;
  result.write_failed = outcome.write_failed;
  result.fault_site = fault_site(outcome.fault);
  return result;
}

FactsResult gather_facts(const RuleTable& table, ImageSize size, std::span<const RowRange> rows,
                         int workers, std::shared_ptr<const CompiledRules> compiled) {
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
  const PaintPlan plan(table, size, true, std::move(compiled));
  // Painting finds the first fault, where one may be met; gathering then
  // knows the facts of every pixel before it.
  PaintOutcome outcome;
  if (plan.can_fault()) {
    Crew crew(plan, workers, PainterWork{nullptr, false});
    outcome = paint_sample(plan, crew, sample, height, pixels);
  }
  result.facts = facts_before(plan, sample, height,
                              outcome.fault != nullptr ? outcome.fault_pixel : pixels, workers);
  if (outcome.fault == nullptr) return result;
  result.fault = outcome.fault;
  result.fault_site = fault_site(outcome.fault);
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
