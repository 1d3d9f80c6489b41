/*
 * Turns a finished check report into output, either text for a terminal or one JSON object. Both
 * renderers build one string from a report they only read, and leave the printing to their caller.
 * In the text form a diagnostic's line first passes through shown_line, which may cut a window out
 * of it; the shift it returns must then be applied to the columns used by show_line and
 * show_fixes, or the carets land in the wrong place. The JSON form keeps the file's own columns
 * and adds the painting facts that summarize draws from the report.
 */
#include "check/render.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "check/facts.h"
#include "json_text.h"
#include "text_input.h"

namespace rulepaint::check {
namespace {

// Escape sequences for each part of the text report. They default to empty strings, so the
// rendering code appends them without asking whether colour is on.
struct Colours {
  const char* bold = "";
  const char* error = "";
  const char* warning = "";
  const char* note = "";
  const char* caret = "";
  const char* reset = "";
};

Colours colours(bool on) {
  if (!on) return {};
  return {"\033[1m", "\033[1;31m", "\033[1;35m", "\033[1;36m", "\033[1;32m", "\033[0m"};
}

// Whatever is neither an error nor a warning takes the note colour.
const char* severity_colour(const Colours& c, Severity severity) {
  return severity == Severity::error ? c.error : severity == Severity::warning ? c.warning : c.note;
}

// The line as shown, and under it a caret at `column` with tildes to
// `end_column`; each byte takes the width of its escaped form.
void show_line(std::string& out, const std::string& line, int column, int end_column,
               const Colours& c) {
  const std::string shown = escaped(line);
  std::string marks;
  // The loop runs one step past the last byte, with a blank as the glyph there, so a caret can
  // stand just after the line's end. With column 3 and end_column 5 on plain text the marks are
  // two blanks and then ^~~.
  for (size_t i = 0; i <= line.size(); ++i) {
    const int col = static_cast<int>(i) + 1;
    const std::string glyph = i < line.size() ? escaped(line.substr(i, 1)) : " ";
    if (col < column) {
      marks.append(glyph.size(), ' ');
    } else if (col == column) {
      marks += '^';
      // A byte whose escaped form is four characters wide gets ^~~~, so the marks after it stay
      // aligned with the shown text.
      marks.append(glyph.size() - 1, '~');
    } else if (col <= end_column) {
      marks.append(glyph.size(), '~');
    } else {
      break;
    }
  }
  out += shown + "\n" + c.caret + marks + c.reset + "\n";
}

// Under the caret, each fix as compilers show fix-it hints: the new text at
// the column of its edit when the fix is one edit within the shown line,
// else its title.
void show_fixes(std::string& out, const Diagnostic& d, const std::string& line, int shift,
                const Colours& c) {
  for (const Fix& fix : d.fixes) {
    // A suggestion is a guess, so it is shown by its title even when its edit would fit under the
    // caret.
    if (fix.suggestion) {
      out += std::string(c.caret) + "perhaps: " + fix.title + c.reset + "\n";
      continue;
    }
    const int edit_column = fix.edits.empty() ? 0 : fix.edits[0].column + shift;
    // The edit can be drawn in place only if it is alone, stays on this line, has text to show and
    // starts inside the shown window or just after it. A pure deletion has no text, so it falls
    // back to the title.
    const bool inline_edit = fix.edits.size() == 1 && fix.edits[0].line == d.line &&
                             fix.edits[0].end_line == d.line && !fix.edits[0].text.empty() &&
                             fix.edits[0].text.find('\n') == std::string::npos &&
                             edit_column >= 1 &&
                             edit_column <= static_cast<int>(line.size()) + 1;
    if (!inline_edit) {
      out += std::string(c.caret) + "fix: " + fix.title + c.reset + "\n";
      continue;
    }
    std::string pad;
    const size_t before = static_cast<size_t>(edit_column - 1);
    // The padding counts escaped widths, as show_line does, so the new text starts under the byte
    // it is to replace or precede.
    for (size_t i = 0; i < before && i < line.size(); ++i) {
      pad.append(escaped(line.substr(i, 1)).size(), ' ');
    }
    if (before > line.size()) pad.append(before - line.size(), ' ');
    out += pad + c.caret + escaped(fix.edits[0].text) + c.reset + "\n";
  }
}

// A line too long to read at a glance (a device can make one line of a whole
// read) is shown as a window of it around the caret, "..." standing for the
// bytes left out; `shift` turns a column of the line into one of the text.
struct ShownLine {
  std::string text;
  // Added to a column of the file's line to get a column of the shown text; 0 when the line is
  // shown whole, and negative once enough bytes are cut from the front.
  int shift = 0;
};
constexpr size_t kShownBytes = 160;
constexpr size_t kShownBefore = 40;  // bytes kept before the caret

ShownLine shown_line(std::string line, int column) {
  if (line.size() <= kShownBytes) return {std::move(line), 0};
  const size_t caret = static_cast<size_t>(std::max(column - 1, 0));
  // The caret keeps 40 bytes before it, but the window may not run past the line's end. For 1000
  // bytes and column 500, start is min(459, 840) = 459; for 200 bytes and column 190 it is
  // min(149, 40) = 40, which still fills the window.
  const size_t start =
      std::min(caret > kShownBefore ? caret - kShownBefore : 0, line.size() - kShownBytes);
  ShownLine shown;
  if (start > 0) shown.text = "...";
  shown.text.append(line, start, kShownBytes);
  if (start + kShownBytes < line.size()) shown.text += "...";
  // The 3 is the width of the leading dots. With start 459 the shift is 3 - 459 = -456, so column
  // 500 becomes column 44: three dots, 40 bytes, then the caret.
  shown.shift = static_cast<int>(start > 0 ? 3 : 0) - static_cast<int>(start);
  return shown;
}

void json_line(std::string& out, int line) {
  out += line != 0 ? std::to_string(line) : "null";
}

}  // namespace

std::string render_text(const CheckReport& report, bool colour) {
  const Colours c = colours(colour);
  std::string out;
  const std::string file = escaped(report.file);
  const FileLines source(report.bytes());
  for (const Diagnostic& d : report.diagnostics) {
    out += c.bold + file;
    if (d.line != 0) {
      // Appended piece by piece: GCC 12 warns (-Wrestrict, a false positive) on a
      // literal put before a temporary string.
      out.append(":").append(std::to_string(d.line)).append(":").append(std::to_string(d.column));
    }
    out += std::string(":") + c.reset + " " + severity_colour(c, d.severity()) +
           severity_name(d.severity()) + ":" + c.reset + " " + d.message;
    // The two numbers part once rulepaint has read a long line in several pieces, so its own
    // number is added only where it differs.
    if (d.rulepaint_line != 0 && d.rulepaint_line != d.line) {
      out += " (rulepaint: line " + std::to_string(d.rulepaint_line) + ")";
    }
    out += std::string(" [") + d.code() + "]\n";
    // Notes show no source line and so no fixes either. The check against count() keeps a line
    // number past the end from being looked up.
    if (d.line != 0 && d.severity() != Severity::note && d.line <= source.count()) {
      const ShownLine line = shown_line(std::string(source.line(d.line)), d.column);
      show_line(out, line.text, d.column + line.shift, d.end_column + line.shift, c);
      show_fixes(out, d, line.text, line.shift, c);
    }
  }
  const int errors = report.count(Severity::error);
  const int warnings = report.count(Severity::warning);
  auto count = [](int n, const char* what) {
    return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
  };
  // One closing phrase is chosen: errors come first, then a run that ends with status 0, then
  // another status. With errors present the forecast status is not named.
  if (errors > 0) {
    out += count(errors, "error");
    if (warnings > 0) out += ", " + count(warnings, "warning");
  } else if (report.rulepaint.status == 0) {
    out += "rulepaint will paint the picture (" +
           std::to_string(report.rulepaint.output_bytes.value_or(0)) + " bytes)";
    if (!report.rulepaint.stdout_bytes.empty()) {
      out += ", printing '" + escaped(report.rulepaint.stdout_bytes) + "'";
    }
    if (warnings > 0) out += "; " + count(warnings, "warning");
  } else {
    out += "rulepaint ends with status " + std::to_string(report.rulepaint.status);
  }
  if (!report.rulepaint.certain) out += " (not certain: see the notes above)";
  return out + "\n";
}

std::string render_json(const CheckReport& report) {
  // The object is put together by hand, so each separator is written before an item, except the
  // first, to avoid a trailing comma. Names and rulepaint's output go through json_string, while
  // messages, titles and edit texts go through json_text.
  std::string out = "{\"file\": ";
  json_string(out, report.file);
  out += ",\n \"diagnostics\": [";
  for (size_t i = 0; i < report.diagnostics.size(); ++i) {
    const Diagnostic& d = report.diagnostics[i];
    out += i == 0 ? "" : ",\n                 ";
    out += "{\"line\": " + std::to_string(d.line) + ", \"column\": " + std::to_string(d.column) +
           ", \"end_line\": " + std::to_string(d.end_line) +
           ", \"end_column\": " + std::to_string(d.end_column);
    // Unlike the text form, this gives rulepaint's number even when it equals the file line; it is
    // left out only when it is 0.
    if (d.rulepaint_line != 0) out += ", \"rulepaint_line\": " + std::to_string(d.rulepaint_line);
    out += std::string(", \"severity\": \"") + severity_name(d.severity()) + "\", \"code\": \"" +
           d.code() + "\", \"message\": ";
    json_text(out, d.message);
    if (!d.reading.empty()) {
      out += ", \"reading\": ";
      json_text(out, d.reading);
    }
    // Only a diagnostic with a known mend carries "fixes".
    if (!d.fixes.empty()) {
      out += ", \"fixes\": [";
      for (size_t f = 0; f < d.fixes.size(); ++f) {
        out += f == 0 ? "{\"title\": " : ", {\"title\": ";
        json_text(out, d.fixes[f].title);
        // Written only for a guess; a fix without this key is one known to mend the fault.
        if (d.fixes[f].suggestion) out += ", \"applicability\": \"suggestion\"";
        out += ", \"edits\": [";
        for (size_t e = 0; e < d.fixes[f].edits.size(); ++e) {
          const Edit& edit = d.fixes[f].edits[e];
          out += (e == 0 ? "{\"line\": " : ", {\"line\": ") + std::to_string(edit.line) +
                 ", \"column\": " + std::to_string(edit.column) +
                 ", \"end_line\": " + std::to_string(edit.end_line) +
                 ", \"end_column\": " + std::to_string(edit.end_column) + ", \"text\": ";
          json_text(out, edit.text);
          out += "}";
        }
        out += "]}";
      }
      out += "]";
    }
    out += "}";
  }
  out += "],\n \"rulepaint\": {\"stdout\": ";
  json_string(out, report.rulepaint.stdout_bytes);
  out += ", \"status\": " + std::to_string(report.rulepaint.status) + ", \"output_bytes\": ";
  out += report.rulepaint.output_bytes ? std::to_string(*report.rulepaint.output_bytes) : "null";
  // Only a forecast that cannot be sure says so.
  if (!report.rulepaint.certain) {
    out += ", \"certain\": false";
    if (!report.rulepaint.note.empty()) {
      out += ", \"note\": ";
      json_string(out, report.rulepaint.note);
    }
  }
  out += "},\n \"rules\": [";
  const Summary summary = summarize(report);
  for (size_t i = 0; i < report.rules.size(); ++i) {
    const RuleOrigin& r = report.rules[i];
    out += i == 0 ? "{\"if\": " : ", {\"if\": ";
    json_line(out, r.if_line);
    out += ", \"then\": ";
    json_line(out, r.then_line);
    out += ", \"else\": ";
    json_line(out, r.else_line);
    // What the painting showed of the rule, where the check painted.
    out += rule_facts_json(summary, i) + "}";
  }
  out += "]";
  // Without a painting there is no "facts" key at all, so a reader of the JSON must not take it
  // for granted. rows_used above 0 is what marks the figures as sampled.
  if (summary.painted) {
    out += ",\n \"facts\": {\"pixels\": " + std::to_string(summary.pixels) +
           ", \"row_step\": " + std::to_string(summary.row_step) +
           (summary.rows_used > 0
                ? ", \"sampled\": true, \"rows_used\": " + std::to_string(summary.rows_used)
                : std::string(", \"sampled\": false")) +
           ", \"before_fault\": " + (summary.before_fault ? "true" : "false") +
           ", \"unserved\": " + std::to_string(summary.unserved) + "}";
  }
  return out + "}\n";
}

}  // namespace rulepaint::check
