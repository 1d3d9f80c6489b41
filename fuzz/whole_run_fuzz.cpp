// A whole run in-process, in a directory of its own. Input: one control byte
// (bit 7: no template file; bit 6: a template shorter than a header, of
// (byte & 63) % 54 bytes), the 54 template bytes with width and height cut to
// at most 31, then config.txt, byte for byte. The run must end as the pixel-by-
// pixel reference run says, print only the tool's messages, and create no file
// but its output.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>

#include "fuzz_check.h"
#include "image/bitmap_header.h"
#include "run_control.h"
#include "support/reference_run.h"
#include "support/run_end_trap.h"
#include "text_input.h"

namespace rulepaint::fuzzing {
namespace {

namespace fs = std::filesystem;
using testing::RunEnded;

testing::RunEndTrap trap;  // the run ends by throwing, never by leaving the process
std::string work_dir;      // every run happens here
int home_fd = -1;          // the directory to come back to, where libFuzzer writes

void remove_work_dir() {
  std::error_code ignored;
  fs::remove_all(work_dir, ignored);
}

void set_up() {
  if (!work_dir.empty()) return;
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/rulepaint-fuzz-XXXXXX";
  check(mkdtemp(pattern.data()) != nullptr, "mkdtemp " + pattern);
  work_dir = pattern;
  home_fd = open(".", O_RDONLY | O_DIRECTORY);
  check(home_fd >= 0, "open .");
  std::atexit(remove_work_dir);
}

std::string read_whole(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

void write_whole(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  check(f.good(), "write " + path);
}

std::set<std::string> entries() {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(work_dir))
    names.insert(entry.path().filename().string());
  return names;
}

struct RealRun {
  std::string out;
  int status = 0;
};

// The run with standard output caught in memory (stdout is an ordinary
// variable in glibc) and the end of the run caught by the trap.
RealRun run_in_work_dir() {
  RealRun r;
  char* captured = nullptr;
  size_t captured_size = 0;
  std::fflush(stdout);
  std::FILE* saved = stdout;
  std::FILE* memory = open_memstream(&captured, &captured_size);
  check(memory != nullptr, "open_memstream");
  stdout = memory;
  check(chdir(work_dir.c_str()) == 0, "chdir");
  std::string message;
  try {
    r.status = run_rulepaint();
  } catch (const RunEnded& ended) {
    r.status = ended.status;
    message = ended.message;
  }
  check(fchdir(home_fd) == 0, "fchdir");
  stdout = saved;
  std::fclose(memory);
  r.out.assign(captured, captured_size);
  std::free(captured);
  r.out += message;
  return r;
}

// Holds without the reference: one known ending, after at most the warning,
// and status 1 exactly when a message ends the run.
void check_messages(const RealRun& r, const std::string& context) {
  static const std::regex ending(
      "(too many lines\n)?(|config\\.txt file open failed\n|file [^\n]* open failed\n|"
      "no expression processed\n|error found in line [0-9]+\n|"
      "file [^\n]* is also config\\.txt\n|file [^\n]* is also the template\n|"
      "file [^\n]* too short for a bitmap header\n|bracket '\\)' mismatched\\.\n|"
      "comparison symbol error\\.\n|file [^\n]* write failed\n)");
  std::smatch match;
  check(std::regex_match(r.out, match, ending), "unknown output " + quoted(r.out) + context);
  check(r.status == (match[2].length() == 0 ? 0 : 1),
        "status " + std::to_string(r.status) + context);
}

void check_run(const uint8_t* data, size_t size) {
  set_up();
  for (const auto& entry : fs::directory_iterator(work_dir)) fs::remove_all(entry.path());
  const uint8_t control = size > 0 ? data[0] : 0;
  std::string header(kHeaderBytes, '\0');
  for (size_t i = 0; i < kHeaderBytes && 1 + i < size; ++i)
    header[i] = static_cast<char>(data[1 + i]);
  header[18] = static_cast<char>(header[18] & 31);
  header[19] = 0;
  header[22] = static_cast<char>(header[22] & 31);
  header[23] = 0;
  const std::string template_bytes =
      (control & 0x40) != 0 ? header.substr(0, (control & 63) % kHeaderBytes) : header;
  const std::string config =
      size > 1 + kHeaderBytes ? std::string(reinterpret_cast<const char*>(data) + 1 + kHeaderBytes,
                                            size - 1 - kHeaderBytes)
                              : "";
  const std::string config_path = work_dir + "/config.txt";
  write_whole(config_path, config);

  // The names as the run will read them: a run stays inside its directory.
  std::string template_name, output_name;
  {
    std::FILE* f = std::fopen(config_path.c_str(), "rb");
    check(f != nullptr, "open config.txt");
    TextInput input(f);
    template_name = testing::detail::read_name_line(input);
    output_name = testing::detail::read_name_line(input);
    std::fclose(f);
  }
  if (template_name.find('/') != std::string::npos || output_name.find('/') != std::string::npos) {
    return;
  }
  // config.txt as its own template: its bytes give the size, which is not cut.
  if (template_name == "config.txt" && config.size() >= kHeaderBytes &&
      (static_cast<uint8_t>(config[19]) != 0 || static_cast<uint8_t>(config[23]) != 0 ||
       static_cast<uint8_t>(config[18]) > 31 || static_cast<uint8_t>(config[22]) > 31)) {
    return;
  }
  if ((control & 0x80) == 0 && !template_name.empty() && template_name != "." &&
      template_name != ".." && template_name != "config.txt") {
    write_whole(work_dir + "/" + template_name, template_bytes);
  }

  const std::set<std::string> before = entries();
  const testing::RunOutcome expected = testing::reference_run(work_dir);
  const RealRun got = run_in_work_dir();
  const std::string context =
      " for config " + quoted(config) + ", template " + quoted(template_bytes);

  check_messages(got, context);
  check(got.out == expected.out,
        "output " + quoted(got.out) + ", expected " + quoted(expected.out) + context);
  check(got.status == expected.status, "status " + std::to_string(got.status) + context);
  std::set<std::string> after = before;
  if (expected.output_opened) {
    after.insert(expected.output_name);
    const std::string output = read_whole(work_dir + "/" + expected.output_name);
    check(output == expected.output, "output file of " + std::to_string(output.size()) +
                                         " bytes, expected " +
                                         std::to_string(expected.output.size()) + context);
    if (expected.output.size() >= kHeaderBytes) {
      // The image's size: whole, or the pixels before a fault and never more.
      const size_t full =
          kHeaderBytes + 3 * static_cast<size_t>(static_cast<uint8_t>(expected.output[18])) *
                             static_cast<uint8_t>(expected.output[22]);
      check(
          got.status == 0 ? output.size() == full : output.size() % 3 == 0 && output.size() < full,
          "output length " + std::to_string(output.size()) + context);
    }
  }
  check(entries() == after, "files left behind differ" + context);
}

}  // namespace
}  // namespace rulepaint::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  rulepaint::fuzzing::check_run(data, size);
  return 0;
}
