// The silent traps of a rule file: what rulepaint accepts without a word but
// hardly anyone means. Each is a warning (or a note) at its place, in the same
// report as the errors; none makes rulepaint fail, so none fails the check
// unless warnings are made to count as errors.
#pragma once

#include <optional>
#include <string>

#include "check/check.h"

namespace rulepaint::check {

// Adds the warnings for `report`'s file (its bytes and forecast already in
// place) after its other diagnostics, ordered by place.
void add_warnings(CheckReport& report);

// An ignored line that looks meant as a rule line: the keyword it resembles,
// the mistake in words, the line as it should be, and the written keyword's
// bytes (from `begin`, exclusive `end`). None for a line that is a rule line,
// or that does not hold a rule text after its would-be keyword.
struct KeywordSlip {
  std::string keyword;
  std::string mistake;
  std::string fixed;
  size_t begin = 0;
  size_t end = 0;
};
std::optional<KeywordSlip> keyword_slip(const std::string& line);

}  // namespace rulepaint::check
