// Runs the built programs in a fresh temporary folder and reports what they
// printed, their exit status and the files they left behind. In a cross build
// every program starts under the emulator named by RULEPAINT_TEST_EMULATOR.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace rulepaint::testing {

struct RunResult {
  std::string out;  // standard output, byte for byte
  int status;       // exit status (-1 when killed by a signal)
  std::string err;  // standard error, byte for byte
};

// A 54-byte 24-bit bitmap header for a width x height picture (fields as a
// template would hold them).
std::string bmp_header(uint32_t width, uint32_t height);

// Three pixel bytes, each value cut to its low 8 bits.
std::string pixel_bytes(int a, int b, int c);

// The pixel bytes of a w x h image in file order, each from fn(x, y); only
// the first `count` pixels when count is not -1.
using PixelFn = std::function<std::string(int32_t x, int32_t y)>;
std::string pixels(int32_t w, int32_t h, const PixelFn& fn, int64_t count = -1);

// The emulator and its arguments that start every program (empty natively).
const std::vector<std::string>& emulator_command();

class BinaryTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes `bytes` to `name` inside the run's folder.
  void write_file(const std::string& name, const std::string& bytes);
  // The whole file; empty when it is missing (see exists()).
  std::string read_file(const std::string& name) const;
  bool exists(const std::string& name) const;
  std::filesystem::path path(const std::string& name) const { return dir_ / name; }
  // Every entry of the folder with its bytes (through symbolic links).
  std::map<std::string, std::string> contents() const;
  // The same without config.txt.
  std::map<std::string, std::string> files() const;
  // Empties the folder.
  void clear();

  // Runs `program` with `args` in the folder, standard input empty. Its output
  // streams are kept outside the folder, so the folder shows exactly the
  // files the program wrote.
  RunResult run_program(const std::string& program, const std::vector<std::string>& args = {});
  // The same for a program of the machine itself (not one built here): never
  // under the emulator.
  RunResult run_host_program(const std::string& program, const std::vector<std::string>& args = {});
  // Runs rulepaint (which takes no arguments) in the folder and expects
  // nothing on standard error: the tool promises nothing there.
  RunResult run();
  // config.txt from `text`, then run().
  RunResult run_config(const std::string& text);
  // A w x h template in.bmp, the rule lines `rules` after "in.bmp" and
  // "out.bmp", then run().
  RunResult run_rules(int32_t w, int32_t h, const std::string& rules);

  std::filesystem::path dir_;

 private:
  RunResult run_words(std::vector<std::string> words);

  std::filesystem::path capture_;
};

}  // namespace rulepaint::testing
