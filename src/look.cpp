#include "look.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "check/mistakes.h"
#include "check/render.h"
#include "rules/normalize.h"
#include "rules/rule_reader.h"
#include "run_control.h"
#include "text_input.h"

namespace rulepaint::check {
namespace {

// Whether a diagnostic of `kind` comes from the painting's facts, which a
// proof then has to gather too.
bool from_facts(Kind kind) {
  switch (kind) {
#define RULEPAINT_FACT_KIND(name, code, severity, explanation) case Kind::name:
    RULEPAINT_FACT_WARNINGS(RULEPAINT_FACT_KIND)
#undef RULEPAINT_FACT_KIND
    return true;
    default:
      return false;
  }
}

// The lines a fix edits, as lines of the file before it, and by how many
// lines it makes the file longer.
struct EditedLines {
  int first = 0;
  int last = 0;
  int delta = 0;

  // Where line `line` of the file before is after the fix; -1 for a line the
  // fix edits.
  int after(int line) const {
    return line < first ? line : line > last ? line + delta : -1;
  }
  // Whether line `later` of the fixed file is where line `line` was.
  bool same_place(int line, int later) const {
    if (line == 0 || later == 0) return line == later;
    const int moved = after(line);
    if (moved >= 0) return later == moved;
    return later >= first && later <= std::max(first, last + delta);
  }
};

int line_count(std::string_view bytes) {
  return static_cast<int>(std::count(bytes.begin(), bytes.end(), '\n'));
}

// The text of a file line as the reader keeps it: its normal form, or
// nothing when a byte may not stand in it.
std::string normal_form(std::string text) {
  text.push_back('\0');
  if (normalize_expression(text.data()) == 0) return "\x01";  // matches no stored text
  return std::string(text.c_str());
}

// Where the bytes of the file before a fix are after it, from the edits as
// apply_fix makes them.
class ByteMap {
 public:
  ByteMap(std::string_view before, std::string_view after, const Fix& fix)
      : before_(starts(before)), after_(starts(after)), before_size_(before.size()) {
    for (const Edit& e : fix.edits) {
      const size_t from = offset(before_, e.line, e.column, before_size_);
      const size_t to = std::max(from, offset(before_, e.end_line, e.end_column + 1, before_size_));
      edits_.push_back({from, to, e.text.size()});
    }
  }

  // Line and column after the fix of (line, column) before it; {0, 0} for
  // a place the fix replaces.
  std::pair<int, int> place_after(int line, int column) const {
    const size_t at = offset(before_, line, column, before_size_);
    for (const Span& e : edits_) {
      if (e.from <= at && at < e.to) return {0, 0};
    }
    const size_t moved = moved_offset(at);
    const size_t index = static_cast<size_t>(
        std::upper_bound(after_.begin(), after_.end(), moved) - after_.begin() - 1);
    return {static_cast<int>(index) + 1, static_cast<int>(moved - after_[index]) + 1};
  }

  // Whether (later_line, later_column) of the fixed file is where (line,
  // column) was before it, or within the new text of an edit that replaced it.
  bool same_place(int line, int column, int later_line, int later_column) const {
    const size_t at = offset(before_, line, column, before_size_);
    const size_t later = offset(after_, later_line, later_column, SIZE_MAX);
    for (const Span& e : edits_) {
      if (e.from <= at && at < e.to) {
        const size_t from = moved_offset(e.from);
        return later >= from && later <= from + e.length;
      }
    }
    return later == moved_offset(at);
  }

 private:
  struct Span {
    size_t from;
    size_t to;
    size_t length;
  };
  // Where offset `at` of the file before, which no edit replaces, is after.
  size_t moved_offset(size_t at) const {
    int64_t shift = 0;
    for (const Span& e : edits_) {
      if (e.to <= at) {
        shift += static_cast<int64_t>(e.length) - static_cast<int64_t>(e.to - e.from);
      }
    }
    return static_cast<size_t>(static_cast<int64_t>(at) + shift);
  }
  static std::vector<size_t> starts(std::string_view bytes) {
    std::vector<size_t> out{0};
    for (size_t i = 0; i < bytes.size(); ++i) {
      if (bytes[i] == '\n') out.push_back(i + 1);
    }
    return out;
  }
  static size_t offset(const std::vector<size_t>& starts, int line, int column, size_t size) {
    const size_t s = starts[static_cast<size_t>(std::clamp(line, 1, static_cast<int>(starts.size())) - 1)];
    return std::min(s + static_cast<size_t>(std::max(column - 1, 0)), size);
  }

  std::vector<size_t> before_;
  std::vector<size_t> after_;
  size_t before_size_;
  std::vector<Span> edits_;
};

// The rule line of the fixed run where `line` of the run before lies.
const RuleLineRecord* line_after(const RunTrace& after, const RuleLineRecord& line,
                                 const ByteMap& map) {
  const auto [at, column] = map.place_after(line.line, line.column);
  for (const RuleLineRecord& r : after.rule_lines) {
    if (r.line == at && r.column == column && r.report.keyword == line.report.keyword) return &r;
  }
  return nullptr;
}

// Whether every stored text of the file reads after the fix as it did, or,
// where the fix edits it, as the edited text shows.
bool texts_kept(const RunTrace& before, const RunTrace& after, const Fix& fix,
                const EditedLines& edited) {
  const FileLines source(before.config_bytes);
  const FileLines fixed(after.config_bytes);
  const ByteMap map(before.config_bytes, after.config_bytes, fix);
  for (const RuleLineRecord& line : before.rule_lines) {
    for (int i = 0; i < line.report.text_count && i < 3; ++i) {
      const TextKnowledge& known = line.texts[i];
      if (!known.known) continue;
      const TextPlace place = text_place(line, i);
      std::vector<const Edit*> touching;
      for (const Edit& e : fix.edits) {
        if (e.line <= place.line && e.end_line >= place.line &&
            (e.line < place.line || e.column <= place.end_column + 1) &&
            (e.end_line > place.line || e.end_column >= place.column - 1)) {
          touching.push_back(&e);
        }
      }
      const RuleLineRecord* later = line_after(after, line, map);
      const TextKnowledge* now = later != nullptr && later->texts[i].known ? &later->texts[i] : nullptr;
      if (touching.empty()) {
        if (now == nullptr || now->text != known.text) return false;
        continue;
      }
      const Edit& e = *touching.front();
      const bool within = touching.size() == 1 && e.line == place.line &&
                          e.end_line == place.line && e.column >= place.column &&
                          e.end_column <= place.end_column &&
                          e.text.find('\n') == std::string::npos;
      if (within) {
        // The text as the line shows it, the edit made.
        const std::string shown(source.span(place.line, place.column, place.end_column));
        const size_t from = std::min(shown.size(), static_cast<size_t>(e.column - place.column));
        const size_t to = std::min(shown.size(), static_cast<size_t>(e.end_column - place.column + 1));
        const std::string meant = shown.substr(0, from) + e.text + shown.substr(std::max(from, to));
        if (now == nullptr || now->text != normal_form(meant)) return false;
        continue;
      }
      // An edit beyond the text: every rule line it leaves is read whole.
      for (int n = edited.first; n <= std::max(edited.first, edited.last + edited.delta); ++n) {
        const std::string text(fixed.line(n));
        if (text.size() > static_cast<size_t>(kRuleLineBytes - 2) && line_keyword(text.c_str()) != 0) {
          return false;
        }
      }
    }
  }
  return true;
}

}  // namespace

CheckReport check_file(const char* file, PixelCopy* pixel_copy, uint64_t exact_up_to) {
  RunOptions options;
  options.mode = RunMode::look;
  options.facts = true;
  options.facts_pixel_bound = exact_up_to;
  options.pixel_copy = pixel_copy;
  return check_look(file != nullptr ? file : "config.txt", options);
}

std::string check_report_json(const char* file) {
  return render_json(check_file(file));
}

CheckReport check_look(const std::string& path, RunOptions options) {
  options.mode = RunMode::look;
  CheckReport report = check_trace(look_at_run(path, options), path);
  prove_fixes(report, options);
  return report;
}

bool fix_holds(const CheckReport& report, const Diagnostic& d, const Fix& fix,
               const RunOptions& options, const LookAgain& look) {
  if (!report.trace || fix.edits.empty()) return false;
  const RunTrace& before = *report.trace;
  // A proof needs the whole file: a look keeps only the first of a huge one.
  if (before.config_read > before.config_bytes.size()) return false;
  const std::string bytes = apply_fix(before.config_bytes, fix);
  if (bytes == before.config_bytes) return false;
  RunOptions again = options;
  again.mode = RunMode::look;
  again.config_bytes = &bytes;
  again.facts = options.facts && from_facts(d.kind);
  again.pixel_copy = nullptr;  // the picture shown is the file's, not a fix's
  again.bands_painted = nullptr;  // so are the bands painted for the file's look
  again.painted_before = &before;
  again.known_fault_stands = d.kind != Kind::bracket_fault && d.kind != Kind::comparison_fault;
  std::shared_ptr<const RunTrace> trace = look ? look(again) : look_at_run(report.file, again);
  if (!trace) return false;
  const CheckReport fixed = check_trace(std::move(trace), report.file);
  const RunTrace& after = *fixed.trace;

  EditedLines edited;
  edited.first = fix.edits.front().line;
  edited.last = fix.edits.front().end_line;
  for (const Edit& e : fix.edits) {
    edited.first = std::min(edited.first, e.line);
    edited.last = std::max(edited.last, e.end_line);
  }
  edited.delta = line_count(bytes) - line_count(before.config_bytes);
  const ByteMap map(before.config_bytes, bytes, fix);

  for (const Diagnostic& left : fixed.diagnostics) {
    if (left.severity() == Severity::note) continue;
    // Still there: the same kind where it was, or within what the fix wrote;
    // one of the same kind elsewhere on the line is another text's.
    if (left.kind == d.kind &&
        (d.line == 0 ? left.line == 0
                     : left.line != 0 && map.same_place(d.line, d.column, left.line, left.column))) {
      return false;
    }
    if (left.severity() != Severity::error) continue;
    const bool known = std::any_of(report.diagnostics.begin(), report.diagnostics.end(),
                                   [&](const Diagnostic& e) {
                                     return e.severity() == Severity::error && e.kind == left.kind &&
                                            edited.same_place(e.line, left.line);
                                   });
    if (!known) return false;  // a new error
  }
  if (report.rulepaint.status == 0 && fixed.rulepaint.status != 0) return false;
  if (after.rules.size() < before.rules.size()) return false;  // a rule lost
  return texts_kept(before, after, fix, edited);
}

void prove_fixes(CheckReport& report, const RunOptions& options, const LookAgain& look) {
  for (Diagnostic& d : report.diagnostics) {
    if (d.fixes.empty() || d.severity() == Severity::note) continue;
    std::vector<Fix> proven;
    for (Fix& fix : d.fixes) {
      if (fix_holds(report, d, fix, options, look)) proven.push_back(std::move(fix));
    }
    d.fixes = std::move(proven);
  }
}

}  // namespace rulepaint::check
