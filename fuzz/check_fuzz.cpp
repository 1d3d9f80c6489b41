// rulepaint-check on one folder, then rulepaint in-process in the same folder.
// Input as for whole_run: one control byte (bit 7: no template file; bit 6: a
// template shorter than a header, of (byte & 63) % 54 bytes), the 54 template
// bytes with width and height cut to at most 31, then config.txt. The check
// must not crash nor change the folder, its JSON must parse and carry the
// forecast byte for byte, and the forecast must be what the run then does,
// with an error reported exactly when the run fails.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "check/check.h"
#include "check/render.h"
#include "fuzz_check.h"
#include "image/bitmap_header.h"
#include "run_control.h"
#include "support/json_check.h"
#include "text_input.h"

namespace rulepaint::fuzzing {
namespace {

namespace fs = std::filesystem;

std::string work_dir;  // every check and run happens here
int home_fd = -1;      // the directory to come back to, where libFuzzer writes

void remove_work_dir() {
  std::error_code ignored;
  fs::remove_all(work_dir, ignored);
}

void set_up() {
  if (!work_dir.empty()) return;
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/rulepaint-check-fuzz-XXXXXX";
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

std::map<std::string, std::string> contents() {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(work_dir)) {
    const std::string name = entry.path().filename().string();
    files[name] = fs::is_regular_file(entry.path()) ? read_whole(entry.path().string()) : "<dir>";
  }
  return files;
}

// A name line as run control reads it.
std::string name_line(TextInput& input) {
  char name[kNameLineBytes];
  read_name(input, name);
  return name;
}

void check_one(const uint8_t* data, size_t size) {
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

  // The run must stay inside its folder; config.txt as a template is left to
  // whole_run (its size is not cut).
  std::string template_name, output_name;
  {
    std::FILE* f = std::fopen(config_path.c_str(), "rb");
    check(f != nullptr, "open config.txt");
    TextInput input(f);
    template_name = name_line(input);
    output_name = name_line(input);
    std::fclose(f);
  }
  if (template_name.find('/') != std::string::npos || output_name.find('/') != std::string::npos ||
      template_name == "config.txt" || template_name == "." || template_name == "..") {
    return;
  }
  if ((control & 0x80) == 0 && !template_name.empty()) {
    write_whole(work_dir + "/" + template_name, template_bytes);
  }

  const auto before = contents();
  const check::CheckReport report = check::check_file(config_path.c_str());
  const std::string json = check::render_json(report);
  const std::string text = check::render_text(report, true);
  const std::string context = " for config " + quoted(config) + ", template " +
                              quoted(template_bytes) + "\n" + check::render_text(report, false);
  check(contents() == before, "the check changed the folder" + context);
  check(testing::JsonCheck::valid(json), "JSON does not parse: " + json + context);
  for (const char c : json) {
    check(static_cast<unsigned char>(c) < 0x80, "JSON not ASCII: " + json);
  }
  std::string stdout_in_json;
  check(testing::JsonCheck::string_after(json, "stdout", stdout_in_json) &&
            stdout_in_json == report.rulepaint.stdout_bytes,
        "JSON stdout differs: " + json);
  for (const check::Diagnostic& d : report.diagnostics) {
    check(d.line >= 0 && d.column >= (d.line > 0 ? 1 : 0) && d.end_line == d.line &&
              d.end_column >= d.column,
          "a place out of order" + context);
  }

  check(fchdir(home_fd) == 0 && chdir(work_dir.c_str()) == 0, "chdir");
  const RunReport run = run_rulepaint_in_process();
  check(fchdir(home_fd) == 0, "fchdir");
  check(run.printed == report.rulepaint.stdout_bytes,
        "rulepaint printed " + quoted(run.printed) + context);
  check(run.status == report.rulepaint.status,
        "rulepaint's status " + std::to_string(run.status) + context);
  check((report.count(check::Severity::error) > 0) == (run.status != 0),
        "errors and rulepaint's failure disagree" + context);
  const auto after = contents();
  if (report.rulepaint.output_bytes.has_value()) {
    const auto output = after.find(output_name);
    check(output != after.end() && output->second.size() == *report.rulepaint.output_bytes,
          "output size" + context);
  } else {
    check(after == before, "rulepaint changed the folder though it opens no output" + context);
  }
}

}  // namespace
}  // namespace rulepaint::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  rulepaint::fuzzing::check_one(data, size);
  return 0;
}
