// The mistakes people make in a rule line, named as they wrote them: an
// operator from another language, a word for an operator, a colour written
// the way other programs take it, a character from another keyboard. Each
// gives the words for the message, the place of the mistake on its line and,
// where one change of text mends it, that change as a fix.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check/diagnostics.h"
#include "text_input.h"

namespace rulepaint::check {

struct Advice {
  std::string message;  // the whole message
  int column = 0;       // the mistake on its line, columns from 1, inclusive
  int end_column = 0;
  std::vector<Fix> fixes;
};

// A rule line as the advice reads it: the file line (without its LF), its
// number, and its keyword ('i', 't' or 'e').
struct AdvisedLine {
  std::string_view text;
  int line = 0;
  char keyword = 'i';
  const FileLines* file = nullptr;  // the whole file, for what earlier lines tried to say
};

// For the byte at `column` that no expression may hold.
std::optional<Advice> advise_bad_character(const AdvisedLine& line, int column);

// For text after a '#' (at `column`) that is not made of expression characters.
std::optional<Advice> advise_after_hash(const AdvisedLine& line, int column);

// For a then or else line with `fields` expressions where three are needed.
std::optional<Advice> advise_field_count(const AdvisedLine& line, int fields);

// For a text (columns `column` to `end_column`) that faults when evaluated:
// with two comparisons at one level, or with brackets that do not match.
std::optional<Advice> advise_text_fault(const AdvisedLine& line, int column, int end_column,
                                        bool bracket);

// The keyword meant by a word other languages put before a colon (elif,
// otherwise, when); null for none.
const char* keyword_for_word(std::string_view lower_case_word);

// The file's bytes with `fix` applied; lines and columns as in Edit.
std::string apply_fix(std::string_view bytes, const Fix& fix);

}  // namespace rulepaint::check
