// A check of a rule file: a look at the run in the file's folder, whose
// record the checker then reads, and the proof of every fix the checker
// would offer, by looking again at the run of the file as the fix leaves it.
// Beside run control, so that the checker itself starts nothing.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "check/check.h"
#include "run_trace.h"

namespace rulepaint::check {

// Checks `file` (config.txt when null): the forecast is of rulepaint run in
// the file's folder with the file's bytes as its config.txt. The look's
// pixel bytes go also to `pixel_copy` when given (RunOptions::pixel_copy).
// Every fix is proven. The facts count every pixel up to `exact_up_to`
// pixels; above, a sample of rows.
CheckReport check_file(const char* file, PixelCopy* pixel_copy = nullptr,
                       uint64_t exact_up_to = kCheckFactsPixelBound);

// Exactly what `rulepaint-check --format=json FILE` prints: for a page that
// checks in-process. `file` null means config.txt.
std::string check_report_json(const char* file);

// The report on a look (`options`, a look's) at the run of rule file `path`,
// with every fix proven.
CheckReport check_look(const std::string& path, RunOptions options);

// How a proof looks at the run again, with `options` (a look's, whose
// config_bytes are the fixed file's); empty: look_at_run of `report.file`.
using LookAgain = std::function<std::shared_ptr<const RunTrace>(const RunOptions& options)>;

// Whether `fix`, one of the fixes of `report`'s diagnostic `d`, holds:
// applied to the file's bytes, the run looked at again with them (as
// `options` say) and checked, `d` is gone, no error and no failure of the
// run is new, no rule is lost, every text the fix does not touch reads as
// before and a text it edits reads as the edited text shows. It re-reads and
// recompiles; it paints only where a text can fault, or where `d` is one the
// painting's facts show. For code that makes fixes and wants one proven.
bool fix_holds(const CheckReport& report, const Diagnostic& d, const Fix& fix,
               const RunOptions& options, const LookAgain& look = {});

// Keeps only the fixes of `report` that hold (`report.file` is the rule file).
void prove_fixes(CheckReport& report, const RunOptions& options, const LookAgain& look = {});

}  // namespace rulepaint::check
