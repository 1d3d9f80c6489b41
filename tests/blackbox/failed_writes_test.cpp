// Writes that fail by what would otherwise be a signal: a pipe or FIFO whose
// reader goes away, and a file-size limit. rulepaint reports them as every
// failed write ("file %s write failed", status 1), rulepaint-check ends
// with status 2 and rulepaint-template with 1, on one CPU and on all.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "support/bin_fixture.h"

namespace rulepaint::testing {
namespace {

constexpr char kRules[] = "if:x<y\nthen:x,y,x+y\nelse:y,x,7\n";

class FailedWritesTest : public BinaryTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    BinaryTest::SetUp();
    ASSERT_EQ(sched_getaffinity(0, sizeof all_, &all_), 0);
    // The programs must ignore the signals themselves, not inherit that.
    previous_pipe_ = std::signal(SIGPIPE, SIG_DFL);
    previous_size_ = std::signal(SIGXFSZ, SIG_DFL);
    if (GetParam()) {
      cpu_set_t one;
      CPU_ZERO(&one);
      for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &all_)) {
          CPU_SET(cpu, &one);
          break;
        }
      }
      ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);  // the children inherit it
    }
    write_file("in.bmp", bmp_header(1500, 1500));
  }
  void TearDown() override {
    sched_setaffinity(0, sizeof all_, &all_);
    std::signal(SIGPIPE, previous_pipe_);
    std::signal(SIGXFSZ, previous_size_);
    BinaryTest::TearDown();
  }

  // Runs `program` in the folder with standard output a pipe whose reader is
  // already gone or, with a file-size limit of `limit` bytes, the file
  // report.txt: the exit status, or -signal when a signal ended it.
  int run_into(const std::string& program, rlim_t limit = 0) {
    return run_into(program, {}, limit > 0 ? Into::limited_file : Into::closed_pipe, limit).status;
  }

  enum class Into { closed_pipe, full_device, limited_file };
  // The same with `args`, standard output as `into` says: what the program
  // wrote on standard error and its status (or -signal).
  RunResult run_into(const std::string& program, const std::vector<std::string>& args, Into into,
                     rlim_t limit = 1) {
    std::vector<std::string> words = emulator_command();
    words.push_back(program);
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    int fds[2];
    if (into == Into::limited_file) {
      fds[0] = -1;
      fds[1] = open(path("report.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    } else if (into == Into::full_device) {
      fds[0] = -1;
      fds[1] = open("/dev/full", O_WRONLY);
    } else if (pipe(fds) != 0) {
      return {"", -1000, ""};
    }
    if (fds[0] >= 0) close(fds[0]);
    int err[2];
    if (pipe(err) != 0) return {"", -1000, ""};
    const pid_t pid = fork();
    if (pid == 0) {
      if (into == Into::limited_file) {
        const rlimit size{limit, limit};
        setrlimit(RLIMIT_FSIZE, &size);
      }
      if (chdir(dir_.c_str()) != 0) _exit(127);
      dup2(fds[1], STDOUT_FILENO);
      dup2(err[1], STDERR_FILENO);
      execvp(argv[0], argv.data());
      _exit(127);
    }
    close(fds[1]);
    close(err[1]);
    RunResult result{"", -1000, ""};
    char some[4096];
    for (ssize_t n; (n = read(err[0], some, sizeof some)) > 0;) result.err.append(some, n);
    close(err[0]);
    int wstatus = 0;
    if (pid < 0 || waitpid(pid, &wstatus, 0) != pid) return result;
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -WTERMSIG(wstatus);
    return result;
  }

 private:
  cpu_set_t all_;
  void (*previous_pipe_)(int) = SIG_DFL;
  void (*previous_size_)(int) = SIG_DFL;
};

TEST_P(FailedWritesTest, AFifoWhoseReaderLeaves) {
  ASSERT_EQ(mkfifo(path("out.fifo").c_str(), 0600), 0);
  // The reader takes a little of the picture and goes.
  std::thread reader([this] {
    const int fd = open(path("out.fifo").c_str(), O_RDONLY);
    char some[1000];
    if (fd >= 0) {
      [[maybe_unused]] const ssize_t n = read(fd, some, sizeof some);
      close(fd);
    }
  });
  const RunResult r = run_config(std::string("in.bmp\nout.fifo\n") + kRules);
  reader.join();
  EXPECT_EQ(r.out, "file out.fifo write failed\n");
  EXPECT_EQ(r.status, 1);
}

TEST_P(FailedWritesTest, StandardOutputAsTheOutputIntoAClosedPipe) {
  write_file("config.txt", std::string("in.bmp\n/dev/stdout\n") + kRules);
  // The message goes the same way and is lost; the status says it.
  EXPECT_EQ(run_into(RULEPAINT_BIN), 1);
}

TEST_P(FailedWritesTest, AFileSizeLimit) {
  if (!emulator_command().empty()) GTEST_SKIP() << "the limit would bind the emulator too";
  write_file("config.txt", std::string("in.bmp\nout.bmp\n") + kRules);
  const RunResult r = run_host_program(
      "/bin/sh", {"-c", "ulimit -f 200 && exec \"$0\"", RULEPAINT_BIN});  // 512-byte blocks
  EXPECT_EQ(r.out, "file out.bmp write failed\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_LE(read_file("out.bmp").size(), 200u * 512);
}

TEST_P(FailedWritesTest, ACheckReportThatCannotBeWritten) {
  write_file("config.txt", std::string("in.bmp\nout.bmp\n") + kRules);
  EXPECT_EQ(run_into(RULEPAINT_CHECK_BIN), 2) << "into a closed pipe";
  if (!emulator_command().empty()) return;  // the limit would bind the emulator too
  EXPECT_EQ(run_into(RULEPAINT_CHECK_BIN, 1), 2) << "past a file-size limit";
}

// The companions' other writes: the template's header, and the help and
// version texts of both, each into a closed pipe, a full device and past a
// file-size limit, ending with the tool's failed-write status and a message.
TEST_P(FailedWritesTest, EveryCompanionWriteThatFails) {
  const std::string full = "No space left on device";
  const std::string pipe = "Broken pipe";
  const std::string large = "File too large";
  struct Case {
    const char* program;
    std::vector<std::string> args;
    Into into;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {RULEPAINT_TEMPLATE_BIN, {"4", "4", "/dev/stdout"}, Into::closed_pipe, 1,
       "rulepaint-template: writing /dev/stdout failed: " + pipe + "\n"},
      {RULEPAINT_TEMPLATE_BIN, {"4", "4", "t.bmp"}, Into::limited_file, 1,
       "rulepaint-template: writing t.bmp failed: " + large + "\n"},
      {RULEPAINT_TEMPLATE_BIN, {"--help"}, Into::closed_pipe, 1,
       "rulepaint-template: cannot write the help: " + pipe + "\n"},
      {RULEPAINT_TEMPLATE_BIN, {"-h"}, Into::full_device, 1,
       "rulepaint-template: cannot write the help: " + full + "\n"},
      {RULEPAINT_TEMPLATE_BIN, {"--version"}, Into::closed_pipe, 1,
       "rulepaint-template: cannot write the version: " + pipe + "\n"},
      {RULEPAINT_TEMPLATE_BIN, {"--version"}, Into::full_device, 1,
       "rulepaint-template: cannot write the version: " + full + "\n"},
      {RULEPAINT_TEMPLATE_BIN, {"--version"}, Into::limited_file, 1,
       "rulepaint-template: cannot write the version: " + large + "\n"},
      {RULEPAINT_CHECK_BIN, {"--help"}, Into::closed_pipe, 2,
       "rulepaint-check: cannot write the help: " + pipe + "\n"},
      {RULEPAINT_CHECK_BIN, {"-h"}, Into::full_device, 2,
       "rulepaint-check: cannot write the help: " + full + "\n"},
      {RULEPAINT_CHECK_BIN, {"--version"}, Into::closed_pipe, 2,
       "rulepaint-check: cannot write the version: " + pipe + "\n"},
      {RULEPAINT_CHECK_BIN, {"--version"}, Into::full_device, 2,
       "rulepaint-check: cannot write the version: " + full + "\n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.program) + " " + k.args.back() + " into case " +
                 std::to_string(static_cast<int>(k.into)));
    if (k.into == Into::limited_file && !emulator_command().empty()) continue;  // binds the emulator
    const RunResult r = run_into(k.program, k.args, k.into);
    EXPECT_EQ(r.status, k.status);
    EXPECT_EQ(r.err, k.err);
  }
}

INSTANTIATE_TEST_SUITE_P(Cpus, FailedWritesTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& cpus) {
                           return cpus.param ? "one_cpu" : "every_cpu";
                         });

}  // namespace
}  // namespace rulepaint::testing
