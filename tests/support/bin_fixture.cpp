/*
 * Gives each test two temporary folders, one where the program runs and one for its captured
 * output, and starts programs there as child processes. The run helpers build on each other:
 * run_rules writes a template and calls run_config, which writes config.txt and calls run, and all
 * starts end in run_words. That forks, redirects the standard streams, executes the program and,
 * once it has ended, reads the captured files back. SetUp must have made both folders before any
 * other member is used.
 */
#include "support/bin_fixture.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <utility>

#include "image/bitmap_header.h"

#ifndef RULEPAINT_TEST_EMULATOR
#define RULEPAINT_TEST_EMULATOR ""
#endif

namespace rulepaint::testing {
namespace {

namespace fs = std::filesystem;

std::string read_all(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  // Inserting an empty buffer sets failbit on s, which does no harm: str() still returns the empty
  // text.
  s << f.rdbuf();
  return s.str();
}

fs::path make_temp_dir(const char* prefix) {
  std::string pattern = std::string("/tmp/") + prefix + "-XXXXXX";
  // mkdtemp replaces the six X in place, so pattern must be a writable string. Failure gives an
  // empty path, which SetUp checks for.
  if (mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

}  // namespace

std::string bmp_header(uint32_t width, uint32_t height) {
  const MadeHeader made = make_bitmap_header(width, height);
  // The length is passed explicitly because the header holds zero bytes, which would otherwise end
  // the string.
  return std::string(reinterpret_cast<const char*>(made.bytes), kHeaderBytes);
}

std::string pixel_bytes(int a, int b, int c) {
  return {static_cast<char>(a & 0xFF), static_cast<char>(b & 0xFF), static_cast<char>(c & 0xFF)};
}

std::string pixels(int32_t w, int32_t h, const PixelFn& fn, int64_t count) {
  std::string s;
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      // Widened before multiplying so that the pixel index cannot overflow 32 bits. With w = 3 and
      // count = 4 the loop stops at x = 1, y = 1, whose index is 4. No row padding is added.
      if (count >= 0 && static_cast<int64_t>(y) * w + x >= count) return s;
      s += fn(x, y);
    }
  }
  return s;
}

// A CMake list: the words are separated by ';'.
const std::vector<std::string>& emulator_command() {
  static const std::vector<std::string> words = [] {
    std::vector<std::string> w;
    std::istringstream list(RULEPAINT_TEST_EMULATOR);
    for (std::string word; std::getline(list, word, ';');) {
      // Empty words are dropped, so a;;b gives a and b.
      if (!word.empty()) w.push_back(word);
    }
    return w;
  }();
  return words;
}

void BinaryTest::SetUp() {
  dir_ = make_temp_dir("rulepaint-test");
  capture_ = make_temp_dir("rulepaint-capture");
  ASSERT_FALSE(dir_.empty() || capture_.empty()) << "no temporary folder";
#ifdef __EMSCRIPTEN__
  // After the folders, so that what a derived SetUp writes still lands there.
  GTEST_SKIP() << "WebAssembly under Node cannot start a process; this runs natively and on arm64";
#endif
}

// Also runs when SetUp failed or skipped the test; the error_code overloads keep a failed removal
// from throwing.
void BinaryTest::TearDown() {
  std::error_code ignored;
  fs::remove_all(dir_, ignored);
  fs::remove_all(capture_, ignored);
}

void BinaryTest::write_file(const std::string& name, const std::string& bytes) {
  std::ofstream f(dir_ / name, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(f.good()) << name;
}

std::string BinaryTest::read_file(const std::string& name) const {
  return read_all(dir_ / name);
}

bool BinaryTest::exists(const std::string& name) const {
  // symlink_status does not follow links, so a dangling symbolic link counts as existing.
  return fs::exists(fs::symlink_status(dir_ / name));
}

std::map<std::string, std::string> BinaryTest::contents() const {
  std::map<std::string, std::string> result;
  for (const auto& entry : fs::directory_iterator(dir_)) {
    const std::string name = entry.path().filename().string();
    result[name] = read_file(name);
  }
  return result;
}

std::map<std::string, std::string> BinaryTest::files() const {
  std::map<std::string, std::string> result = contents();
  // Other inputs stay in the map: after run_rules it still holds in.bmp.
  result.erase("config.txt");
  return result;
}

void BinaryTest::clear() {
  for (const auto& entry : fs::directory_iterator(dir_)) fs::remove_all(entry.path());
}

RunResult BinaryTest::run_program(const std::string& program,
                                  const std::vector<std::string>& args) {
  std::vector<std::string> words = emulator_command();
  words.push_back(program);
  words.insert(words.end(), args.begin(), args.end());
  return run_words(std::move(words));
}

RunResult BinaryTest::run_host_program(const std::string& program,
                                       const std::vector<std::string>& args) {
  std::vector<std::string> words{program};
  words.insert(words.end(), args.begin(), args.end());
  return run_words(std::move(words));
}

RunResult BinaryTest::run_words(std::vector<std::string> words) {
  const fs::path out = capture_ / "stdout";
  const fs::path err = capture_ / "stderr";
  std::vector<char*> argv;
  // argv points into words, which therefore must not change until the child has called execvp.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int in_fd = open("/dev/null", O_RDONLY);
    const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // 127 is also what a shell reports for a command it cannot start. _exit skips the exit
    // handlers and stdio buffers copied from the test process, which would otherwise print twice.
    if (in_fd < 0 || out_fd < 0 || err_fd < 0 || chdir(dir_.c_str()) != 0) _exit(127);
    dup2(in_fd, STDIN_FILENO);
    dup2(out_fd, STDOUT_FILENO);
    dup2(err_fd, STDERR_FILENO);
    // Started as a shell starts a program: descriptors 0, 1 and 2 alone.
    // (Under Node no program is started, and the C library has no close_range.)
#if !defined(__EMSCRIPTEN__)
    close_range(3, ~0U, 0);
#endif
    // Returns only on failure. A program name without a slash is looked up in PATH; a relative
    // path with one is resolved in dir_, because chdir came first.
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int wstatus = 0;
  // Waiting comes before reading, so both captures are complete.
  if (pid < 0 || waitpid(pid, &wstatus, 0) != pid) return {"<fork failed>", -1, ""};
  return {read_all(out), WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1, read_all(err)};
}

RunResult BinaryTest::run() {
  RunResult r = run_program(RULEPAINT_BIN);
  // Not fatal, so the caller still gets the result and can check the output and status.
  EXPECT_EQ(r.err, "") << "rulepaint wrote to standard error";
  return r;
}

RunResult BinaryTest::run_config(const std::string& text) {
  write_file("config.txt", text);
  return run();
}

RunResult BinaryTest::run_rules(int32_t w, int32_t h, const std::string& rules) {
  // The template is the header alone, without pixel bytes.
  write_file("in.bmp", bmp_header(static_cast<uint32_t>(w), static_cast<uint32_t>(h)));
  return run_config("in.bmp\nout.bmp\n" + rules);
}

}  // namespace rulepaint::testing
