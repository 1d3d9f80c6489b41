/*
 * Finds what is legal in a config file but probably not meant, and adds it to the report as
 * warnings. It works from the trace of a run: the bytes, the pieces they were read in, the rule
 * lines and the compiled rules. Warnings::run first loads that state, then calls one pass per kind
 * of trouble; later passes lean on what earlier ones stored, so their order matters. The findings
 * collect in found_ and join the report in file order at the end. keyword_slip stands apart from
 * the trace and judges a single line of text.
 */
#include "check/warnings.h"

#include "check/mistakes.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "expr/operators.h"
#include "expr/program.h"
#include "image/bitmap_header.h"
#include "rules/normalize.h"
#include "rules/rule_reader.h"
#include "rules/vocabulary.h"
#include "run_trace.h"
#include "text_input.h"

namespace rulepaint::check {
namespace {

// A line of exactly this many characters therefore fills a read by itself and leaves its line feed
// for the next one, a case long_lines treats on its own.
constexpr int kPiece = vocabulary::kPieceCharacters;  // characters rulepaint reads at a time, LF included
constexpr int kNamePiece = vocabulary::kNameLineCharacters;
using vocabulary::kKeywords;

// The advice that ends every long-line warning.
std::string keep_lines(bool capital) {
  return std::string(capital ? "Keep" : "keep") + " lines to " + std::to_string(vocabulary::kLineCharacters) +
         " characters";
}

Diagnostic warning(Kind kind, int line, int column, int end_column, std::string message) {
  return diagnostic_on(kind, line, column, end_column, std::move(message));
}


// Takes a C string, so the copy ends at the first NUL; then one line feed at most is dropped.
std::string without_lf(const char* text) {
  std::string s = text;
  if (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

// A rule text rulepaint would take: its characters pass the reader's check,
// and it holds a number or a variable. Fields are split at commas first.
bool is_rule_text(const std::string& text, bool fields) {
  // A text without digit or variable is refused at once, which also turns away an empty text and
  // most plain prose.
  if (text.find_first_of(std::string(vocabulary::kDigits) + kVariableSet) == std::string::npos) return false;
  size_t start = 0;
  // The bound includes text.size(), so the empty field after a trailing comma is checked too:
  // "1,2," gives "1", "2" and "". Without `fields` the whole text is one part and the loop runs
  // once.
  while (start <= text.size()) {
    size_t end = fields ? text.find(',', start) : std::string::npos;
    if (end == std::string::npos) end = text.size();
    // A fresh copy for each field, because normalize_expression is handed a writable buffer and
    // must not touch the caller's text.
    std::string part = text.substr(start, end - start);
    if (normalize_expression(part.data()) == 0) return false;
    start = end + 1;
  }
  return true;
}

// Whether two neighbouring letters changed places. For "hten" and "then" the first difference is
// at 0, the two letters match crosswise and the rest, "en", is equal. The scan for that difference
// needs no bound, since the strings have one length and are not equal.
bool is_swap(const std::string& a, const std::string& b) {
  if (a.size() != b.size() || a == b) return false;
  size_t i = 0;
  while (a[i] == b[i]) ++i;
  return i + 1 < a.size() && a[i] == b[i + 1] && a[i + 1] == b[i] &&
         a.compare(i + 2, std::string::npos, b, i + 2, std::string::npos) == 0;
}

// One letter added, dropped or changed.
bool is_one_edit(const std::string& a, const std::string& b) {
  if (a == b) return false;
  if (a.size() == b.size()) {
    int differ = 0;
    for (size_t i = 0; i < a.size(); ++i) differ += a[i] != b[i] ? 1 : 0;
    return differ == 1;
  }
  const std::string& longer = a.size() > b.size() ? a : b;
  const std::string& shorter = a.size() > b.size() ? b : a;
  if (longer.size() != shorter.size() + 1) return false;
  // Leaves out one letter of the longer word at a time: "then" without its letter at 2 is "thn",
  // so those two are one edit apart.
  for (size_t i = 0; i < longer.size(); ++i) {
    if (longer.substr(0, i) + longer.substr(i + 1) == shorter) return true;
  }
  return false;
}

// A carriage return is not a blank here; names() deals with it as a control byte.
bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

// A fix that writes line `line` (now `was`) as `fixed`.
Fix line_fix(int line, const std::string& was, const std::string& fixed) {
  // End columns are inclusive, so the length of the old line is also its last column: "If:x" is
  // replaced from column 1 to 4.
  return {"write " + quote(fixed), {{line, 1, line, static_cast<int>(was.size()), fixed}}};
}

// A piece of the file as rulepaint reads it: where it starts, and which read
// it is (its text is made only where a warning needs it).
struct ReadPiece {
  int line = 0;
  int column = 0;
  bool name = false;
  // Index into trace_.pieces, from which text_of makes the text.
  size_t read = 0;
};

using Seen = RuleLineRecord;

// One rule gathered from its lines, in file places rather than reader numbers. A line number of 0
// means that no good line of that sort was read.
struct RuleLines {
  Seen seen;  // of the if line
  int if_line = 0;
  int then_line = 0;
  int else_line = 0;
  // Set by a faulty then line as well, so a then line that is already an error does not also draw
  // the warning that it is absent.
  bool then_written = false;
  // The columns tell two branches apart when both were cut from one long file line.
  int then_column = 0;
  int else_column = 0;
  // Where the texts stand in the file, so that unreached() can point at one expression and not at
  // the whole line.
  TextPlace condition;
  TextPlace then_texts[3];
  TextPlace else_texts[3];
};

// Holds the state of one pass over one report. It refers to the report and the trace without
// owning them, so both must outlive it, and run() is meant to be called once because its lists
// only grow.
class Warnings {
 public:
  Warnings(CheckReport& report, const RunTrace& trace)
      : report_(report), trace_(trace), source_(trace.config_bytes) {}

  void run() {
    // File lines count from 1 but lines_ from 0, so line n is at n - 1 in all the passes below.
    for (int n = 1; n <= source_.visible_count(); ++n) lines_.push_back(source_.visible_line(n));
    read_pieces();
    read_rules();
    // In a UTF-16 file the NULs would set off the checks of names and hidden text again and again,
    // so the one warning about the encoding takes their place.
    const bool utf16 = utf16_file();
    if (!utf16) {
      names();
      hidden_text();
    }
    long_lines();
    // Must come before branches(), which asks meant_if_between about the lines recorded here.
    ignored_keywords();
    // Sets size_, without which rule_reach() cannot work out a condition that holds no x or y.
    template_header();
    // A bad rule line is read as if ignored, so a rule's lines are judged only
    // when all of them are good: no warning echoes an error.
    const bool good = std::none_of(seen_.begin(), seen_.end(), [](const Seen& s) {
      return s.report.fault != LineFault::none;
    });
    // Runs for a faulty file too, since the warning on the tenth rule does not depend on `good`.
    // It also fills rules_, which rule_reach() needs.
    branches(good);
    if (good) rule_reach();
    // The passes add findings by kind, not by place. The stable sort puts them in file order and
    // lets two at the same place keep the order in which they were found.
    std::stable_sort(found_.begin(), found_.end(), [](const Diagnostic& a, const Diagnostic& b) {
      return a.line != b.line ? a.line < b.line : a.column < b.column;
    });
    report_.diagnostics.insert(report_.diagnostics.end(), found_.begin(), found_.end());
  }

 private:
  // The reader's pieces: two name lines, then rule lines.
  ReadPiece piece(size_t k) const {
    const Piece& p = trace_.pieces[k];
    // The first two pieces are the template and output names, whatever file lines they come from.
    return {p.line, p.column, k < 2, k};
  }
  // The piece's text as the reader sees it: up to a NUL, the LF included.
  std::string text_of(const ReadPiece& p) const {
    // Going through c_str() is what cuts the copy at the first NUL.
    return piece_text(trace_.config_bytes, trace_.pieces[p.read]).c_str();
  }
  void read_pieces() {
    pieces_.reserve(trace_.pieces.size());
    // pieces_ keeps the order of the trace, so indexes 0 and 1 are the names and rule lines start
    // at 2.
    for (size_t k = 0; k < trace_.pieces.size(); ++k) pieces_.push_back(piece(k));
  }

  // The rules as rulepaint's reader took them, reading on past bad lines.
  void read_rules() {
    table_ = trace_.rule_table;
    template_name_ = trace_.names[0].name;
    output_name_ = trace_.names[1].name;
    seen_ = trace_.rule_lines;
    // last_rule counts from 0, so this is the table's last place. Reading stops at the if line
    // that takes it, and that line's place becomes the limit is_read() tests; in other files the
    // limit stays at INT_MAX and everything counts as read.
    if (table_.last_rule == kMaxRules - 1) {
      for (const Seen& s : seen_) {
        if (s.report.keyword == 'i' && s.report.rule == kMaxRules - 1) {
          end_line_ = s.line;
          end_column_ = s.column;
        }
      }
    }
  }

  // Whether rulepaint reads the piece that starts here.
  bool is_read(int line, int column) const {
    // Places compare by line and then by column, because one long file line can hold pieces on
    // both sides of the limit.
    return line < end_line_ || (line == end_line_ && column <= end_column_);
  }

  void add(Diagnostic d) { found_.push_back(std::move(d)); }

  // Bytes `first` to `last` (columns from 1, inclusive) of file line `line`.
  std::string span(int line, int first, int last) const {
    // A place outside the file gives an empty string, while a `last` past the line's end is cut to
    // it. on_keyword relies on that to ask for the rest of a line.
    if (line < 1 || line > static_cast<int>(lines_.size()) || first < 1 || first > last) return "";
    const std::string_view text = lines_[static_cast<size_t>(line - 1)];
    if (static_cast<size_t>(first) > text.size()) return "";
    return std::string(
        text.substr(static_cast<size_t>(first - 1), static_cast<size_t>(last - first + 1)));
  }

  // A warning on the keyword of the rule line read at `line` and `column`.
  Diagnostic on_keyword(Kind kind, const Seen& s, std::string message) const {
    const std::string rest = span(s.line, s.column, INT_MAX / 2);
    // Colons before the keyword are skipped, so for "::if:x" read at column 1 the marked columns
    // are 3 to 4. A text with nothing but colons gives npos, which min brings back to its length.
    const size_t begin = std::min(rest.find_first_not_of(':'), rest.size());
    const size_t length = std::strlen(keyword_name(s.report.keyword));
    Diagnostic d = warning(kind, s.line, s.column + static_cast<int>(begin),
                           s.column + static_cast<int>(begin + length) - 1, std::move(message));
    // The reader's own line number, which can be higher than the file's after a long line.
    d.rulepaint_line = s.report.line_number;
    return d;
  }

  void names() {
    const char* what[] = {"template", "output"};
    const std::string* names[] = {&template_name_, &output_name_};
    for (int k = 0; k < 2 && k < static_cast<int>(pieces_.size()); ++k) {
      const std::string name = *names[k];
      // An empty name has no bytes to point at, so nothing is said of it here.
      if (name.empty()) continue;
      std::string why;
      // One reason is given for each name, in this order: the mark, then a blank at either end,
      // then the first control byte. A tab at an end thus counts as a blank, and a tab inside as a
      // control byte.
      if (name.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        why =
            "begins with a byte-order mark (\\xEF\\xBB\\xBF), which editors do not show; save "
            "config.txt without one";
      } else if (is_blank(name.front()) || is_blank(name.back())) {
        why = std::string(is_blank(name.front()) ? "begins" : "ends") +
              " with a blank, which rulepaint keeps as part of the name; remove it";
      } else {
        for (const char c : name) {
          // Unsigned, since a plain char may be negative for bytes from 0x80 up, and letters in
          // UTF-8 would then pass for control bytes.
          const auto u = static_cast<unsigned char>(c);
          if (u < 0x20 || u == 0x7F) {
            why = std::string("holds ") +
                  (c == '\r'   ? "a carriage return"
                   : c == '\t' ? "a tab"
                               : "a control byte") +
                  " (" + escaped(std::string(1, c)) +
                  "), which does not show but is part of the name; remove it";
            break;
          }
        }
      }
      const ReadPiece& p = pieces_[static_cast<size_t>(k)];
      // Called before the test of `why`, so a name with nothing odd in its bytes is still checked
      // for its extension and for backslashes.
      name_words(k, name, p);
      if (why.empty()) continue;
      Diagnostic d = warning(Kind::odd_name, p.line, p.column,
                             p.column + static_cast<int>(name.size()) - 1,
                             std::string("the ") + what[k] + " name " + quote(name) + " " + why);
      // A mark or blanks at either end go; a byte inside is left to the user.
      std::string trimmed = name.compare(0, 3, "\xEF\xBB\xBF") == 0 ? name.substr(3) : name;
      const size_t first = trimmed.find_first_not_of(" \t\r");
      const size_t last = trimmed.find_last_not_of(" \t\r");
      trimmed = first == std::string::npos ? "" : trimmed.substr(first, last - first + 1);
      // The fix is offered only when trimming leaves a name without control bytes. "in.bmp\r"
      // becomes "in.bmp", but a tab in the middle of a name leaves the warning without a fix.
      const bool clean = !trimmed.empty() && std::none_of(trimmed.begin(), trimmed.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7F;
      });
      if (clean) {
        d.fixes.push_back({"write " + quote(trimmed),
                           {{p.line, p.column, p.line, d.end_column, trimmed}}});
      }
      add(std::move(d));
    }
  }

  // A file saved as UTF-16 reads to rulepaint as bytes with a NUL between
  // each two: one warning for the file, not one per line.
  bool utf16_file() {
    const std::string_view b = trace_.config_bytes;
    const bool little = b.size() >= 2 && b[0] == '\xFF' && b[1] == '\xFE';
    const bool big = b.size() >= 2 && b[0] == '\xFE' && b[1] == '\xFF';
    // Without a byte-order mark the first eight bytes decide: four pairs, each a byte that is not
    // NUL followed by one that is. A shorter file without a mark is not judged.
    bool nuls = b.size() >= 8;
    for (size_t i = 1; nuls && i < 8; i += 2) nuls = b[i] == '\0' && b[i - 1] != '\0';
    if (!little && !big && !nuls) return false;
    add(warning(Kind::utf16, 1, 1, 1,
                std::string("config.txt is saved as UTF-16") +
                    (big ? " (big-endian, with a byte-order mark)"
                         : little ? " (little-endian, with a byte-order mark)" : "") +
                    ", so every other byte is a NUL to rulepaint, which reads it byte by byte: "
                    "save it as UTF-8 or plain ASCII"));
    return true;
  }

  // An output named as another kind of picture, and a backslash taken for a
  // folder separator.
  void name_words(int k, const std::string& name, const ReadPiece& p) {
    const int end = p.column + static_cast<int>(name.size()) - 1;
    const size_t dot = name.rfind('.');
    // Everything from the last dot, lowered so that ".PNG" and ".png" are alike. For a dot in a
    // folder name the rest of the path comes along and matches no picture type.
    std::string ext = dot == std::string::npos ? "" : name.substr(dot);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (k == 1 && (ext == ".png" || ext == ".jpg" || ext == ".jpeg" || ext == ".gif")) {
      const std::string fixed = name.substr(0, dot) + ".bmp";
      Diagnostic d = warning(Kind::output_not_bmp, p.line, p.column + static_cast<int>(dot), end,
                             "the output " + quote(name) + " is named as a " +
                                 (ext == ".png" ? "PNG" : ext == ".gif" ? "GIF" : "JPEG") +
                                 " picture, but rulepaint writes bitmap (BMP) bytes whatever the "
                                 "name, which viewers that go by the name cannot open; name it " +
                                 quote(fixed));
      // Only the extension is replaced, from the dot to the name's end, so the spelling of the
      // rest stays as the user wrote it.
      d.fixes.push_back({"write " + quote(fixed),
                         {{p.line, p.column + static_cast<int>(dot), p.line, end, ".bmp"}}});
      add(std::move(d));
    }
    // Draws one warning at the first backslash, however many the name holds.
    const size_t slash = name.find('\\');
    if (slash != std::string::npos) {
      add(warning(Kind::backslash_name, p.line, p.column + static_cast<int>(slash),
                  p.column + static_cast<int>(slash),
                  std::string("the ") + (k == 0 ? "template" : "output") + " name " + quote(name) +
                      " holds a backslash, which is part of the name here, not a folder "
                      "separator: rulepaint names one file so, in this folder; write '/' "
                      "between folders"));
    }
  }

  void hidden_text() {
    const std::string_view bytes = trace_.config_bytes;
    const size_t ctrl_z = bytes.find('\x1A');
    const int read_lines = static_cast<int>(lines_.size());
    // Lines after the tenth if line are never read, so a NUL there hides nothing that matters.
    for (int n = 1; n <= read_lines && n <= end_line_; ++n) {
      const std::string_view line = lines_[static_cast<size_t>(n - 1)];
      const size_t nul = line.find('\0');
      if (nul == std::string::npos) continue;
      // The NUL hides the rest of the piece it stands in.
      const size_t piece = n <= names_end_line() ? kNamePiece : kPiece;
      // Rounds up to the end of the piece that holds the NUL. With pieces of 100, a NUL at offset
      // 130 gives (130 / 100 + 1) * 100 = 200, so offsets 131 to 199 are hidden, or fewer if the
      // line ends sooner.
      const size_t piece_end = std::min(line.size(), (nul / piece + 1) * piece);
      // A NUL that is the last byte of its piece hides nothing, so it passes without a warning.
      if (nul + 1 >= piece_end) continue;
      const std::string hidden(line.substr(nul + 1, piece_end - nul - 1));
      add(warning(Kind::hidden_text, n, static_cast<int>(nul) + 1, static_cast<int>(piece_end),
                  "a NUL byte ends the line for rulepaint, so " + quote(hidden) +
                      " after it is invisible to it; remove the NUL"));
    }
    if (ctrl_z == std::string::npos) return;
    const std::string_view after = bytes.substr(ctrl_z + 1);
    // Bare line ends after the Ctrl-Z are no loss, so they are not worth a warning.
    if (after.find_first_not_of("\r\n") == std::string::npos) return;
    const int line = static_cast<int>(lines_.size());
    const int column = static_cast<int>(lines_.back().size()) + 1;
    add(warning(Kind::hidden_text, line, column, column,
                "a Ctrl-Z byte (\\x1A) ends the file for rulepaint, so the " +
                    plural(static_cast<long>(after.size()), "byte", "bytes") +
                    " after it are never read; remove it"));
  }

  // The last file line that holds a name: the names are read in pieces of kNamePiece.
  int names_end_line() const { return pieces_.size() >= 2 ? pieces_[1].line : 2; }

  void long_lines() {
    // Takes the pieces of one file line together: j runs to the first piece of another line, and i
    // jumps there before any of the early exits below.
    for (size_t i = 2; i < pieces_.size();) {
      const int line = pieces_[i].line;
      size_t j = i;
      while (j < pieces_.size() && pieces_[j].line == line) ++j;
      const std::span<const ReadPiece> pieces(pieces_.data() + i, j - i);
      i = j;
      // Leaves alone a line read in one piece, a line whose start was taken as a name, and one
      // whose second piece lies past the tenth if line.
      if (pieces.size() < 2 || pieces[0].column != 1 || !is_read(line, pieces[1].column)) continue;
      const std::string text(lines_[static_cast<size_t>(line - 1)]);
      const int length = static_cast<int>(text.size());
      // The read is full but complete, and the second piece is just the line feed. No text is cut,
      // and only rulepaint's line numbers shift.
      if (length == kPiece) {
        add(warning(Kind::long_line_exact, line, kPiece, kPiece,
                    "the line has " + std::to_string(kPiece) +
                        " characters: rulepaint reads all of them, but its line feed comes as a "
                        "line of its own, so rulepaint numbers every later line one higher; " +
                        keep_lines(false)));
        continue;
      }
      std::string message = "the line has " + std::to_string(length) +
                            " characters and rulepaint reads at most " + std::to_string(kPiece) +
                            " at a time, so it is cut after column " + std::to_string(kPiece);
      const std::string first = without_lf(text_of(pieces[0]).c_str());
      const std::optional<char> keyword = rule_keyword(first);
      if (keyword) message += ": " + what_is_cut(*keyword, first, text);
      // An ignored line whose every piece is ignored too loses nothing.
      bool loses = keyword.has_value();
      // Only the first pieces are named one by one: a line of a megabyte
      // would make a message of one. Those read as rule lines draw their own
      // diagnostics at their place.
      constexpr size_t kNamed = 4;
      int more = 0;
      int more_rules = 0;
      for (size_t k = 1; k < pieces.size(); ++k) {
        const std::string piece = without_lf(text_of(pieces[k]).c_str());
        // A piece that is only the line feed is not worth naming, though it still counts in
        // pieces.size() below.
        if (piece.empty()) continue;
        const std::optional<char> own = rule_keyword(piece);
        // A keyword alone at the very end of the file is a bad line of its own.
        const bool bare =
            text_of(pieces[k]).back() != '\n' &&
            std::find(std::begin(kKeywords), std::end(kKeywords), piece) != std::end(kKeywords);
        loses = loses || own.has_value() || bare;
        // Pieces 1 to 4 are quoted and the rest only counted, but the tests above have already
        // run, so a rule line far along still marks the line as a loss.
        if (k > kNamed) {
          ++more;
          more_rules += own || bare ? 1 : 0;
          continue;
        }
        message += "; " + quote(piece) + " from column " + std::to_string(pieces[k].column) +
                   (own ? std::string(" is read as ") + (*own == 't' ? "a " : "an ") +
                              keyword_name(*own) + " line of its own"
                    : bare ? std::string(" is read as a line of its own, a keyword without "
                                         "its colon")
                           : std::string(" is ignored"));
      }
      if (more > 0) {
        // `more` is above 0 only when the line has a piece beyond the quoted ones, so this index
        // exists whenever it is used.
        message += "; " + plural(more, "more piece", "more pieces") + " from column " +
                   std::to_string(pieces[kNamed + 1].column) + ", " +
                   (more_rules == 0   ? std::string("all ignored")
                    : more_rules == 1 ? std::string("one of them read as a rule line")
                                      : std::to_string(more_rules) + " of them read as rule lines");
      }
      // Nothing but the numbering changes here, so the finding goes under the same kind as the
      // line that fits exactly.
      if (!loses) {
        add(warning(Kind::long_line_exact, line, pieces[1].column, length,
                    message +
                        "; nothing is lost, since every piece is ignored, but rulepaint "
                        "counts it as " +
                        std::to_string(pieces.size()) +
                        " lines and numbers every later line higher. " + keep_lines(true)));
        continue;
      }
      message += "; rulepaint counts it as " + std::to_string(pieces.size()) +
                 " lines. " + keep_lines(true);
      add(warning(Kind::long_line, line, pieces[1].column, length, message));
    }
  }

  // What the first piece of a long rule line keeps: the cut condition, or the
  // expression cut in two. `line` is the whole line.
  static std::string what_is_cut(char keyword, const std::string& first, const std::string& line) {
    // Finds the first colon after the keyword, passing over those in front of it: "::if:x<3"
    // leaves "x<3".
    const std::string rest = first.substr(first.find(':', first.find_first_not_of(':')) + 1);
    if (keyword == 'i') return "the condition is cut to " + quote(rest);
    const char* names[] = {"blue", "green", "red"};
    const size_t last = rest.find_last_of(',');
    const std::string cut = last == std::string::npos ? rest : rest.substr(last + 1);
    // If the next character of the full line is a comma, the cut fell between two expressions and
    // the last one is whole. Otherwise it was split in two.
    const bool split = !cut.empty() && first.size() < line.size() && line[first.size()] != ',';
    if (!split) return std::string("the ") + keyword_name(keyword) + " line keeps " + quote(rest);
    // Runs of commas are one separator; commas at the start give no field.
    int fields = 0;
    bool in_field = false;
    for (const char c : rest) {
      if (c != ',' && !in_field) ++fields;
      in_field = c != ',';
    }
    // For "then:10,20,3" cut out of "then:10,20,30" there are three fields, so the message says
    // that the red expression is cut to "3". A split needs text after the last comma, so `fields`
    // is at least 1 and the index cannot go below 0.
    const std::string which =
        fields <= 3 ? std::string("its ") + names[fields - 1] + " expression" : "an expression";
    return which + " is cut to " + quote(cut);
  }

  // The keyword of a piece that rulepaint examines as a rule line.
  static std::optional<char> rule_keyword(const std::string& piece) {
    const char keyword = line_keyword(piece.c_str());
    return keyword == 0 ? std::nullopt : std::optional<char>(keyword);
  }

  // Whether a piece can hold a keyword slip: after its colons and blanks a
  // letter (keyword_slip finds no word else).
  bool may_be_keyword(const ReadPiece& p) const {
    // Looks at raw bytes, so ignored_keywords makes a string only for pieces that pass. The starts
    // accepted here must cover those keyword_slip knows, or a slip would go unreported.
    const Piece& piece = trace_.pieces[p.read];
    const std::string_view bytes = trace_.config_bytes;
    size_t i = piece.begin;
    while (i < piece.end && bytes[i] == ':') ++i;
    while (i < piece.end && is_blank(bytes[i])) ++i;
    // A letter, or what starts a list's bullet.
    return i < piece.end && (std::isalpha(static_cast<unsigned char>(bytes[i])) != 0 ||
                             std::isdigit(static_cast<unsigned char>(bytes[i])) != 0 || bytes[i] == '-' ||
                             bytes[i] == '*' || bytes[i] == '\xE2');
  }

  void ignored_keywords() {
    for (size_t i = 2; i < pieces_.size(); ++i) {
      const ReadPiece& p = pieces_[i];
      // Only the start of a file line is judged; a later piece of a long line is the business of
      // long_lines().
      if (p.column != 1 || !is_read(p.line, p.column) || !may_be_keyword(p)) continue;
      const std::string line = without_lf(text_of(p).c_str());
      const std::optional<KeywordSlip> slip = keyword_slip(line);
      if (!slip) continue;
      // rulepaint-check already names this line as the reason for no-rule.
      const bool named = std::any_of(
          report_.diagnostics.begin(), report_.diagnostics.end(),
          [&](const Diagnostic& d) { return d.kind == Kind::no_rule && d.line == p.line; });
      if (named) continue;
      // begin and end are offsets with the end left out, so begin + 1 and end are the first and
      // last column counted from 1.
      Diagnostic d = warning(Kind::ignored_keyword, p.line, static_cast<int>(slip->begin) + 1,
                             static_cast<int>(slip->end),
                             "rulepaint ignores " + quote(line) + ", which looks meant as " +
                                 (slip->keyword == "then" ? "a " : "an ") + slip->keyword +
                                 " line: " + slip->mistake + "; write " + quote(slip->fixed));
      d.fixes.push_back(line_fix(p.line, line, slip->fixed));
      add(std::move(d));
      // Remembered so that branches() does not blame the then or else line that follows for
      // replacing an earlier one.
      if (slip->keyword == "if") meant_if_lines_.push_back(p.line);
    }
  }

  // Whether a line that looks meant as an if line lies between two lines:
  // the branch after it replaces one only because that if line was ignored,
  // and its fix, not keeping one of the two, is what was meant.
  bool meant_if_between(int first, int last) const {
    // Both ends are left out: only a line strictly between the two branches explains the second
    // one.
    return std::any_of(meant_if_lines_.begin(), meant_if_lines_.end(),
                       [&](int line) { return line > first && line < last; });
  }

  // Gathers the good lines into rules_, whether or not warnings are wanted. With `judge` false it
  // records the places and holds back the warnings on orphaned, replaced and absent branches.
  void branches(bool judge) {
    for (const Seen& s : seen_) {
      const RuleLineReport& r = s.report;
      if (r.keyword == 't' && r.rule >= 0 && r.rule < static_cast<int>(rules_.size())) {
        rules_[static_cast<size_t>(r.rule)].then_written = true;  // a bad one too
      }
      if (r.fault != LineFault::none) continue;
      if (r.keyword == 'i') {
        // Each good if line opens the next rule, so a place in rules_ has to match the rule number
        // in the reader's reports; the branches below are filed by it.
        rules_.push_back({});
        rules_.back().seen = s;
        rules_.back().if_line = s.line;
        rules_.back().condition = text_place(s, 0);
        continue;
      }
      const char* branch = keyword_name(r.keyword);
      if (r.rule < 0 || r.rule >= static_cast<int>(rules_.size())) {
        if (judge)
          add(on_keyword(Kind::orphan_branch, s,
                         std::string("this ") + branch +
                             " line comes before the first if line, so it belongs to no rule and "
                             "rulepaint drops it; move it below the if line it is meant for"));
        continue;
      }
      RuleLines& rule = rules_[static_cast<size_t>(r.rule)];
      int& line = r.keyword == 't' ? rule.then_line : rule.else_line;
      int& column = r.keyword == 't' ? rule.then_column : rule.else_column;
      // A line number that is already set means an earlier branch of the same sort. The column is
      // added to the message when both stand on one file line, where the number alone would not
      // tell them apart.
      if (line != 0 && judge && !meant_if_between(line, s.line)) {
        const std::string earlier = "line " + std::to_string(line) +
                                    (line == s.line ? ", column " + std::to_string(column) : "");
        add(on_keyword(Kind::replaced_branch, s,
                       std::string("a second ") + branch + " line for the rule of line " +
                           std::to_string(rule.if_line) + ": it replaces the " + branch +
                           " line at " + earlier + ", which is not used; keep one of them"));
      }
      // The later line overwrites the earlier one, as rulepaint itself does, so further passes
      // point at the texts in use.
      line = s.line;
      column = s.column;
      TextPlace* texts = r.keyword == 't' ? rule.then_texts : rule.else_texts;
      for (int k = 0; k < 3; ++k) texts[k] = text_place(s, k);
    }
    const int rules = static_cast<int>(rules_.size());
    // Stops short of the tenth rule: nothing after its if line is read, and the tenth-rule warning
    // below already tells of the black it paints.
    for (int k = 0; k < rules && k < kMaxRules - 1 && judge; ++k) {
      if (rules_[static_cast<size_t>(k)].then_written) continue;
      const Seen& seen = rules_[static_cast<size_t>(k)].seen;
      Diagnostic d = on_keyword(Kind::no_then, seen,
                                "this rule has no then line, so it paints black (0, 0, 0) "
                                "wherever its condition holds; add one, then:0,0,0 if black is "
                                "meant");
      // After the if line: on a line of its own, or after the file's last line.
      const int after = seen.line;
      const int length = static_cast<int>(source_.line(after).size());
      // Three colour values on the next line are a then line without its keyword.
      const std::string next = after < source_.count() ? std::string(source_.line(after + 1)) : "";
      // Exactly two commas, no colon and three sound expressions: "255,0,0" under "if:x<5" fits.
      // The finding then moves to that line, and the continue drops the general one, so the rule
      // is not reported twice.
      if (std::count(next.begin(), next.end(), ',') == 2 && next.find(':') == std::string::npos &&
          is_rule_text(next, true)) {
        // Said at the colour line, as written: it is the line that lacks its keyword.
        Diagnostic at_colour = warning(Kind::no_then, after + 1, 1, static_cast<int>(next.size()),
                                       "rulepaint ignores " + quote(next) +
                                           ": a colour line starts with then: (or else:), so the rule "
                                           "of line " + std::to_string(after) +
                                           " has no then line and paints black (0, 0, 0) wherever its "
                                           "condition holds; write 'then:" + next + "'");
        // An end column one below the start marks an empty range, so the edit inserts "then:" and
        // removes nothing.
        at_colour.fixes.push_back(Fix{"write then:" + next, {{after + 1, 1, after + 1, 0, "then:"}}});
        add(std::move(at_colour));
        continue;
      }
      // Black is a guess at what was meant.
      Fix black = after < source_.count()
                      ? Fix{"add then:0,0,0", {{after + 1, 1, after + 1, 0, "then:0,0,0\n"}}}
                      : Fix{"add then:0,0,0", {{after, length + 1, after, length, "\nthen:0,0,0"}}};
      black.suggestion = true;
      d.fixes.push_back(std::move(black));
      add(std::move(d));
    }
    // Counts the rule lines that come after the tenth if line, so the message can say how many are
    // lost and where the first one stands.
    if (rules == kMaxRules) {
      int lost = 0;
      int first_lost = 0;
      for (const ReadPiece& p : pieces_) {
        if (p.name || is_read(p.line, p.column) || !rule_keyword(without_lf(text_of(p).c_str()))) {
          continue;
        }
        ++lost;
        if (first_lost == 0) first_lost = p.line;
      }
      const std::string from = std::to_string(first_lost);
      std::string cut = lost == 0   ? std::string("")
                        : lost == 1 ? "; the rule line after it, at line " + from + ", is never read"
                                    : "; the " + plural(lost, "rule line", "rule lines") +
                                          " after it, from line " + from + ", are never read";
      add(on_keyword(Kind::tenth_rule, rules_.back().seen,
                     "the tenth if line: rulepaint reads nothing after it and prints 'too many "
                     "lines', so this rule gets no then line and paints black wherever its "
                     "condition holds" +
                         cut + ". Nine rules at most: join conditions with & or |"));
    }
  }

  void template_header() {
    // Without a header that was read there is nothing to judge, and size_ stays empty, which also
    // keeps rule_reach() from working out conditions.
    if (!trace_.header_read) return;
    const BitmapHeader header = parse_bitmap_header(trace_.header);
    const ImageSize size = trace_.size;
    size_ = size;
    // Header findings have no place of their own in the config, so they are put on the template's
    // name, or at the very start if no piece was read.
    const int line = pieces_.empty() ? 1 : pieces_[0].line;
    const int column = pieces_.empty() ? 1 : pieces_[0].column;
    const int end = column + std::max(0, static_cast<int>(template_name_.size()) - 1);
    const std::string name = quote(template_name_);
    const unsigned found = header_faults(header);
    std::vector<std::string> faults;
    if (found & kNoSignature) faults.push_back("it does not begin with 'BM'");
    if (found & kPixelOffset) {
      faults.push_back("its pixels start at byte " + std::to_string(header.pixel_offset) +
                       ", not 54");
    }
    if (found & kInfoSize) {
      faults.push_back("its info header has " + std::to_string(header.info_size) +
                       " bytes, not 40");
    }
    if (found & kBitCount) {
      faults.push_back("it has " + plural(header.bit_count, "bit", "bits") + " per pixel, not 24");
    }
    if (found & kCompressed) {
      faults.push_back("it is compressed (method " + std::to_string(header.compression) + ")");
    }
    // A top-down (negative) height or a field past 65535 paints another size
    // than the one viewers read.
    auto size_field = [&](const char* what, const char* unit, int32_t field, int32_t used) {
      faults.push_back(std::string("its ") + what + " field is " + std::to_string(field) +
                       (field < 0 && unit[0] == 'r' ? " (rows top to bottom)" : "") +
                       ", but rulepaint takes only its low 16 bits and paints " +
                       std::to_string(used) + " " + unit);
    };
    if (found & kWidthField) size_field("width", "columns", header.width, size.width);
    if (found & kHeightField) size_field("height", "rows", header.height, size.height);
    const int32_t width_field = header.width;
    const int32_t height_field = header.height;
    // The size meant, for the command that makes a good template; a word
    // where the header tells nothing that command takes.
    auto meant = [](int32_t field, int32_t used, const char* unknown) {
      // Widened to 64 bits before the sign is turned, as the lowest 32-bit value has no positive
      // twin.
      const int64_t magnitude = field < 0 ? -static_cast<int64_t>(field) : field;
      // Prefers the size the field stands for to the one painted: -100 gives 100, while 70000 is
      // out of range and falls back to 4464. If that is 0 too, the word is used.
      const int64_t best = magnitude >= 1 && magnitude <= 65535 ? magnitude : used;
      return best == 0 ? std::string(unknown) : std::to_string(best);
    };
    const std::string w = meant(width_field, size.width, "WIDTH");
    const std::string h = meant(height_field, size.height, "HEIGHT");
    huge_output(line, column, end);
    // The empty body is deliberate: a PNG, GIF or JPEG has drawn its own warning by then, and a
    // list of bitmap header faults would only repeat it in worse terms.
    if (other_picture(line, column, end)) {
    } else if (!faults.empty()) {
      std::string list;
      for (size_t i = 0; i < faults.size(); ++i) list += (i == 0 ? "" : "; ") + faults[i];
      add(warning(Kind::template_header, line, column, end,
                  "the template " + name + " is no plain 24-bit bitmap: " + list +
                      ". rulepaint copies its first 54 bytes unchanged and writes 24-bit pixels "
                      "from byte 54, so viewers cannot open the output or show other colours "
                      "than the rules paint; make a template with 'rulepaint-template " +
                      w + " " + h + " " + escaped(template_name_) + "' or 'convert -size " + w +
                      "x" + h + " xc:black BMP3:" + escaped(template_name_) + "'"));
    }
    // A row takes 3 bytes per pixel, so it fills whole groups of 4 bytes only when the width is a
    // multiple of 4. Width 10 gives rows of 30 bytes where viewers expect 32, and the advice is 8
    // or 12; width 3 has no lower choice and gets 4.
    if (size.width % 4 != 0) {
      const int lower = size.width - size.width % 4;
      const std::string widths =
          lower == 0 ? "4" : std::to_string(lower) + " or " + std::to_string(lower + 4);
      add(warning(Kind::unpadded_width, line, column, end,
                  "the template's width " + std::to_string(size.width) +
                      " is not a multiple of 4: rulepaint writes rows without padding, and "
                      "viewers, which expect each row padded to a multiple of 4 bytes, show the "
                      "picture askew; use a width of " +
                      widths));
    }
  }

  // A picture of more than 1 GiB: what rulepaint would write.
  void huge_output(int line, int column, int end) {
    // The product is made in 64 bits because two 16-bit sides at 3 bytes a pixel can pass 32 bits.
    // A 20000 x 20000 picture comes to about 1.2 thousand million bytes, shown as 1.1 GiB.
    const uint64_t bytes = kHeaderBytes + 3ull * static_cast<uint64_t>(trace_.size.width) *
                                              static_cast<uint64_t>(trace_.size.height);
    if (bytes <= (uint64_t{1} << 30)) return;
    char gib[32];
    std::snprintf(gib, sizeof gib, "%.1f", static_cast<double>(bytes) / (1 << 30));
    add(warning(Kind::huge_output, line, column, end,
                "the template's header gives a picture of " + std::to_string(trace_.size.width) +
                    " x " + std::to_string(trace_.size.height) + " pixels, so rulepaint would "
                    "write " + gib + " GiB (" + std::to_string(bytes) + " bytes)"));
  }

  // A template that is a PNG, JPEG or GIF picture: which, and how to make a
  // bitmap template of its real size.
  bool other_picture(int line, int column, int end) {
    // Only the header bytes kept in the trace are at hand, so the kind is told from the first few
    // and the size is found only if it lies among them.
    const uint8_t* b = trace_.header;
    auto be32 = [&](int at) {
      return static_cast<uint32_t>(b[at]) << 24 | static_cast<uint32_t>(b[at + 1]) << 16 |
             static_cast<uint32_t>(b[at + 2]) << 8 | b[at + 3];
    };
    std::string kind;
    uint32_t width = 0;
    uint32_t height = 0;
    if (std::memcmp(b, "\x89PNG\r\n\x1A\n", 8) == 0) {
      kind = "PNG";
      // PNG puts the IHDR chunk first, with width and height as big-endian 32-bit numbers; if the
      // name is not there, the size stays 0 and counts as unknown.
      if (std::memcmp(b + 12, "IHDR", 4) == 0) {
        width = be32(16);
        height = be32(20);
      }
    } else if (std::memcmp(b, "GIF87a", 6) == 0 || std::memcmp(b, "GIF89a", 6) == 0) {
      kind = "GIF";
      // GIF stores both sides as 16-bit numbers, low byte first.
      width = b[6] | b[7] << 8;
      height = b[8] | b[9] << 8;
    } else if (b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) {
      kind = "JPEG";
      // The size is in a start-of-frame segment, which may lie past byte 54.
      for (int at = 2; at + 9 <= kHeaderBytes && b[at] == 0xFF;) {
        const uint8_t marker = b[at + 1];
        // Markers C0 to CF start a frame, apart from C4, C8 and CC, which have other uses and
        // carry no size.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
            marker != 0xCC) {
          height = static_cast<uint32_t>(b[at + 5]) << 8 | b[at + 6];
          width = static_cast<uint32_t>(b[at + 7]) << 8 | b[at + 8];
          break;
        }
        // The length counts its own two bytes but not the marker's, hence the 2. A segment of
        // length 16 at offset 2 leads to 2 + 2 + 16 = 20. Even a length of 0 moves the walk on, so
        // it ends.
        at += 2 + (b[at + 2] << 8 | b[at + 3]);
      }
    } else {
      return false;
    }
    std::string bmp = template_name_;
    const size_t dot = bmp.rfind('.');
    bmp = (dot == std::string::npos ? bmp : bmp.substr(0, dot)) + ".bmp";
    // A side outside 1 to 65535 was not found or does not fit a template, and the command then
    // shows WIDTH and HEIGHT as words.
    const bool known = width >= 1 && width <= 65535 && height >= 1 && height <= 65535;
    const std::string w = known ? std::to_string(width) : "WIDTH";
    const std::string h = known ? std::to_string(height) : "HEIGHT";
    add(warning(Kind::template_header, line, column, end,
                "the template " + quote(template_name_) + " is a " + kind + " picture" +
                    (known ? " of " + w + " x " + h + " pixels" : "") +
                    ", not a bitmap: rulepaint copies its first 54 bytes as a bitmap header, so "
                    "it paints a picture of " + std::to_string(trace_.size.width) + " x " +
                    std::to_string(trace_.size.height) +
                    " pixels that viewers cannot open; make a bitmap template of " +
                    (known ? "its size" : "the picture's size") + " with 'rulepaint-template " +
                    w + " " + h + " " + escaped(bmp) + "' and name " + quote(bmp) +
                    " on line 1"));
    return true;
  }

  void rule_reach() {
    const CompiledRules* compiled = trace_.compiled.get();
    // The smaller of the two counts, because the loops index both the table and rules_.
    const int rules = std::min(table_.last_rule + 1, static_cast<int>(rules_.size()));
    // The first rule that serves every pixel, and why.
    int catcher = -1;
    std::string why;
    for (int k = 0; k < rules; ++k) {
      const Rule& rule = table_.rules[k];
      const RuleLines& lines = rules_[static_cast<size_t>(k)];
      // Rules are tried in order, so once one takes all the pixels that reach it, each later rule
      // gets this warning and is not examined further.
      if (catcher >= 0) {
        add(on_keyword(Kind::unreachable_rule, lines.seen,
                       "this rule never paints: " + why + "; move it above line " +
                           std::to_string(rules_[static_cast<size_t>(catcher)].if_line) +
                           " or remove it"));
        continue;
      }
      if (rule.has_else != 0) {
        catcher = k;
        why = "the rule of line " + std::to_string(lines.if_line) +
              " has an else line, so it paints every pixel that reaches it";
      } else if (size_ && compiled != nullptr && compiled->rules[k].condition.fault == nullptr &&
                 !reads_pixel(compiled->rules[k].condition) &&
                 run_program(compiled->rules[k].condition, {0, 0, size_->width, size_->height})
                         .value != 0) {
        catcher = k;
        // Looks in the text before a '#', so an x or y after it does not count. The text can name
        // x or y although the compiled program no longer reads them, and the message has to say
        // so.
        const bool names_pixel = std::string_view(rule.condition)
                                     .substr(0, std::strcspn(rule.condition, "#"))
                                     .find_first_of("xy") != std::string_view::npos;
        why = "the condition of line " + std::to_string(lines.if_line) +
              (names_pixel ? " has the same value at every pixel (what it does with x and y "
                             "does not change it)"
                           : " has no x or y") +
              " and is not 0 for w " + std::to_string(size_->width) + " and h " +
              std::to_string(size_->height) + ", so that rule paints every pixel";
      }
    }
    // Faulty texts no pixel needs: only a run that succeeds shows none of them.
    if (report_.rulepaint.status != 0 || report_.count(Severity::error) > 0) return;
    if (compiled == nullptr) return;
    for (int k = 0; k < rules; ++k) {
      const Rule& rule = table_.rules[k];
      const CompiledRule& programs = compiled->rules[k];
      const RuleLines& lines = rules_[static_cast<size_t>(k)];
      unreached(rule.condition, lines.condition, programs.condition);
      for (int i = 0; i < 3; ++i) {
        // A rule without a then line has no place in the file to point at, so its texts are passed
        // over.
        if (lines.then_line != 0) unreached(rule.then_expr[i], lines.then_texts[i], programs.then_expr[i]);
        if (rule.has_else != 0) unreached(rule.else_expr[i], lines.else_texts[i], programs.else_expr[i]);
      }
    }
  }

  // Whether a sound program's value can depend on the pixel.
  static bool reads_pixel(const Program& program) {
    // Looking for the two opcodes that push a coordinate is enough, since they are how a program
    // gets at the pixel. The caller has already ruled out a fault.
    for (int i = 0; i < program.length; ++i) {
      if (program.code[i].op == OpCode::push_x || program.code[i].op == OpCode::push_y) return true;
    }
    return false;
  }

  void unreached(const char* text, const TextPlace& place, const Program& program) {
    // A null fault means that the text compiled, so nothing is reported.
    if (program.fault == nullptr) return;
    const bool bracket = std::strcmp(program.fault, kBracketMessage) == 0;
    const std::string shown = span(place.line, place.column, place.end_column);
    // A text that ends where rulepaint cuts a long line is not what the line shows.
    const bool cut =
        place.line >= 1 && place.line <= static_cast<int>(lines_.size()) &&
        place.end_column % kPiece == 0 &&
        static_cast<int>(lines_[static_cast<size_t>(place.line - 1)].size()) > place.end_column;
    Diagnostic d = warning(Kind::unreached_fault, place.line, place.column, place.end_column,
                quote(shown) +
                    (cut ? " (rulepaint cuts the line after column " +
                               std::to_string(place.end_column) + ", so the text ends there)"
                         : std::string()) +
                    (bracket ? " has " + bracket_fault(text)
                             : std::string(" holds two comparisons at one bracket level (write "
                                           "1<x&x<5, not 1<x<5)")) +
                    ": no pixel needs it, so the run succeeds, but rulepaint stops with \"" +
                    escaped(without_lf(program.fault)) +
                    "\" as soon as a change lets a pixel reach it; mend it");
    // A copy that lives to the end of the function, because the advice gets only a view of it.
    const std::string written(source_.line(place.line));
    const RuleLineRecord* record = nullptr;
    for (const Seen& s : seen_) {
      // Advice is asked only for a rule line that starts its file line; a piece from the middle of
      // a long line keeps the general message.
      if (s.line == place.line && s.column == 1) record = &s;
    }
    if (record != nullptr) {
      if (std::optional<Advice> advice =
              advise_text_fault({written, place.line, record->report.keyword}, place.column,
                                place.end_column, bracket)) {
        // More exact advice takes over the message, the columns and the fixes. The end column is
        // kept from falling before the start, as an advice may leave it at 0.
        d.message = advice->message + ": no pixel needs it, so the run succeeds, but rulepaint "
                                      "stops as soon as a change lets a pixel reach it; mend it";
        d.column = advice->column;
        d.end_column = std::max(advice->column, advice->end_column);
        d.fixes = std::move(advice->fixes);
      }
    }
    add(std::move(d));
  }

  CheckReport& report_;
  // Read throughout and never changed; the pieces, names and compiled rules come from here.
  const RunTrace& trace_;
  FileLines source_;
  // Views and not copies, so the bytes behind them must stay in place as long as this object is in
  // use.
  std::vector<std::string_view> lines_;
  std::vector<ReadPiece> pieces_;
  std::vector<Seen> seen_;
  // Indexed by the reader's rule number, and filled by branches().
  std::vector<RuleLines> rules_;
  std::vector<int> meant_if_lines_;  // ignored lines that look meant as if lines
  RuleTable table_;
  std::string template_name_;
  std::string output_name_;
  int end_line_ = INT_MAX;  // the tenth if line, after which nothing is read
  int end_column_ = INT_MAX;
  // Empty until template_header() has seen a header.
  std::optional<ImageSize> size_;
  // Kept apart from the report until run() ends, so passes that search the report see only what
  // was there before.
  std::vector<Diagnostic> found_;
};

}  // namespace

namespace {

// The keyword and colon that `line` starts with at `at`, or none.
const char* keyword_at(const std::string& line, size_t at) {
  // The colon must follow directly. What is returned is the entry of kKeywords itself, which lets
  // written_as_elsewhere compare it by pointer.
  for (const char* k : kKeywords) {
    const size_t n = std::strlen(k);
    if (line.compare(at, n, k) == 0 && at + n < line.size() && line[at + n] == vocabulary::kKeywordColon) {
      return k;
    }
  }
  return nullptr;
}

// A list's bullet before a rule line ("- if:", "* then:", "1. else:"), or
// "else if:" as other languages chain conditions.
std::optional<KeywordSlip> written_as_elsewhere(const std::string& line) {
  // Length of the bullet, 0 if there is none. "12. if:" gives 3, the digits and the dot, while
  // digits without a dot or bracket go back to 0.
  size_t b = 0;
  if (line.compare(0, 1, "-") == 0 || line.compare(0, 1, "*") == 0) {
    b = 1;
  } else if (line.compare(0, 3, "\xE2\x80\xA2") == 0) {
    // The bullet character takes three bytes in UTF-8.
    b = 3;
  } else {
    while (b < line.size() && std::isdigit(static_cast<unsigned char>(line[b])) != 0) ++b;
    if (b == 0 || b >= line.size() || (line[b] != '.' && line[b] != ')')) b = 0;
    else ++b;
  }
  size_t k = b;
  while (k < line.size() && is_blank(line[k])) ++k;
  KeywordSlip slip;
  // A bullet counts only with a blank after it, so "-if:" is not taken for a list.
  if (b > 0 && k > b) {
    const char* keyword = keyword_at(line, k);
    if (keyword == nullptr) return std::nullopt;
    slip.keyword = keyword;
    slip.mistake = "the line starts with " + quote(line.substr(0, k)) +
                   ", a list's bullet, so its keyword is not " + quote(keyword) +
                   " and rulepaint ignores the line; remove the bullet";
    slip.fixed = line.substr(k);
    slip.begin = 0;
    slip.end = k;
  } else if (line.compare(0, 4, "else") == 0 && line.size() > 4 && is_blank(line[4])) {
    k = 4;
    while (k < line.size() && is_blank(line[k])) ++k;
    if (keyword_at(line, k) != kKeywords[0]) return std::nullopt;
    slip.keyword = kKeywords[0];
    slip.mistake = "there is no 'else if': rules are tried in order, so the next rule is another if "
                   "line, which paints only the pixels the rules above it leave";
    slip.fixed = line.substr(k);
    slip.begin = 0;
    // For "else if:x<3" the keyword starts at 5, so the marked part ends at 5 + 2 + 1 = 8, just
    // past the colon, and the line to write is "if:x<3".
    slip.end = k + std::strlen(kKeywords[0]) + 1;
  } else {
    return std::nullopt;
  }
  const std::string text = slip.fixed.substr(slip.keyword.size() + 1);
  // A list item or a sentence that merely looks alike is let go here unless its text could be a
  // rule: a colour line is checked field by field, a condition as a whole.
  if (!is_rule_text(text, slip.keyword != kKeywords[0])) return std::nullopt;
  return slip;
}

}  // namespace

// Splits the line into colons, blanks, a word, blanks and a colon, then asks whether the word is a
// misused keyword or a misspelt one. A correct rule line gives nothing, and so does a line whose
// remaining text rulepaint would not take, which keeps ordinary notes from being flagged.
std::optional<KeywordSlip> keyword_slip(const std::string& line) {
  if (auto elsewhere = written_as_elsewhere(line)) return elsewhere;
  size_t i = line.find_first_not_of(':');
  if (i == std::string::npos) return std::nullopt;
  const size_t colons = i;
  while (i < line.size() && is_blank(line[i])) ++i;
  const bool blank_before = i > colons;
  const size_t begin = i;
  while (i < line.size() && std::isalpha(static_cast<unsigned char>(line[i])) != 0) ++i;
  const std::string word = line.substr(begin, i - begin);
  if (word.empty()) return std::nullopt;
  const size_t word_end = i;
  while (i < line.size() && is_blank(line[i])) ++i;
  const bool blank_after = i > word_end;
  const bool colon = i < line.size() && line[i] == ':';
  // Without a colon the text starts after the blanks that follow the word, so "if x<3" is read as
  // if the colon had been written.
  std::string text = line.substr(colon ? i + 1 : i);
  std::string low = word;
  for (char& c : low) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));

  KeywordSlip slip;
  for (const char* k : kKeywords) {
    if (low == k) slip.keyword = k;
  }
  if (!slip.keyword.empty()) {
    // Only the first mistake found is named, but the fix mends them all: " If :x<3" is reported
    // for its leading blank and becomes "if:x<3".
    if (blank_before) {
      slip.mistake = "the blank before " + quote(word) + " makes it part of the keyword";
    } else if (colon && blank_after) {
      slip.mistake = "the blank before its colon makes it part of the keyword";
    } else if (word != slip.keyword) {
      slip.mistake = "keywords are lower case";
    } else if (!colon && blank_after) {
      slip.mistake = quote(word) + " needs a colon right after it";
    } else {
      return std::nullopt;  // a rule line, or the word alone
    }
    // A keyword followed by neither blank nor colon, as in "If(x<3)", is too uncertain to be
    // called a slip.
    if (!colon && !blank_after) return std::nullopt;
  } else {
    // An unknown word has to sit tight against its colon with no blank before it, a stricter test
    // than for a real keyword, since many notes start with some word.
    if (!colon || blank_before || blank_after) return std::nullopt;
    for (const char* k : kKeywords) {
      const std::string keyword = k;
      // "if" is left out of the one-letter test because so many short words, such as "in" or "of",
      // are one letter from it; swapped letters, "fi", still count.
      if (is_swap(low, keyword) || (keyword != "if" && is_one_edit(low, keyword))) {
        slip.keyword = keyword;
      }
    }
    slip.mistake = quote(word) + " is no keyword";
    if (slip.keyword.empty()) {
      // A word other languages take for a keyword.
      const char* meant = keyword_for_word(low);
      if (meant == nullptr) return std::nullopt;
      slip.keyword = meant;
      slip.mistake += std::string(meant) == "if"
                          ? " here; rules are tried in order, so the next rule is another if line"
                          : std::string(meant) == "else"
                          ? " here; the part for the pixels the condition leaves is an else line"
                          : " here; the colour is a then line";
    }
  }
  if (!is_rule_text(text, slip.keyword != "if")) return std::nullopt;
  // Leading colons are kept and the blanks around the word dropped: "::Then:1,2,3" becomes
  // "::then:1,2,3".
  slip.fixed = line.substr(0, colons) + slip.keyword + ":" + text;
  slip.begin = begin;
  // The marked part takes in the colon when there is one, and otherwise ends with the word.
  slip.end = colon ? i + 1 : word_end;
  return slip;
}

// A config that could not be read, or a report without a trace, gets no warnings. The trace is
// borrowed from the same report that is being added to, which works because run() changes only the
// list of diagnostics.
void add_warnings(CheckReport& report) {
  const bool unreadable =
      std::any_of(report.diagnostics.begin(), report.diagnostics.end(),
                  [](const Diagnostic& d) { return d.kind == Kind::config_unreadable; });
  if (!unreadable && report.trace) Warnings(report, *report.trace).run();
}

}  // namespace rulepaint::check
