// A whole run in-process, in a directory of its own, from an input as
// fuzz_folder.h lays it out. The run must end as the pixel-by-pixel reference
// run says, print only the tool's messages, and create no file but its output.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include "fuzz_folder.h"
#include "image/bitmap_header.h"
#include "run_control.h"
#include "support/lane_forms.h"
#include "support/reference_run.h"

namespace rulepaint::fuzzing {
namespace {

namespace fs = std::filesystem;

WorkFolder work("rulepaint-fuzz");  // every run happens here

std::set<std::string> entries() {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(work.path()))
    names.insert(entry.path().filename().string());
  return names;
}

struct RealRun {
  std::string out;
  int status = 0;
};

// The run with standard output caught in memory (stdout is an ordinary
// variable in glibc).
RealRun run_in_work_dir() {
  RealRun r;
  char* captured = nullptr;
  size_t captured_size = 0;
  std::fflush(stdout);
  std::FILE* saved = stdout;
  std::FILE* memory = open_memstream(&captured, &captured_size);
  check(memory != nullptr, "open_memstream");
  stdout = memory;
  work.enter();
  r.status = run_rulepaint();
  work.leave();
  stdout = saved;
  std::fclose(memory);
  r.out.assign(captured, captured_size);
  std::free(captured);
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
  work.clear();
  const FolderInput in = lay_out(data, size, work.path());
  const std::string& config = in.config;
  const std::string& template_bytes = in.template_bytes;
  const std::string& template_name = in.template_name;
  // A run stays inside its directory.
  if (!stays_inside(template_name) || !stays_inside(in.output_name)) return;
  // config.txt as its own template: its bytes give the size, which is not cut.
  if (template_name == "config.txt" && config.size() >= kHeaderBytes &&
      (static_cast<uint8_t>(config[19]) != 0 || static_cast<uint8_t>(config[23]) != 0 ||
       static_cast<uint8_t>(config[18]) > 31 || static_cast<uint8_t>(config[22]) > 31)) {
    return;
  }
  if (!in.no_template && !template_name.empty() && template_name != "." && template_name != ".." &&
      template_name != "config.txt") {
    write_whole(work.path() + "/" + template_name, template_bytes);
  }

  const std::set<std::string> before = entries();
  const testing::RunOutcome expected = testing::reference_run(work.path());
  // Inputs take the forms of the lane loops the machine runs in turn, by size.
  LaneForm forms[3];
  int form_count = 0;
  for (const LaneForm form : {LaneForm::baseline, LaneForm::avx2, LaneForm::avx512}) {
    if (runs_lane_form(form)) forms[form_count++] = form;
  }
  const LaneForm form = forms[size % static_cast<size_t>(form_count)];
  use_lane_form(form);
  const RealRun got = run_in_work_dir();
  detail::choose_lane_form();
  const std::string context =
      " for config " + quoted(config) + ", template " + quoted(template_bytes) + ", " +
      testing::lane_form_name(form) + " lanes";

  check_messages(got, context);
  check(got.out == expected.out,
        "output " + quoted(got.out) + ", expected " + quoted(expected.out) + context);
  check(got.status == expected.status, "status " + std::to_string(got.status) + context);
  std::set<std::string> after = before;
  if (expected.output_opened) {
    after.insert(expected.output_name);
    const std::string output = read_whole(work.path() + "/" + expected.output_name);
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
