// Runs the built rulepaint binary in a fresh temporary directory and reports
// its standard output, exit status and the files it left behind.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace rulepaint::testing {

struct RunResult {
  std::string out;  // standard output, byte for byte
  int status;       // exit status (-1 when killed by a signal)
};

// A 54-byte 24-bit bitmap header for a width x height picture (fields as a
// template would hold them).
std::string bmp_header(uint32_t width, uint32_t height);

class BinaryTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes `bytes` to `name` inside the run's directory.
  void write_file(const std::string& name, const std::string& bytes);
  // The whole file, or nullopt-like "missing" flag through exists().
  std::string read_file(const std::string& name) const;
  bool exists(const std::string& name) const;
  std::filesystem::path path(const std::string& name) const { return dir_ / name; }

  // Runs rulepaint in the directory with standard output captured.
  RunResult run();
  // config.txt from `text`, then run().
  RunResult run_config(const std::string& text);

  std::filesystem::path dir_;
};

}  // namespace rulepaint::testing
