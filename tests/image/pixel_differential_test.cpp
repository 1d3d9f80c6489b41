// The pixel stage pinned to a plain pixel-by-pixel painter over the reference
// evaluator: random rule sets and small images, every byte handed on, the
// fault and the write status compared. The same comparison runs the real
// binary on random configs.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "image/output_buffer.h"
#include "image/pixel_generator.h"
#include "rulepaint.h"
#include "support/bin_fixture.h"
#include "support/lane_forms.h"
#include "support/random_rules.h"
#include "support/reference_run.h"

namespace rulepaint::testing {
namespace {

class MemorySink final : public ByteSink {
 public:
  bool write(const uint8_t* data, size_t size) override {
    bytes.append(reinterpret_cast<const char*>(data), size);
    return true;
  }
  std::string bytes;
};

class FailingSink final : public ByteSink {
 public:
  bool write(const uint8_t*, size_t) override { return false; }
};

OutputBuffer buffer;  // too large for the stack

// The header the run leaves in the buffer before the first pixel.
std::string start_with_header(RandomRules& random) {
  std::string header(kHeaderBytes, '\0');
  for (char& c : header) c = static_cast<char>(random.below(256));
  std::memcpy(buffer.bytes, header.data(), header.size());
  buffer.fill = header.size();
  return header;
}

// One form of the lane loops against the reference.
void expect_reference_pixels(LaneForm form) {
  RandomRules random(20260611);
  int complete = 0, fault_at_first = 0, fault_later = 0;
  for (int round = 0; round < 1200; ++round) {
    const RuleTable table = random.table();
    // Mostly small images; now and then rows long enough to span whatever
    // runs of pixels a fast path takes at once.
    const ImageSize size = round % 20 == 19
                               ? ImageSize{500 + random.below(1600), 1 + random.below(2)}
                               : ImageSize{random.below(41), random.below(41)};
    const ReferenceImage expected = reference_pixels(table, size);
    const std::string context = std::string(lane_form_name(form)) + " lanes, image " +
                                std::to_string(size.width) + "x" + std::to_string(size.height) +
                                ", rules:\n" + describe_rules(table);

    MemorySink sink;
    const std::string header = start_with_header(random);
    const PixelResult got = generate_pixels(table, size, buffer, sink);
    ASSERT_EQ(got.fault != nullptr ? got.fault : "", expected.fault) << context;
    if (!expected.fault.empty()) {
      // The painters name the text that faulted and where, without a replay.
      const FaultSite& site = got.fault_site;
      ASSERT_EQ(got.fault_pixel, static_cast<int64_t>(expected.pixels.size() / 3))
          << context;
      ASSERT_EQ(site.rule, expected.fault_site.rule) << context;
      ASSERT_EQ(site.role, expected.fault_site.role) << context;
      ASSERT_EQ(site.text, expected.fault_site.text) << context;
    }
    ASSERT_FALSE(got.write_failed) << context;
    ASSERT_EQ(sink.bytes.size(), header.size() + expected.pixels.size()) << context;
    ASSERT_TRUE(sink.bytes == header + expected.pixels) << context;

    // Nothing can be written: the fault is still the one reported, unless a
    // block before it failed first; a complete image must report the failure.
    FailingSink failing;
    start_with_header(random);
    const PixelResult failed = generate_pixels(table, size, buffer, failing);
    if (expected.fault.empty()) {
      ASSERT_TRUE(failed.write_failed && failed.fault == nullptr) << context;
    } else if (failed.fault != nullptr) {
      ASSERT_EQ(failed.fault, expected.fault) << context;
    } else {
      ASSERT_TRUE(failed.write_failed) << context;
    }

    if (expected.fault.empty()) {
      ++complete;
    } else if (expected.pixels.empty()) {
      ++fault_at_first;
    } else {
      ++fault_later;
    }
  }
  // A generator that drifted to one kind of ending would prove little.
  EXPECT_GT(complete, 250);
  EXPECT_GT(fault_at_first, 50);
  EXPECT_GT(fault_later, 100);
}

TEST(PixelDifferentialTest, MatchesPixelByPixelReference) {
  for_each_lane_form(expect_reference_pixels);
}

class BinaryDifferentialTest : public BinaryTest {};

// Odd rounds: rule lines that read back as a generated table, faults
// mid-image included. Even rounds: whole config files as people write them.
TEST_F(BinaryDifferentialTest, BinaryMatchesReferenceRun) {
  RandomRules random(7031);
  for (int round = 0; round < 80; ++round) {
    const uint32_t w = static_cast<uint32_t>(random.below(41));
    const uint32_t h = static_cast<uint32_t>(random.below(41));
    write_file("in.bmp", bmp_header(w, h));
    // Short texts, so that every rule line fits the reader's 49 characters.
    write_file("config.txt", round % 2 == 1 ? "in.bmp\nout.bmp\n" + random.rule_lines(random.table(40, 12))
                                            : random.config());
    const RunOutcome expected = reference_run(dir_.string());
    const std::string context = "image " + std::to_string(w) + "x" + std::to_string(h) +
                                ", config:\n" + read_file("config.txt");
    const RunResult r = run();
    ASSERT_EQ(r.out, expected.out) << context;
    ASSERT_EQ(r.status, expected.status) << context;
    ASSERT_TRUE(read_file("out.bmp") == expected.output) << context;
    std::filesystem::remove(path("out.bmp"));
  }
}

}  // namespace
}  // namespace rulepaint::testing
