// Pixel bytes gathered in fixed storage and handed on in large blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace rulepaint {

// Where finished blocks go: a file in the tool, memory in tests.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Writes all `size` bytes; false once anything failed.
  virtual bool write(const uint8_t* bytes, size_t size) = 0;
};

class FileSink final : public ByteSink {
 public:
  explicit FileSink(std::FILE* stream) : stream_(stream) {}
  bool write(const uint8_t* bytes, size_t size) override {
    return std::fwrite(bytes, 1, size, stream_) == size;
  }

 private:
  std::FILE* stream_;
};

// Large enough that write calls cost little beside their copy, small enough
// that the blocks in flight stay a few megabytes.
inline constexpr size_t kOutputBlockBytes = 1 << 19;

struct OutputBuffer {
  uint8_t bytes[kOutputBlockBytes];
  size_t fill = 0;

  // Hands the bytes held to `sink` and empties the buffer.
  bool flush(ByteSink& sink) {
    const size_t size = fill;
    fill = 0;
    return size == 0 || sink.write(bytes, size);
  }
};

}  // namespace rulepaint
