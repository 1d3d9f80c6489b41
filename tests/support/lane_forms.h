// Every form of the lane loops this machine runs, in turn, for tests that
// must hold for each: the forms are chosen in-process, never by the run.
#pragma once

#include <string>

#include "expr/lane_target.h"

namespace rulepaint::testing {

inline const char* lane_form_name(LaneForm form) {
  switch (form) {
    case LaneForm::baseline: return "baseline";
    case LaneForm::avx2: return "avx2";
    case LaneForm::avx512: return "avx512";
  }
  return "?";
}

// Runs body(form) with each runnable form in use; the widest is in use again
// afterwards, however the body left.
template <typename Body>
void for_each_lane_form(Body body) {
  struct Restore {
    ~Restore() { detail::choose_lane_form(); }
  } restore;
  for (const LaneForm form : {LaneForm::baseline, LaneForm::avx2, LaneForm::avx512}) {
    if (!runs_lane_form(form)) continue;
    use_lane_form(form);
    body(form);
  }
}

}  // namespace rulepaint::testing
