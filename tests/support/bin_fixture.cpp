#include "support/bin_fixture.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace rulepaint::testing {
namespace {

void put_le(std::string& s, size_t at, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) s[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

std::string bmp_header(uint32_t width, uint32_t height) {
  std::string h(54, '\0');
  h[0] = 'B';
  h[1] = 'M';
  const uint64_t image = 3ull * width * height;
  put_le(h, 2, static_cast<uint32_t>(54 + image), 4);
  put_le(h, 10, 54, 4);
  put_le(h, 14, 40, 4);
  put_le(h, 18, width, 4);
  put_le(h, 22, height, 4);
  put_le(h, 26, 1, 2);
  put_le(h, 28, 24, 2);
  put_le(h, 34, static_cast<uint32_t>(image), 4);
  put_le(h, 38, 2835, 4);
  put_le(h, 42, 2835, 4);
  return h;
}

void BinaryTest::SetUp() {
  char pattern[] = "/tmp/rulepaint-test-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  dir_ = pattern;
}

void BinaryTest::TearDown() {
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

void BinaryTest::write_file(const std::string& name, const std::string& bytes) {
  std::ofstream f(dir_ / name, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(f.good()) << name;
}

std::string BinaryTest::read_file(const std::string& name) const {
  std::ifstream f(dir_ / name, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

bool BinaryTest::exists(const std::string& name) const {
  return std::filesystem::exists(std::filesystem::symlink_status(dir_ / name));
}

RunResult BinaryTest::run() {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return {"<pipe failed>", -1};
  pid_t pid = fork();
  if (pid == 0) {
    dup2(pipe_fds[1], STDOUT_FILENO);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    if (chdir(dir_.c_str()) != 0) _exit(127);
    execl(RULEPAINT_BIN, RULEPAINT_BIN, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipe_fds[1]);
  std::string out;
  char buffer[4096];
  ssize_t n;
  while ((n = read(pipe_fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
  close(pipe_fds[0]);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  return {out, WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1};
}

RunResult BinaryTest::run_config(const std::string& text) {
  write_file("config.txt", text);
  return run();
}

}  // namespace rulepaint::testing
