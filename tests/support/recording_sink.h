// A sink that keeps every write, failed or not, for tests that compare how
// painting hands its blocks on, and the outcome they compare.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "image/output_buffer.h"

namespace rulepaint::testing {

// Records every write as "ok BYTES" or "failed BYTES"; fails every write from
// number `fail_from` on (never when negative).
class RecordingSink final : public ByteSink {
 public:
  explicit RecordingSink(int fail_from) : fail_from_(fail_from) {}
  bool write(const uint8_t* data, size_t size) override {
    const bool ok = fail_from_ < 0 || static_cast<int>(writes.size()) < fail_from_;
    writes.push_back((ok ? "ok " : "failed ") +
                     std::string(reinterpret_cast<const char*>(data), size));
    return ok;
  }
  std::vector<std::string> writes;

 private:
  int fail_from_;
};

// What a painting did: its writes, its fault's message ("" for none) and
// whether it saw a write fail.
struct PaintingOutcome {
  std::vector<std::string> writes;
  std::string fault;
  bool write_failed;
};

}  // namespace rulepaint::testing
