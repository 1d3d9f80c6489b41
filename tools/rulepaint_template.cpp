// rulepaint-template WIDTH HEIGHT FILE: writes the 54-byte header of a 24-bit
// bitmap for rulepaint to copy. rulepaint writes 3 bytes per pixel with no row
// padding, so the size fields here describe exactly that, not the padded rows
// a viewer would expect; that is why a width that is no multiple of 4 warns.
#include <array>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "image/bitmap_header.h"
#include "text_written.h"

namespace {

constexpr const char* kProgram = "rulepaint-template";
constexpr int kUsageStatus = 2;
constexpr int kWriteStatus = 1;
constexpr uint32_t kMaxDimension = 65535;  // rulepaint reads 16 bits of each field
using Header = std::array<unsigned char, rulepaint::kHeaderBytes>;

void print_usage(std::FILE* to) {
  std::fprintf(to,
               "Usage: %s WIDTH HEIGHT FILE\n"
               "Writes FILE as the 54-byte header of a 24-bit bitmap of WIDTH x HEIGHT pixels,\n"
               "a template for line 1 of rulepaint's config.txt. WIDTH and HEIGHT are whole\n"
               "numbers from 1 to 65535. rulepaint pads no rows, so viewers read the picture\n"
               "correctly only when WIDTH is a multiple of 4.\n"
               "\n"
               "  -h, --help     show this help and exit\n"
               "      --version  show the version and exit\n",
               kProgram);
}

// Accepts plain decimal digits only: no sign, no blanks, no trailing text.
bool parse_dimension(std::string_view text, uint32_t& value) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, value, 10);
  return error == std::errc() && stop == end && value >= 1 && value <= kMaxDimension;
}

// A size field that cannot hold its value gets 0, which readers take as
// "not given", rather than a wrapped value that would lie about the file.
void warn_unfit(uint64_t value, const char* what, const char* formula) {
  std::fprintf(stderr,
               "%s: warning: the %s %s = %llu does not fit its 32-bit field; writing 0 there\n",
               kProgram, what, formula, static_cast<unsigned long long>(value));
}

Header make_header(uint32_t width, uint32_t height) {
  const uint64_t image_bytes = 3ull * width * height;
  char image_formula[64];
  char file_formula[64];
  std::snprintf(image_formula, sizeof image_formula, "3 x %u x %u", width, height);
  std::snprintf(file_formula, sizeof file_formula, "54 + 3 x %u x %u", width, height);
  const rulepaint::MadeHeader made = rulepaint::make_bitmap_header(width, height);
  if (!made.file_size_fits) warn_unfit(rulepaint::kHeaderBytes + image_bytes, "file size", file_formula);
  if (!made.image_size_fits) warn_unfit(image_bytes, "image size", image_formula);
  Header header{};
  std::memcpy(header.data(), made.bytes, header.size());
  return header;
}

int write_header(const char* path, const Header& header) {
  std::FILE* out = std::fopen(path, "wb");
  if (out == nullptr) {
    std::fprintf(stderr, "%s: cannot create %s: %s\n", kProgram, path, std::strerror(errno));
    return kWriteStatus;
  }
  const bool written = std::fwrite(header.data(), 1, header.size(), out) == header.size();
  // The close flushes, so a full disk often shows only here.
  const bool closed = std::fclose(out) == 0;
  if (!written || !closed) {
    std::fprintf(stderr, "%s: writing %s failed: %s\n", kProgram, path, std::strerror(errno));
    return kWriteStatus;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // A reader that goes away and a file-size limit are failed writes, reported
  // as every other one, not deaths by a signal.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  if (argc == 2) {
    const std::string_view option = argv[1];
    if (option == "-h" || option == "--help") {
      print_usage(stdout);
      return rulepaint::tools::end_with_text(kProgram, "help", kWriteStatus);
    }
    if (option == "--version") {
      std::printf("%s %s\n", kProgram, RULEPAINT_VERSION);
      return rulepaint::tools::end_with_text(kProgram, "version", kWriteStatus);
    }
  }
  if (argc != 4) {
    std::fprintf(stderr, "%s: expected WIDTH HEIGHT FILE, got %d argument%s\n", kProgram, argc - 1,
                 argc == 2 ? "" : "s");
    std::fprintf(stderr, "Try '%s --help'.\n", kProgram);
    return kUsageStatus;
  }
  uint32_t width = 0;
  uint32_t height = 0;
  const struct {
    const char* name;
    const char* text;
    uint32_t* value;
  } dimensions[] = {{"width", argv[1], &width}, {"height", argv[2], &height}};
  for (const auto& d : dimensions) {
    if (!parse_dimension(d.text, *d.value)) {
      std::fprintf(stderr, "%s: %s '%s' is not a whole number from 1 to %u\n", kProgram, d.name,
                   d.text, kMaxDimension);
      return kUsageStatus;
    }
  }
  if (width % 4 != 0) {
    std::fprintf(stderr,
                 "%s: warning: width %u is not a multiple of 4; rulepaint pads no rows, so "
                 "viewers will misread the picture\n",
                 kProgram, width);
  }
  return write_header(argv[3], make_header(width, height));
}
