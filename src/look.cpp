#include "look.h"

#include "check/render.h"
#include "run_control.h"

namespace rulepaint::check {

CheckReport check_file(const char* file, PixelCopy* pixel_copy) {
  const std::string name = file != nullptr ? file : "config.txt";
  RunOptions options;
  options.mode = RunMode::look;
  options.facts = true;
  options.pixel_copy = pixel_copy;
  return check_trace(look_at_run(name, options), name);
}

std::string check_report_json(const char* file) {
  return render_json(check_file(file));
}

}  // namespace rulepaint::check
