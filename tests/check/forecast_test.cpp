// Forecasts that know what they know: for every name whose outcome a look
// can tell, the forecast is what the real run does; where only the run's own
// descriptors, a reader or the kernel could tell, it says "certain": false
// and why. Nothing here writes under /proc or /sys: those rows are forecasts
// only.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "check/check.h"
#include "check/render.h"
#include "look.h"
#include "support/bin_fixture.h"

namespace rulepaint::testing {
namespace {

namespace fs = std::filesystem;

bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The file-size limit of this process (and so of what it starts) for a while.
class SizeLimit {
 public:
  explicit SizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  }
  ~SizeLimit() { setrlimit(RLIMIT_FSIZE, &saved_); }

 private:
  rlimit saved_{};
};

class ForecastTest : public BinaryTest {
 protected:
  void SetUp() override {
    BinaryTest::SetUp();
    // A test process's own writes past a limit must fail, not end it.
    signal(SIGXFSZ, SIG_IGN);
  }

  check::CheckReport check(const std::string& template_name, const std::string& output,
                           const std::string& rules = "if:1\nthen:1,2,3\n") {
    write_file("config.txt", template_name + "\n" + output + "\n" + rules);
    return check::check_file(path("config.txt").c_str());
  }

  void bind_socket(const std::string& name) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string where = path(name).string();
    ASSERT_LT(where.size(), sizeof address.sun_path);
    where.copy(address.sun_path, where.size());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    sockets_.push_back(fd);
  }

  void TearDown() override {
    for (int fd : sockets_) close(fd);
    BinaryTest::TearDown();
  }

  std::vector<int> sockets_;
};

// Each row: the template and output names, what to lay out first, whether
// rulepaint itself is run (never into /proc or /sys), and when the forecast
// cannot be sure, words its note must hold.
TEST_F(ForecastTest, EveryForecastIsTheRunsOrSaysWhyNot) {
  const struct {
    const char* what;
    std::string template_name;
    std::string output;
    bool run;
    const char* note;  // nullptr: the forecast is certain
  } cases[] = {
      {"closed descriptor", "in.bmp", "/dev/fd/7", true, "descriptor 7"},
      {"closed descriptor by /proc", "in.bmp", "/proc/self/fd/9", true, "descriptor 9"},
      {"closed descriptor as template", "/dev/fd/8", "out.bmp", true, "descriptor 8"},
      {"descriptor of config.txt", "in.bmp", "/dev/fd/3", true, "holds config.txt"},
      {"descriptor of the template", "in.bmp", "/dev/fd/4", true, "holds the template"},
      {"config.txt's descriptor as template", "/dev/fd/3", "out.bmp", true, "holds config.txt"},
      {"socket", "in.bmp", "sock", true, nullptr},
      {"standard output", "in.bmp", "/dev/stdout", true, "standard output"},
      {"standard output by /proc", "in.bmp", "/proc/self/fd/1", true, "standard output"},
      {"standard input as template", "/dev/stdin", "out.bmp", true, "standard input"},
      {"a file of the reading process", "/proc/self/comm", "out.bmp", true, "reads its own"},
      {"the reading process's command line", "/proc/self/cmdline", "out.bmp", false,
       "reads its own"},
      {"new file under /proc", "in.bmp", "/proc/rulepaint-new.bmp", false, nullptr},
      {"new file under /sys", "in.bmp", "/sys/rulepaint-new.bmp", false, nullptr},
      {"a link in the folder to standard output", "in.bmp", "to-stdout", true,
       "standard output"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    clear();
    write_file("in.bmp", bmp_header(4, 2));
    bind_socket("sock");
    fs::create_symlink("/dev/stdout", path("to-stdout"));
    const check::CheckReport report = check(c.template_name, c.output);
    const std::string json = check::render_json(report);
    EXPECT_EQ(report.rulepaint.certain, c.note == nullptr);
    if (c.note != nullptr) {
      EXPECT_TRUE(has(report.rulepaint.note, c.note)) << report.rulepaint.note;
      EXPECT_TRUE(has(json, "\"certain\": false, \"note\": ")) << json;
    } else {
      EXPECT_FALSE(has(json, "\"certain\"")) << json;
    }
    if (c.output.rfind("/proc/rulepaint", 0) == 0 || c.output.rfind("/sys/", 0) == 0) {
      EXPECT_EQ(report.rulepaint.stdout_bytes, "file " + c.output + " open failed\n");
      EXPECT_EQ(report.rulepaint.status, 1);
    }
    if (!c.run) continue;
    const RunResult r = run_program(RULEPAINT_BIN);
    if (c.output == "/dev/stdout" || c.output == "/proc/self/fd/1" || c.output == "to-stdout") {
      // The picture is the run's standard output; the forecast says where it goes.
      EXPECT_EQ(r.out.substr(0, 2), "BM");
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(report.rulepaint.status, 0);
      continue;
    }
    // Where a look cannot read what rulepaint reads, its forecast may differ;
    // every other row is the run's.
    if (c.template_name == "/dev/stdin") {
      EXPECT_EQ(r.out, "file /dev/stdin too short for a bitmap header\n");
      continue;
    }
    EXPECT_EQ(report.rulepaint.stdout_bytes, r.out);
    EXPECT_EQ(report.rulepaint.status, r.status);
  }
}

TEST_F(ForecastTest, AFifoOutputWaitsForAReaderAndTheLookDoesNot) {
  write_file("in.bmp", bmp_header(4, 2));
  ASSERT_EQ(mkfifo(path("out.bmp").c_str(), 0600), 0);
  const check::CheckReport report = check("in.bmp", "out.bmp");
  EXPECT_FALSE(report.rulepaint.certain);
  EXPECT_TRUE(has(report.rulepaint.note, "rulepaint would wait here for a reader"))
      << report.rulepaint.note;
  EXPECT_EQ(report.rulepaint.output_bytes, 54u + 24u);

  // Without a reader the run waits; once one comes, the picture goes to it.
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir_.c_str()) != 0) _exit(127);
    const int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, STDOUT_FILENO);
    // In a cross build the program starts under the emulator, as every run does.
    std::vector<std::string> words = emulator_command();
    words.push_back(RULEPAINT_BIN);
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  ASSERT_GT(pid, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  int status = 0;
  // A run that ended cannot be read from: opening the FIFO would wait for ever.
  ASSERT_EQ(waitpid(pid, &status, WNOHANG), 0) << "rulepaint did not wait for a reader";
  const int reader = open(path("out.bmp").c_str(), O_RDONLY);
  ASSERT_GE(reader, 0);
  std::string got;
  char block[256];
  for (ssize_t n; (n = read(reader, block, sizeof block)) > 0;) got.append(block, n);
  close(reader);
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(got.size(), *report.rulepaint.output_bytes);
}

// A limit the run inherits is known: the forecast is exact, the fault that
// comes before the limit included.
TEST_F(ForecastTest, AFileSizeLimitIsForecastExactly) {
  const struct {
    const char* what;
    rlim_t limit;
    const char* output;
    std::string rules;
  } cases[] = {
      {"picture past the limit", 4096, "out.bmp", "if:1\nthen:1,2,3\n"},
      {"picture of exactly the limit", 54 + 3 * 100 * 100, "out.bmp", "if:1\nthen:1,2,3\n"},
      {"a fault after the limit", 4096, "out.bmp", "if:y<90\nthen:1,2,3\nelse:(,0,0\n"},
      {"a fault before the limit", 4096, "out.bmp", "if:y<5\nthen:1,2,3\nelse:(,0,0\n"},
      {"a device meets no limit", 4096, "/dev/null", "if:1\nthen:1,2,3\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    clear();
    write_file("in.bmp", bmp_header(100, 100));
    write_file("config.txt", std::string("in.bmp\n") + c.output + "\n" + c.rules);
    check::CheckReport report;
    RunResult r;
    {
      const SizeLimit limit(c.limit);
      report = check::check_file(path("config.txt").c_str());
      r = run();
    }
    EXPECT_TRUE(report.rulepaint.certain);
    EXPECT_EQ(report.rulepaint.stdout_bytes, r.out);
    EXPECT_EQ(report.rulepaint.status, r.status);
    if (std::string(c.output) == "out.bmp") {
      ASSERT_TRUE(report.rulepaint.output_bytes.has_value());
      EXPECT_EQ(*report.rulepaint.output_bytes, fs::file_size(path("out.bmp")));
    }
    bool noted = false;
    for (const check::Diagnostic& d : report.diagnostics) {
      noted = noted || std::string(d.code()) == "write-failed";
    }
    EXPECT_EQ(noted, has(r.out, "write failed")) << r.out;
  }
}

}  // namespace
}  // namespace rulepaint::testing
