// What rulepaint-check reports, as data: every kind once, with its stable
// code and a one-line explanation; a diagnostic is a kind at a place with its
// message. Rendering to text or JSON comes after (check/render.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rules/vocabulary.h"

namespace rulepaint::check {

enum class Severity : uint8_t { error, warning, note };

// Every kind of diagnostic: name, code, severity, one-line explanation. A new
// kind is one more line here; the manual page lists every code.
#define RULEPAINT_DIAGNOSTICS(X)                                                                 \
  X(config_unreadable, "config-unreadable", error, "the rule file cannot be opened for reading") \
  X(template_unopenable, "template-unopenable", error,                                           \
    "the template named on line 1 cannot be opened for reading")                                 \
  X(template_short, "template-short", error,                                                     \
    "the template holds fewer than the 54 bytes of a bitmap header")                             \
  X(output_unopenable, "output-unopenable", error,                                               \
    "the output named on line 2 cannot be created or written")                                   \
  X(output_is_input, "output-is-input", error,                                                   \
    "the output named on line 2 is config.txt or the template itself")                           \
  X(empty_text, "empty-text", error, "an if, then or else line with nothing after its colon")    \
  X(field_count, "field-count", error, "a then or else line without exactly three expressions")  \
  X(bad_character, "bad-character", error, "a character that no expression may hold")            \
  X(after_hash, "after-hash", error, "text after '#' that is not made of expression characters") \
  X(bare_keyword, "bare-keyword", error,                                                         \
    "a last line that is only the word if, then or else, with no colon")                         \
  X(no_rule, "no-rule", error, "no if line is read, so there is no rule to paint with")          \
  X(bracket_fault, "bracket-fault", error,                                                       \
    "a pixel needs a text whose brackets do not match, or with '#' inside a bracket")            \
  X(comparison_fault, "comparison-fault", error,                                                 \
    "a pixel needs a text with two comparisons at one bracket level")                            \
  X(stops_here, "stops-here", note, "where rulepaint itself stops, and what it prints")         \
  X(write_failed, "write-failed", error,                                                         \
    "an output whose writes would fail: the picture passes the file-size limit rulepaint "      \
    "inherits")                                                                                  \
  X(uncertain_write, "uncertain-write", note,                                                    \
    "an output whose writes cannot be forecast without writing or waiting: a device, a FIFO, "  \
    "a kernel file or one of rulepaint's own descriptors")                                       \
  X(uncertain_read, "uncertain-read", note,                                                      \
    "config.txt or a template whose bytes depend on the process that reads them, on how "      \
    "rulepaint is started, or on another program that writes them")                             \
  RULEPAINT_WARNINGS(X)

// The silent traps: rulepaint takes these without a word (check/warnings.h).
// The long-line explanations below are literals, as every kind's is.
static_assert(vocabulary::kLineCharacters == 48 && vocabulary::kPieceCharacters == 49,
              "the long-line kinds' explanations name 48 and 49: say the new limits there");
#define RULEPAINT_WARNINGS(X)                                                                    \
  X(long_line, "long-line", warning,                                                             \
    "a line of more than 48 characters, which rulepaint cuts into pieces of 49")                 \
  X(long_line_exact, "long-line", note,                                                          \
    "a long line that loses nothing, only moves rulepaint's line numbers: exactly 49 "           \
    "characters, or an ignored line whose every piece is ignored")                               \
  X(ignored_keyword, "ignored-keyword", warning,                                                 \
    "an ignored line meant as a rule: keyword in upper case, after a blank, without its colon, " \
    "or misspelt")                                                                               \
  X(orphan_branch, "orphan-branch", warning,                                                     \
    "a then or else line before the first if line, which rulepaint drops")                       \
  X(replaced_branch, "replaced-branch", warning,                                                 \
    "a second then or else line for one rule, which replaces the first")                         \
  X(no_then, "no-then", warning,                                                                 \
    "a rule without a then line, which paints black where its condition holds")                  \
  X(unreachable_rule, "unreachable-rule", warning,                                               \
    "a rule that never paints: an earlier rule has an else line or a condition that always "     \
    "holds")                                                                                     \
  X(unreached_fault, "unreached-fault", warning,                                                 \
    "a faulty text that no pixel needs, so the run still succeeds")                              \
  X(tenth_rule, "tenth-rule", warning, "the tenth if line, after which rulepaint reads nothing") \
  X(template_header, "template-header", warning,                                                 \
    "a template that is not a 24-bit uncompressed bitmap with a 40-byte info header and its "    \
    "pixels at byte 54")                                                                         \
  X(unpadded_width, "unpadded-width", warning,                                                   \
    "a width that is not a multiple of 4: rows are not padded, so viewers show it askew")        \
  X(odd_name, "odd-name", warning, "a name with blanks at either end or bytes that do not show") \
  X(rule_as_name, "rule-as-name", warning,                                                       \
    "a rule line on line 2, read as the output's name: the output's line is missing")           \
  X(hidden_text, "hidden-text", warning,                                                         \
    "bytes after a NUL on its line or after a Ctrl-Z, which rulepaint never sees")                \
  X(utf16, "utf-16", warning,                                                                    \
    "a config.txt saved as UTF-16, whose every other byte is a NUL to rulepaint")                \
  X(huge_output, "huge-output", warning, "a picture of more than 1 GiB")                         \
  X(output_not_bmp, "output-not-bmp", warning,                                                   \
    "an output named .png, .jpg or .gif: rulepaint writes bitmap bytes whatever the name")       \
  X(backslash_name, "backslash-name", warning,                                                   \
    "a name with a backslash, which is part of the name, not a folder separator")                \
  X(missing_operand, "missing-operand", warning,                                                 \
    "an operator lacking an operand: a 0 stands in where the parse lacks one (5- is 0-5)")       \
  RULEPAINT_FACT_WARNINGS(X)

// What the painting shows (check/facts.h): each from the values the rules
// gave over the picture's pixels, or over a sample of its rows.
#define RULEPAINT_FACT_WARNINGS(X)                                                               \
  X(colour_wraps, "colour-wraps", warning,                                                       \
    "a colour value outside 0 to 255, which keeps only its low 8 bits and so wraps")             \
  X(constant_colour, "constant-colour", warning,                                                 \
    "a colour text that names x or y but has the same value at every pixel")                     \
  X(comparison_colour, "comparison-colour", warning,                                             \
    "a colour text that is a comparison, so its values are only 0 and 1")                       \
  X(never_met, "never-met", warning, "a condition that names x or y but no pixel meets")         \
  X(serves_no_pixel, "serves-no-pixel", warning,                                                 \
    "a rule or an else line that serves no pixel, since earlier rules or its condition take "    \
    "them all")

enum class Kind : uint8_t {
#define RULEPAINT_KIND(name, code, severity, explanation) name,
  RULEPAINT_DIAGNOSTICS(RULEPAINT_KIND)
#undef RULEPAINT_KIND
};

struct KindInfo {
  const char* code;
  Severity severity;
  const char* explanation;
};

inline constexpr KindInfo kKinds[] = {
#define RULEPAINT_KIND_INFO(name, code, severity, explanation) \
  {code, Severity::severity, explanation},
    RULEPAINT_DIAGNOSTICS(RULEPAINT_KIND_INFO)
#undef RULEPAINT_KIND_INFO
};

inline constexpr const KindInfo& kind_info(Kind kind) {
  return kKinds[static_cast<int>(kind)];
}
const char* severity_name(Severity severity);

// One change of the file's text: the bytes from column to end_column
// (inclusive) of the lines given replaced by `text`; an insertion has
// end_column = column - 1. Places as in Diagnostic.
struct Edit {
  int line = 0;
  int column = 0;
  int end_line = 0;
  int end_column = 0;
  std::string text;
};

// A known change that mends a diagnostic: applying all its edits to the file
// makes that diagnostic go away.
struct Fix {
  std::string title;
  std::vector<Edit> edits;
  // It mends the file in some cases only (a guess at what was meant): shown
  // as "perhaps", never applied by fixing everything at once.
  bool suggestion = false;
};

// One finding. Lines count LF-ended lines of the file from 1, columns bytes
// from 1; line 0 and column 0 when it has no place in the file. end_column is
// inclusive.
struct Diagnostic {
  Kind kind = Kind::config_unreadable;
  int line = 0;
  int column = 0;
  int end_line = 0;
  int end_column = 0;
  int rulepaint_line = 0;  // the reader's count for a rule line; 0: none
  std::string message;
  std::vector<Fix> fixes;
  // How rulepaint reads the text, printed from the parse, fully bracketed,
  // where the message turns on it (a missing operand); empty else.
  std::string reading;

  Severity severity() const { return kind_info(kind).severity; }
  const char* code() const { return kind_info(kind).code; }
};

// Bytes made readable in a message: printable ASCII as it is, \t \r \n, and
// \xHH for every other byte.
std::string escaped(const std::string& bytes);

// A diagnostic of `kind` on one line, from `column` to `end_column` (at least
// the one column).
Diagnostic diagnostic_on(Kind kind, int line, int column, int end_column, std::string message);

// `bytes` escaped and in single quotes, as messages name texts.
std::string quote(const std::string& bytes);

// The operators as messages list them, from the operator table: arithmetic,
// comparisons, logic, then (with `codes`) the characters that stand for a
// two-character spelling (@ for <=), blank-separated.
std::string operator_list(bool codes);

// "1 pixel", "2 pixels".
std::string plural(uint64_t n, const char* one, const char* many);

// "if", "then" or "else" for the reader's 'i', 't' or 'e'.
const char* keyword_name(char keyword);

// Which bracket fault an expression text holds, found from the left as the
// compiler finds it: "a ')' without its '('" and the like.
std::string bracket_fault(const char* text);

}  // namespace rulepaint::check
