// Every shipped example folder (examples/*/config.txt) runs as a user would
// run it: a copy of the folder, rulepaint inside it, a complete picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/bin_fixture.h"

namespace rulepaint::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kExamples = fs::path(RULEPAINT_SOURCE_DIR) / "examples";

std::vector<std::string> example_names() {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(kExamples)) {
    if (fs::is_regular_file(entry.path() / "config.txt"))
      names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string slurp(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// The lines of a text without their line ends (LF or CR LF).
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

uint32_t le16(const std::string& bytes, size_t at) {
  return static_cast<unsigned char>(bytes[at]) + 256u * static_cast<unsigned char>(bytes[at + 1]);
}

class ExampleTest : public BinaryTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(ExampleTest, RendersACompletePicture) {
  const fs::path folder = kExamples / GetParam();
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    // A picture left by an earlier run, or the preview, is no input.
    if (entry.is_regular_file() && name != "preview.png" && !name.ends_with("out.bmp")) {
      write_file(name, slurp(entry.path()));
    }
  }
  const std::vector<std::string> lines = lines_of(read_file("config.txt"));
  ASSERT_GE(lines.size(), 3u);
  for (size_t i = 2; i < lines.size(); ++i) {
    // A longer line would be read in pieces, and a piece may start a rule.
    EXPECT_LE(lines[i].size(), 48u) << "line " << i + 1 << ": " << lines[i];
  }
  const std::string header = read_file(lines[0]);
  ASSERT_EQ(header.size(), 54u) << "the template " << lines[0] << " should be a header only";
  const uint64_t width = le16(header, 18), height = le16(header, 22);
  EXPECT_EQ(width % 4, 0u)
      << "rows are not padded, so viewers need a width that is a multiple of 4";

  const RunResult r = run();
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.status, 0);
  const std::string picture = read_file(lines[1]);
  EXPECT_EQ(picture.size(), 54 + 3 * width * height);
  EXPECT_EQ(picture.substr(0, 54), header);
}

INSTANTIATE_TEST_SUITE_P(Shipped, ExampleTest, ::testing::ValuesIn(example_names()),
                         [](const ::testing::TestParamInfo<std::string>& param_info) {
                           std::string name = param_info.param;
                           std::replace_if(
                               name.begin(), name.end(),
                               [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); },
                               '_');
                           return name;
                         });

}  // namespace
}  // namespace rulepaint::testing
