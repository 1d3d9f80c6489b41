// rulepaint-check on one folder, then rulepaint in-process in the same folder.
// Input as fuzz_folder.h lays it out. The check must not crash nor change the
// folder, its JSON must parse and carry the forecast byte for byte, and the
// forecast must be what the run then does, with an error reported exactly when
// the run fails.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "check/check.h"
#include "look.h"
#include "check/render.h"
#include "fuzz_folder.h"
#include "run_control.h"
#include "support/json_check.h"

namespace rulepaint::fuzzing {
namespace {

namespace fs = std::filesystem;

WorkFolder work("rulepaint-check-fuzz");  // every check and run happens here

std::map<std::string, std::string> contents() {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(work.path())) {
    const std::string name = entry.path().filename().string();
    files[name] = fs::is_regular_file(entry.path()) ? read_whole(entry.path().string()) : "<dir>";
  }
  return files;
}

void check_one(const uint8_t* data, size_t size) {
  work.clear();
  const FolderInput in = lay_out(data, size, work.path());
  const std::string& config = in.config;
  const std::string& template_bytes = in.template_bytes;
  const std::string& template_name = in.template_name;
  const std::string config_path = work.path() + "/config.txt";
  // The run must stay inside its folder; config.txt as a template is left to
  // whole_run (its size is not cut).
  if (!stays_inside(template_name) || !stays_inside(in.output_name) ||
      template_name == "config.txt" || template_name == "." || template_name == "..") {
    return;
  }
  if (!in.no_template && !template_name.empty()) {
    write_whole(work.path() + "/" + template_name, template_bytes);
  }

  const auto before = contents();
  const check::CheckReport report = check::check_file(config_path.c_str());
  const std::string json = check::render_json(report);
  const std::string text = check::render_text(report, true);
  const std::string context = " for config " + quoted(config) + ", template " +
                              quoted(template_bytes) + "\n" + check::render_text(report, false);
  check(contents() == before, "the check changed the folder" + context);
  check(testing::JsonCheck::valid(json), "JSON does not parse: " + json + context);
  // The message is made once: made for every byte, it was the target's
  // whole memory churn (ASan's quarantine kept it as peak memory).
  check(std::all_of(json.begin(), json.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; }),
        "JSON not ASCII: " + json);
  std::string stdout_in_json;
  check(testing::JsonCheck::string_after(json, "stdout", stdout_in_json) &&
            stdout_in_json == report.rulepaint.stdout_bytes,
        "JSON stdout differs: " + json);
  for (const check::Diagnostic& d : report.diagnostics) {
    check(d.line >= 0 && d.column >= (d.line > 0 ? 1 : 0) && d.end_line == d.line &&
              d.end_column >= d.column,
          "a place out of order" + context);
  }

  work.enter();
  const RunReport run = run_rulepaint_in_process();
  work.leave();
  check(run.printed == report.rulepaint.stdout_bytes,
        "rulepaint printed " + quoted(run.printed) + context);
  check(run.status == report.rulepaint.status,
        "rulepaint's status " + std::to_string(run.status) + context);
  check((report.count(check::Severity::error) > 0) == (run.status != 0),
        "errors and rulepaint's failure disagree" + context);
  const auto after = contents();
  if (report.rulepaint.output_bytes.has_value()) {
    const auto output = after.find(in.output_name);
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
