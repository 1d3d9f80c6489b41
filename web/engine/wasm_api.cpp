// The engine's entry points for the playground's Web Workers (and for the npm
// package that wraps the same build). Every call works in the current folder,
// which the caller sets. The calls below return a Result that the caller owns
// and frees with rp_free: nothing of a call outlives it in the engine.
//
//   rp_tool_run(limit)        a whole run of rulepaint, as the tool runs it.
//   rp_header()               the template's first 54 bytes as the run would read
//                             them (line 1's name opened as the tool opens it),
//                             read once for a paint and handed to the calls below.
//   rp_band(k, bands, limit, header, size)
//                             the run as the tool runs it up to the pixels, which
//                             are painted (by paint_rows) for band k of `bands`
//                             only: rows [k h / bands, (k + 1) h / bands) in file
//                             order (y = 0 first) for the height h the run read,
//                             kept in memory as RGBA in canvas order (the band's
//                             top row first). The output is opened and closed as
//                             the tool would, and removed again when the run
//                             created it.
//   rp_map(k, bands, limit, header, size)
//                             which rule and branch serve each pixel of band k, as
//                             rp_band cuts it: one byte a pixel in canvas order,
//                             2 r for the then branch of rule r, 2 r + 1 for its
//                             else, 254 where no rule serves, 255 at a fault.
//   rp_template(w, h)         the header rulepaint-template writes for w x h.
//   rp_report()               what `rulepaint-check --format=json config.txt` prints,
//                             and the trace it was read from.
//   rp_look_band(k, bands)    a look at the run whose painting, which only finds
//                             the first fault, paints band k of `bands` (rows
//                             as rp_band cuts them): a caller with several
//                             engines paints a large picture's look in bands.
//   rp_report_banded(w, h, x, y)
//                             rp_report, its look taking the bands' outcome for
//                             a w x h picture (first fault at (x, y) in file
//                             order; x = -1 for none) in place of painting,
//                             where it fits (see RunOptions::bands_painted):
//                             the same report and trace as rp_report's.
//   rp_look()                 the trace of a look at the run, as JSON.
//   rp_pixel(x, y, limit, header, size)
//                             the rule and branch that serve pixel (x, y).
//   rp_free(result)
//   rp_folder(start, config, host, confined)
//                             where the calls after it resolve names (see
//                             folder_files.h); until it is called, from the
//                             current folder, with no host and not confined.
//
// A run whose picture (54 + 3 x width x height bytes, from the header that run
// read) is larger than `limit` bytes paints nothing: its status is kRefused.
// `header` (`size` bytes, at most 54; a negative size hands none) is what
// rp_header read for this paint: a template that is no regular file (a
// device such as /dev/urandom gives other bytes at every read) is read as
// those bytes, so that every band, the map and the inspector see one header.
// A regular file is opened as the tool opens it (its bytes are the same in
// every worker's folder, and the run compares it with the output).
//
// What a Result holds, read with rp_value(result, i) and rp_bytes(result, k) /
// rp_size(result, k):
//   rp_tool_run: value 0 the exit status (or kRefused, -2), 1 the RunEnding, 3
//               the width, 4 the height; bytes 0 what the run printed.
//   rp_band:    values 0, 1, 3 and 4 as rp_tool_run, 5 the pixels of the band
//               finished (all of them unless the band faults), 6 whether a
//               header was read, 7 whether the output was opened; bytes 0 what the run printed, 1 the
//               fault's message (empty without one), 2 the band's RGBA,
//               3 the header the run read, 4 the output's name as read.
//   rp_header:  value 0 whether the template opened, 1 whether it is a regular
//               file, 2 and 3 the width and height it gives (0 when short);
//               bytes 0 what was read of it (up to 54 bytes).
//   rp_map:     value 0 as rp_pixel's, 3 and 4 the width and height; bytes 2
//               the codes.
//   rp_template: values 0 and 1 whether the file size and the image size fit
//               their fields; bytes 1 the 54 bytes.
//   rp_report:  bytes 1 the report, 2 the trace of the look it was made from.
//   rp_look:    bytes 1 the JSON.
//   rp_look_band: value 0 whether the look reached its painting (the rules and
//               the header read, every pixel's bytes known or painted), 1
//               whether the band met a fault, 2 its x, 5 its y in file order,
//               3 and 4 the width and height.
//   rp_report_banded: as rp_report.
//   Every call: bytes 5 why the call cannot be answered (a name left a
//               confined folder); empty when it can.
//   rp_pixel:   value 0 the serving rule (-1: none; kRefused: the run stops
//               before painting), 1 the branch (0 none, 1 then, 2 else), 2 to 4
//               the pixel's bytes in file order; bytes 1 the fault's message.
#include <emscripten/emscripten.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <string>

#include "check/check.h"
#include "look.h"
#include "check/render.h"
#include "run_trace_json.h"
#include "folder_files.h"
#include "image/bitmap_header.h"
#include "image/compiled_rules.h"
#include "image/pixel_generator.h"
#include "look_files.h"
#include "rulepaint.h"
#include "run_control.h"
#include "run_trace.h"
#include "text_input.h"

namespace {

constexpr int kRefused = -2;
constexpr int kValues = 8;
constexpr int kByteFields = 6;
constexpr int kRefusal = 5;  // the byte field of a call that cannot be answered

}  // namespace

struct Result {
  int32_t values[kValues] = {};
  std::string bytes[kByteFields];
};

// The page or package sizes a file in memory once for the bytes it will get.
EM_JS(void, presize_in_js, (const char* path, double bytes), {
  if (Module["presize"]) Module["presize"](UTF8ToString(path), bytes);
});

namespace {

// The folder rp_folder set, for the calls that follow; the engine runs one
// call at a time.
bool folder_set = false;
rulepaint::engine::Folder folder_given;

void presize(const std::string& path, uint64_t bytes) {
  presize_in_js(path.c_str(), static_cast<double>(bytes));
}

rulepaint::engine::Folder current_folder() {
  if (folder_set) return folder_given;
  char here[4096];
  rulepaint::engine::Folder folder;
  folder.start = getcwd(here, sizeof here) != nullptr ? here : "";
  if (folder.start == "/") folder.start.clear();
  folder.config = folder.start + "/config.txt";
  folder.presize = presize;
  return folder;
}

// A run of `options` through `files`, its names resolved in the current
// folder; a name that left a confined folder goes to `result`.
int run_in_folder(rulepaint::RunFiles& files, rulepaint::MessageSink* messages,
                  const rulepaint::RunOptions& options, rulepaint::RunTrace& trace,
                  Result& result) {
  rulepaint::engine::FolderFiles folder(files, current_folder());
  const int status = rulepaint::run_job(folder, messages, options, trace);
  result.bytes[kRefusal] = folder.escaped();
  return status;
}

// A look at the run in the current folder.
std::unique_ptr<rulepaint::RunTrace> look_in_folder(rulepaint::RunOptions options, Result& result) {
  auto trace = std::make_unique<rulepaint::RunTrace>();
  rulepaint::LookFiles files(current_folder().config);
  options.mode = rulepaint::RunMode::look;
  run_in_folder(files, nullptr, options, *trace, result);
  return trace;
}

}  // namespace

namespace {
// The template's bytes as rp_header read them for this paint.
struct HandedHeader {
  const uint8_t* bytes = nullptr;
  int32_t size = -1;  // negative: none handed
};

HandedHeader handed(const uint8_t* bytes, int32_t size) {
  return {bytes, size > rulepaint::kHeaderBytes ? rulepaint::kHeaderBytes : size};
}

bool is_regular(std::FILE* stream) {
  struct stat info {};
  return fstat(fileno(stream), &info) == 0 && S_ISREG(info.st_mode);
}

// The template open of a run (its second open for reading, after config.txt)
// with a header handed over: a stream that is no regular file is read as
// the handed bytes instead. Opening still goes through `open`, so that
// whether it opens at all is the tool's answer.
class TemplateOpens {
 public:
  explicit TemplateOpens(HandedHeader header) : header_(header) {}
  template <class Open>
  std::FILE* open(const char* name, Open&& open) {
    std::FILE* stream = open(name);
    if (++opens_ != 2 || stream == nullptr || header_.size < 0 || is_regular(stream)) return stream;
    std::fclose(stream);
    std::FILE* copy = std::tmpfile();
    if (copy == nullptr) return nullptr;
    if (header_.size > 0) std::fwrite(header_.bytes, 1, static_cast<size_t>(header_.size), copy);
    std::rewind(copy);
    return copy;
  }

 private:
  HandedHeader header_;
  int opens_ = 0;
};

// A look's files with the handed header.
class LookWithHeader final : public rulepaint::RunFiles {
 public:
  LookWithHeader(HandedHeader header, const std::string& config) : look_(config), opens_(header) {}
  std::FILE* open_for_reading(const char* name) override {
    return opens_.open(name, [this](const char* n) { return look_.open_for_reading(n); });
  }
  bool stat_name(const char* name, struct stat& info) override { return look_.stat_name(name, info); }
  rulepaint::ByteSink* open_output(const char* name) override { return look_.open_output(name); }
  bool close_output() override { return look_.close_output(); }
  void describe_last_open(rulepaint::OpenRecord& open) override { look_.describe_last_open(open); }
  uint64_t output_size_limit() const override { return look_.output_size_limit(); }
  std::string forecast_note(const char* name) override { return look_.forecast_note(name); }

 private:
  rulepaint::LookFiles look_;
  TemplateOpens opens_;
};

// The run's files for one band: inputs and the output's open as the tool
// does them, no bytes written, and only the band's rows painted, into memory.
class BandFiles final : public rulepaint::RunFiles {
 public:
  BandFiles(int band, int bands, HandedHeader header, Result& result)
      : band_(band), bands_(bands), result_(result), opens_(header) {}
  ~BandFiles() override {
    close_output();
    if (!created_.empty()) std::remove(created_.c_str());
  }

  std::FILE* open_for_reading(const char* name) override {
    return opens_.open(name, [this](const char* n) { return real_.open_for_reading(n); });
  }
  bool stat_name(const char* name, struct stat& info) override {
    return real_.stat_name(name, info);
  }
  rulepaint::ByteSink* open_output(const char* name) override {
    struct stat info {};
    const bool existed = ::stat(name, &info) == 0;
    output_ = std::fopen(name, "wb");
    if (output_ == nullptr) return nullptr;
    if (!existed) created_ = name;
    return &sink_;
  }
  bool close_output() override {
    if (output_ == nullptr) return true;
    const bool closed = std::fclose(output_) == 0;
    output_ = nullptr;
    return closed;
  }
  rulepaint::PixelResult paint(const rulepaint::RuleTable& table,
                               std::shared_ptr<const rulepaint::CompiledRules> rules,
                               rulepaint::ImageSize size, rulepaint::OutputBuffer& buffer,
                               rulepaint::ByteSink&) override;

 private:
  class : public rulepaint::ByteSink {
    bool write(const uint8_t*, size_t) override { return true; }
  } sink_;
  int band_;
  int bands_;
  Result& result_;
  rulepaint::RealFiles real_;
  TemplateOpens opens_;
  std::FILE* output_ = nullptr;
  std::string created_;  // the output's name, when this run made it
};

// Pixel bytes of rows [first, end) as they come in file order (blue, green,
// red), into RGBA with the band's top row first, as a canvas takes them.
class RgbaSink final : public rulepaint::ByteSink {
 public:
  RgbaSink(std::string& rgba, int32_t width, int32_t rows)
      : rgba_(reinterpret_cast<uint8_t*>(rgba.data())), width_(width), rows_(rows) {}
  bool write(const uint8_t* bytes, size_t size) override {
    size_t i = 0;
    while (i < size) {
      const uint64_t pixel = at_ / 3;
      const uint64_t row = pixel / width_;
      const uint64_t x = pixel % width_;
      uint8_t* out = rgba_ + 4 * ((rows_ - 1 - row) * width_ + x);
      if (at_ % 3 == 0 && size - i >= 3) {
        // Whole pixels, up to the end of the row.
        const uint64_t left = width_ - x;
        const uint64_t n = (size - i) / 3 < left ? (size - i) / 3 : left;
        for (uint64_t k = 0; k < n; ++k, out += 4, i += 3) {
          out[0] = bytes[i + 2];
          out[1] = bytes[i + 1];
          out[2] = bytes[i];
          out[3] = 255;
        }
        at_ += 3 * n;
        continue;
      }
      // A pixel split between two writes.
      const int channel = static_cast<int>(at_ % 3);
      out[2 - channel] = bytes[i++];
      if (channel == 2) out[3] = 255;
      ++at_;
    }
    return true;
  }

 private:
  uint8_t* rgba_;
  uint64_t width_;
  uint64_t rows_;
  uint64_t at_ = 0;
};

rulepaint::PixelResult BandFiles::paint(const rulepaint::RuleTable& table,
                                        std::shared_ptr<const rulepaint::CompiledRules> rules,
                                        rulepaint::ImageSize size, rulepaint::OutputBuffer&,
                                        rulepaint::ByteSink&) {
  const int bands = bands_ < 1 ? 1 : bands_;
  const int band = band_ < 0 ? 0 : band_ >= bands ? bands - 1 : band_;
  const auto row = [&](int k) { return static_cast<int32_t>(int64_t{k} * size.height / bands); };
  const int32_t first = row(band);
  const int32_t rows = row(band + 1) - first;
  std::string& rgba = result_.bytes[2];
  rgba.assign(4 * static_cast<size_t>(size.width) * rows, '\0');
  result_.values[5] = 0;
  if (rows == 0 || size.width == 0) return {};
  RgbaSink sink(rgba, size.width, rows);
  const rulepaint::BandResult painted =
      rulepaint::paint_rows(table, size, first, rows, sink, std::move(rules));
  result_.values[5] = static_cast<int32_t>(
      painted.fault != nullptr ? painted.fault_pixel : int64_t{size.width} * rows);
  rulepaint::PixelResult result;
  result.fault = painted.fault;
  result.write_failed = painted.write_failed;
  if (painted.fault != nullptr) {
    result.fault_pixel = int64_t{size.width} * first + painted.fault_pixel;
    result.fault_site = painted.fault_site;
  }
  return result;
}

class MemoryMessages final : public rulepaint::MessageSink {
 public:
  explicit MemoryMessages(std::string& out) : out_(out) {}
  void print(const char* message) override { out_ += message; }

 private:
  std::string& out_;
};

rulepaint::RunOptions limited(double limit) {
  return {rulepaint::RunMode::tool, limit <= 0 ? 0 : static_cast<uint64_t>(limit)};
}

// The status, ending and size of a finished run into `result`.
void record_run(const rulepaint::RunTrace& trace, int status, Result& result) {
  result.values[0] = trace.ending == rulepaint::RunEnding::over_limit ? kRefused : status;
  result.values[1] = static_cast<int32_t>(trace.ending);
  result.values[3] = trace.size.width;
  result.values[4] = trace.size.height;
}

// The trace of a look at the run with the handed header, when it reaches the
// pixels of a picture no larger than `limit` bytes.
std::unique_ptr<const rulepaint::RunTrace> look_at_pixels(double limit, HandedHeader header,
                                                          Result& result) {
  auto trace = std::make_unique<rulepaint::RunTrace>();
  LookWithHeader files(header, current_folder().config);
  // The limit makes a larger picture's look end as over_limit, painting nothing.
  const uint64_t byte_limit = limit <= 0 ? 0 : static_cast<uint64_t>(limit);
  run_in_folder(files, nullptr, {rulepaint::RunMode::look, byte_limit}, *trace, result);
  const bool paints = trace->ending == rulepaint::RunEnding::complete ||
                      trace->ending == rulepaint::RunEnding::evaluation_fault;
  return paints && trace->compiled != nullptr ? std::move(trace) : nullptr;
}


}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE Result* rp_tool_run(double limit) {
  auto result = std::make_unique<Result>();
  rulepaint::RealFiles files;
  MemoryMessages messages(result->bytes[0]);
  auto trace = std::make_unique<rulepaint::RunTrace>();
  const int status = run_in_folder(files, &messages, limited(limit), *trace, *result);
  record_run(*trace, status, *result);
  return result.release();
}

EMSCRIPTEN_KEEPALIVE Result* rp_header() {
  auto result = std::make_unique<Result>();
  rulepaint::RealFiles real;
  // The template's name resolved as the run resolves it.
  rulepaint::engine::FolderFiles files(real, current_folder());
  std::FILE* config = files.open_for_reading("config.txt");
  if (config == nullptr) return result.release();
  char name[rulepaint::kNameLineBytes];
  {
    rulepaint::TextInput input(config);
    rulepaint::read_name(input, name);
  }
  std::fclose(config);
  std::FILE* stream = files.open_for_reading(name);
  result->bytes[kRefusal] = files.escaped();
  if (stream == nullptr) return result.release();
  result->values[0] = 1;
  result->values[1] = is_regular(stream) ? 1 : 0;
  std::string& bytes = result->bytes[0];
  bytes.assign(rulepaint::kHeaderBytes, '\0');
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), stream));
  std::fclose(stream);
  if (bytes.size() == rulepaint::kHeaderBytes) {
    uint8_t header[rulepaint::kHeaderBytes];
    std::memcpy(header, bytes.data(), sizeof header);
    const rulepaint::ImageSize size = rulepaint::header_size(header);
    result->values[2] = size.width;
    result->values[3] = size.height;
  }
  return result.release();
}

EMSCRIPTEN_KEEPALIVE Result* rp_band(int band, int bands, double limit, const uint8_t* header,
                                     int32_t header_size) {
  auto result = std::make_unique<Result>();
  auto trace = std::make_unique<rulepaint::RunTrace>();
  int status = 0;
  {
    BandFiles files(band, bands, handed(header, header_size), *result);
    MemoryMessages messages(result->bytes[0]);
    status = run_in_folder(files, &messages, limited(limit), *trace, *result);
  }
  record_run(*trace, status, *result);
  result->values[6] = trace->header_read ? 1 : 0;
  result->values[7] = trace->output_opened ? 1 : 0;
  if (trace->paint.fault != nullptr) result->bytes[1] = trace->paint.fault;
  if (trace->header_read) {
    result->bytes[3].assign(reinterpret_cast<const char*>(trace->header), rulepaint::kHeaderBytes);
  }
  result->bytes[4] = trace->names[1].name;
  return result.release();
}

EMSCRIPTEN_KEEPALIVE Result* rp_map(int band, int bands, double limit, const uint8_t* header,
                                    int32_t header_size) {
  auto result = std::make_unique<Result>();
  const auto trace = look_at_pixels(limit, handed(header, header_size), *result);
  if (trace == nullptr) {
    result->values[0] = kRefused;
    return result.release();
  }
  const rulepaint::ImageSize size = trace->size;
  result->values[3] = size.width;
  result->values[4] = size.height;
  const int32_t n = bands < 1 ? 1 : bands;
  const int32_t k = band < 0 ? 0 : band >= n ? n - 1 : band;
  const auto row = [&](int32_t i) { return static_cast<int32_t>(int64_t{i} * size.height / n); };
  const int32_t first = row(k);
  const int32_t end = row(k + 1);
  std::string& codes = result->bytes[2];
  codes.assign(static_cast<size_t>(size.width) * (end - first), '\0');
  const rulepaint::CompiledRules& compiled = *trace->compiled;
  for (int32_t y = first; y < end; ++y) {
    char* line = codes.data() + static_cast<size_t>(size.width) * (end - 1 - y);
    for (int32_t x = 0; x < size.width; ++x) {
      const rulepaint::ServingRule s = rulepaint::serving_rule(compiled, x, y);
      const int code = s.fault != nullptr                          ? 255
                       : s.branch == rulepaint::ServingRule::kThen ? 2 * s.rule
                       : s.branch == rulepaint::ServingRule::kElse ? 2 * s.rule + 1
                                                                    : 254;
      line[x] = static_cast<char>(code);
    }
  }
  return result.release();
}

EMSCRIPTEN_KEEPALIVE Result* rp_template(uint32_t width, uint32_t height) {
  auto result = std::make_unique<Result>();
  const rulepaint::MadeHeader made = rulepaint::make_bitmap_header(width, height);
  result->values[0] = made.file_size_fits ? 1 : 0;
  result->values[1] = made.image_size_fits ? 1 : 0;
  result->bytes[1].assign(reinterpret_cast<const char*>(made.bytes), sizeof made.bytes);
  return result.release();
}

namespace {

// A call that cannot be finished (memory runs out) answers with why, which
// the package throws as an Error, rather than ending in a thrown C++ object
// that JavaScript sees as a bare number.
Result* answered(const std::function<void(Result&)>& call) {
  auto result = std::make_unique<Result>();
  try {
    call(*result);
  } catch (const std::bad_alloc&) {
    *result = Result{};
    result->bytes[kRefusal] = "the engine ran out of memory";
  } catch (const std::exception& failure) {
    *result = Result{};
    result->bytes[kRefusal] = std::string("the engine failed: ") + failure.what();
  }
  return result.release();
}

void report_into(Result& out, const rulepaint::BandsPainted* bands) {
  Result* const result = &out;
  rulepaint::RunOptions options;
  options.mode = rulepaint::RunMode::look;
  options.facts = true;
  options.bands_painted = bands;
  const std::shared_ptr<const rulepaint::RunTrace> trace = look_in_folder(options, *result);
  rulepaint::check::CheckReport report = rulepaint::check::check_trace(trace, "config.txt");
  // Each fix proven by a look at the run of the folder as the fix leaves it.
  rulepaint::check::prove_fixes(report, options, [](const rulepaint::RunOptions& again) {
    Result scratch;
    return std::shared_ptr<const rulepaint::RunTrace>(look_in_folder(again, scratch));
  });
  result->bytes[1] = rulepaint::check::render_json(report);
  result->bytes[2] = rulepaint::run_trace_json(*trace);
}

void look_into(Result& result) {
  result.bytes[1] = rulepaint::run_trace_json(*look_in_folder({rulepaint::RunMode::look, 0}, result));
}

}  // namespace

EMSCRIPTEN_KEEPALIVE Result* rp_report() {
  return answered([](Result& result) { report_into(result, nullptr); });
}

EMSCRIPTEN_KEEPALIVE Result* rp_report_banded(int32_t width, int32_t height, int32_t fault_x,
                                              int32_t fault_y) {
  const rulepaint::BandsPainted bands{{width, height}, fault_x, fault_y};
  return answered([&bands](Result& result) { report_into(result, &bands); });
}

EMSCRIPTEN_KEEPALIVE Result* rp_look_band(int32_t band, int32_t bands) {
  return answered([band, bands](Result& result) {
    rulepaint::RunOptions options;
    options.band = band;
    options.bands = bands < 1 ? 1 : bands;
    const auto trace = look_in_folder(options, result);
    const rulepaint::PaintRecord& paint = trace->paint;
    const bool reached = trace->compiled != nullptr &&
                         (paint.painted || !trace->compiled->can_fault);
    result.values[0] = reached ? 1 : 0;
    result.values[1] = paint.fault != nullptr ? 1 : 0;
    result.values[2] = paint.fault_x;
    result.values[5] = paint.fault_y;
    result.values[3] = trace->size.width;
    result.values[4] = trace->size.height;
  });
}

EMSCRIPTEN_KEEPALIVE Result* rp_look() { return answered(look_into); }

EMSCRIPTEN_KEEPALIVE Result* rp_pixel(int x, int y, double limit, const uint8_t* header,
                                      int32_t header_size) {
  auto result = std::make_unique<Result>();
  const auto trace = look_at_pixels(limit, handed(header, header_size), *result);
  if (trace == nullptr) {
    result->values[0] = kRefused;
    return result.release();
  }
  const rulepaint::ServingRule serving = rulepaint::serving_rule(*trace->compiled, x, y);
  result->values[0] = serving.rule;
  result->values[1] = serving.branch;
  for (int k = 0; k < 3; ++k) result->values[2 + k] = serving.colour[k];
  if (serving.fault != nullptr) result->bytes[1] = serving.fault;
  return result.release();
}

EMSCRIPTEN_KEEPALIVE int32_t rp_value(const Result* result, int i) {
  return i >= 0 && i < kValues ? result->values[i] : 0;
}
EMSCRIPTEN_KEEPALIVE const char* rp_bytes(const Result* result, int k) {
  return k >= 0 && k < kByteFields ? result->bytes[k].data() : nullptr;
}
EMSCRIPTEN_KEEPALIVE size_t rp_size(const Result* result, int k) {
  return k >= 0 && k < kByteFields ? result->bytes[k].size() : 0;
}
EMSCRIPTEN_KEEPALIVE void rp_free(Result* result) { delete result; }

EMSCRIPTEN_KEEPALIVE void rp_folder(const char* start, const char* config, const char* host,
                                    int confined) {
  folder_set = true;
  folder_given = {start, config, host, confined != 0, presize};
}

}  // extern "C"
