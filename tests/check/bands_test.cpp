// A look's painting split in bands of rows, each band looked at on its own,
// and the outcome they found handed to one more look: its report and record
// are those of the look that paints the whole picture itself.
#include <gtest/gtest.h>

#include <string>

#include "check/render.h"
#include "look.h"
#include "run_control.h"
#include "run_trace_json.h"
#include "support/bin_fixture.h"

namespace rulepaint::testing {
namespace {

class BandsTest : public BinaryTest {};

constexpr uint32_t kWidth = 600;
constexpr uint32_t kHeight = 700;  // three bands: rows 0, 233 and 466 begin them

// The report and the record, as the checker's JSON and the record's.
std::string answer(const check::CheckReport& report) {
  return check::render_json(report) + run_trace_json(*report.trace);
}

RunOptions checking() {
  RunOptions options{RunMode::look, 0};
  options.facts = true;
  return options;
}

// What bands looks at the run of `path` find, joined: the first fault of the
// first band that meets one.
BandsPainted paint_bands(const std::string& path, int bands) {
  BandsPainted joined;
  for (int k = 0; k < bands; ++k) {
    RunOptions options{RunMode::look, 0};
    options.band = k;
    options.bands = bands;
    const auto trace = look_at_run(path, options);
    if (k == 0) joined.size = trace->size;
    if (trace->paint.fault != nullptr && joined.fault_x < 0) {
      joined.fault_x = trace->paint.fault_x;
      joined.fault_y = trace->paint.fault_y;
    }
  }
  return joined;
}

check::CheckReport check_with(const std::string& path, const BandsPainted& bands) {
  RunOptions options = checking();
  options.bands_painted = &bands;
  return check::check_look(path, options);
}

// Rules whose only faulting pixels are `pixels` (indices in file order).
std::string faulting_at(const std::string& pixels, const std::string& rest = "") {
  return "in.bmp\nout.bmp\nif:" + pixels + "\nthen:1<2<3,0,0\nelse:x,y,7\n" + rest;
}

TEST_F(BandsTest, BandsFindWhatTheWholePaintingFinds) {
  write_file("in.bmp", bmp_header(kWidth, kHeight));
  const std::string at = "x+y*" + std::to_string(kWidth) + "=";
  const struct {
    const char* what;
    std::string config;
  } cases[] = {
      {"the first pixel", faulting_at(at + "0")},
      {"the last pixel of band 0", faulting_at(at + "139799")},
      {"the first pixel of band 1", faulting_at(at + "139800")},
      {"the first pixel of band 2", faulting_at(at + "279600")},
      {"the last pixel", faulting_at(at + "419999")},
      {"two bands meet one: the earlier speaks", faulting_at(at + "300000|" + at + "200000")},
      {"no fault", faulting_at("x<0")},
      {"a bad line later: the look paints past it", faulting_at(at + "279600", "if:1\nthen:1,2\n")},
      {"nothing can fault", "in.bmp\nout.bmp\nif:x<y\nthen:1,2,3\n"},
  };
  for (const auto& c : cases) {
    write_file("config.txt", c.config);
    const std::string path = this->path("config.txt").string();
    const std::string whole = answer(check::check_look(path, checking()));
    for (const int bands : {1, 2, 3, 7}) {
      EXPECT_EQ(answer(check_with(path, paint_bands(path, bands))), whole) << c.what << ", " << bands << " bands";
    }
  }
}

TEST_F(BandsTest, AnOutcomeThatDoesNotFitIsNotTaken) {
  write_file("in.bmp", bmp_header(kWidth, kHeight));
  write_file("config.txt", faulting_at("x+y*600=300001"));
  const std::string path = this->path("config.txt").string();
  const std::string whole = answer(check::check_look(path, checking()));
  const BandsPainted found = paint_bands(path, 3);
  ASSERT_EQ(found.fault_x, 1);
  BandsPainted other_size = found;
  other_size.size.height = kHeight + 1;
  BandsPainted no_fault_there = found;
  no_fault_there.fault_x -= 1;
  BandsPainted outside = found;
  outside.fault_y = kHeight;
  for (const BandsPainted* hint : {&other_size, &no_fault_there, &outside}) {
    EXPECT_EQ(answer(check_with(path, *hint)), whole);
  }
  // One that fits is taken as found: a look handed "no fault" paints nothing to see one.
  BandsPainted none = found;
  none.fault_x = -1;
  const check::CheckReport taken = check_with(path, none);
  EXPECT_EQ(taken.trace->paint.fault, nullptr);
  EXPECT_EQ(taken.trace->paint.bytes, 54 + 3ull * kWidth * kHeight);
}

}  // namespace
}  // namespace rulepaint::testing
