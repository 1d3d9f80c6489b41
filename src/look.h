// A check of a rule file: a look at the run in the file's folder, whose
// record the checker then reads. Beside run control, so that the checker
// itself starts nothing.
#pragma once

#include <string>

#include "check/check.h"

namespace rulepaint::check {

// Checks `file` (config.txt when null): the forecast is of rulepaint run in
// the file's folder with the file's bytes as its config.txt. The look's
// pixel bytes go also to `pixel_copy` when given (RunOptions::pixel_copy).
CheckReport check_file(const char* file, PixelCopy* pixel_copy = nullptr);

// Exactly what `rulepaint-check --format=json FILE` prints: for a page that
// checks in-process. `file` null means config.txt.
std::string check_report_json(const char* file);

}  // namespace rulepaint::check
