/*
 * Turns the recorded trace of a run into a report: a forecast of what rulepaint prints and writes,
 * and diagnostics with places, messages and fixes. check_trace hands the trace to the report, lets
 * Checker walk it stage by stage, then adds the warnings. Checker files each finding through add,
 * which keeps a parallel list of the run endings the findings stand for. mark_stop searches that
 * list for the ending the run really has and puts a note behind the matching finding. The stages
 * share counters and the list of diagnostics, so their order matters.
 */
#include "check/check.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>
#include <memory>

#include "check/facts.h"
#include "check/mistakes.h"
#include "check/warnings.h"
#include "expr/operators.h"
#include "rules/vocabulary.h"
#include "text_input.h"

namespace rulepaint::check {
namespace {

// A place in the file: a line and an inclusive span of columns.
struct Place {
  // Lines and columns count from 1, so a Place left at its zeros points at no part of the file; it
  // serves for findings such as an unreadable config.txt.
  int line = 0;
  int column = 0;
  int end_column = 0;
  // The reader's own line count, which runs ahead of the file's line once a long line has been
  // read in pieces. It stays 0 for the name lines.
  int rulepaint_line = 0;
};

// The diagnostic in the better words of `advice`, at the mistake's columns
// and with its fixes; as it was without advice.
Diagnostic advised(Diagnostic d, const std::optional<Advice>& advice) {
  if (!advice) return d;
  d.message = advice->message;
  d.column = advice->column;
  // Advice may leave its end before its start; the larger of the two turns that into a one-column
  // span. Column 7 with end 0 becomes 7 to 7.
  d.end_column = std::max(advice->column, advice->end_column);
  d.fixes = advice->fixes;
  return d;
}

Diagnostic at(Kind kind, const Place& place, std::string message) {
  Diagnostic d;
  d.kind = kind;
  d.line = d.end_line = place.line;
  d.column = place.column;
  d.end_column = place.end_column;
  d.rulepaint_line = place.rulepaint_line;
  d.message = std::move(message);
  return d;
}

// The last message printed, without its line feed.
std::string last_line(const std::string& printed) {
  // Works on a copy, and drops one trailing line feed before looking for the previous one. "too
  // many lines\nno expression processed\n" therefore gives "no expression processed"; with a
  // single message rfind finds nothing and the whole text is returned.
  std::string line = printed;
  if (!line.empty() && line.back() == '\n') line.pop_back();
  const size_t start = line.rfind('\n');
  return start == std::string::npos ? line : line.substr(start + 1);
}

// Why a character cannot stand in an expression, with what to write instead.
std::string bad_character_message(unsigned char c) {
  // The first test that matches decides the hint, and the last return serves whatever is left,
  // such as a semicolon. The parameter is unsigned so that bytes above 127 compare as positive
  // values.
  std::string text = quote(std::string(1, static_cast<char>(c))) + " cannot stand in an expression";
  if (c >= 'A' && c <= 'Z') return text + ": the variables are lower case x, y, w and h";
  if (c >= 'a' && c <= 'z') return text + ": the only letters are the variables x, y, w and h";
  if (c == '!') return text + ": there is no 'not equal'; write a<b|a>b";
  if (c == ',') return text + ": a condition is one expression; use & or | to join tests";
  if (c == ':') return text + ": a colon only ends the keyword";
  if (c == '.') return text + ": numbers are whole numbers";
  if (c == '\r') return text + ": a carriage return belongs only before a line feed";
  return text + ": an expression holds digits, x, y, w, h, brackets and " + operator_list(true) + " " +
         kOperatorAlphabet[kEndMarker - 1];
}

// Offsets of a rule line's piece as columns of its line; an empty span is a caret.
Place span(const RuleLineRecord& line, int begin, int end) {
  // The offsets are half-open and count from 0, the columns are inclusive. In a piece that starts
  // at column 1, offsets 3 to 5 become columns 4 to 5, and an empty span at 3 becomes 4 to 4.
  return {line.line, line.column + begin, line.column + (end > begin ? end - 1 : begin),
          line.report.line_number};
}

Place text_at(const RuleLineRecord& line, int text) {
  const TextPlace t = text_place(line, text);
  return {t.line, t.column, t.end_column, line.report.line_number};
}

// What follows a name's message when it took all the characters of a read:
// the rest of its line was read as the next line.
std::string long_name_hint(const std::string& name) {
  // A name of exactly this length may also be complete, which its size alone cannot tell, so the
  // hint says "may". A shorter name gets an empty string, so callers can append the result without
  // a test.
  return name.size() == vocabulary::kNameLineCharacters
             ? "; a name line is read " + std::to_string(vocabulary::kNameLineCharacters) +
                   " characters at a time, so this name may be cut and the rest of its line read "
                   "as the next line"
             : "";
}

// A name line's place: where its read began, as long as the name.
Place name_place(const NameRecord& name) {
  // An empty name gets a caret at its column instead of an end before its start. "out.bmp" at
  // column 1 spans columns 1 to 7.
  const int length = static_cast<int>(name.name.size());
  return {name.line, name.column, name.column + (length > 0 ? length - 1 : 0), 0};
}

// A line after the name lines that looks like an if line but is ignored: a
// blank before the keyword or its colon, or the keyword in upper case.
int ignored_if_line(const FileLines& source, int after) {
  for (int n = after + 1; n <= source.count(); ++n) {
    const std::string_view line = source.line(n);
    size_t i = 0;
    while (i < line.size() && line[i] == ':') ++i;
    const size_t keyword = i;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    // The size test comes first because it guards both character reads. Setting bit 0x20 folds
    // ASCII upper case to lower, so "IF", "If" and "iF" pass here as well as "if".
    if (i + 2 > line.size() || (line[i] | 0x20) != 'i' || (line[i + 1] | 0x20) != 'f') continue;
    size_t j = i + 2;
    while (j < line.size() && (line[j] == ' ' || line[j] == '\t')) ++j;
    // A properly written keyword is excluded: no blank skipped before it, none before the colon,
    // both letters lower case. " if:x" fails on i (1 against keyword 0), "if :x" on j (3 against
    // 2), and "IF:x" on its letters, so these three are returned.
    if (j < line.size() && line[j] == ':' &&
        !(i == keyword && j == i + 2 && line[i] == 'i' && line[i + 1] == 'f')) {
      return n;
    }
  }
  // Lines count from 1, so 0 can mean that no such line exists.
  return 0;
}

// The index picks one of the three texts of a then or else line, 0 to 2 for blue, green and red. A
// condition is a single text, so the index is ignored for it.
const char* text_of(const Rule& rule, TextRole role, int text) {
  return role == TextRole::condition   ? rule.condition
         : role == TextRole::then_text ? rule.then_expr[text]
                                       : rule.else_expr[text];
}

// The errors of a look's trace, in the order a run meets them, each beside the
// ending it stands for, then the note where rulepaint itself stops.
class Checker {
 public:
  // Both references must outlive the Checker, and source_ is built once from the trace's bytes.
  Checker(CheckReport& report, const RunTrace& trace)
      : report_(report), trace_(trace), source_(trace.config_bytes) {}

  // forecast comes first because mark_stop quotes the output stored there. mark_stop comes last
  // because it needs the finished list and, by inserting into it, breaks the pairing with stops_.
  void run() {
    forecast();
    read();
    mark_stop();
  }

 private:
  void forecast() {
    Forecast& f = report_.rulepaint;
    f.stdout_bytes = trace_.printed;
    f.status = trace_.status;
    if (trace_.output_opened) f.output_bytes = trace_.output_bytes;
    f.certain = trace_.certain;
    // Only the first uncertain open that carries a note explains the doubt; later ones are not
    // added to it.
    if (!f.certain) {
      for (const OpenRecord& open : trace_.opens) {
        if (!open.certain && !open.note.empty()) {
          f.note = open.note;
          break;
        }
      }
    }
  }

  void read() {
    const OpenRecord* config = trace_.open_of(FileRole::config);
    // Without a readable config.txt there are no names or rules to judge, so this finding stands
    // alone and the other stages are skipped.
    if (config == nullptr || !config->ok) {
      add(RunEnding::config_unopenable,
          at(Kind::config_unreadable, {},
             "cannot read " + quote(report_.file) + ": " + (config ? config->reason : "")));
      return;
    }
    if (!config->certain && !config->note.empty()) {
      // RunEnding::complete is filed for findings that do not end the run. mark_stop returns early
      // for that ending, so these findings never get the stopping note.
      add(RunEnding::complete, at(Kind::uncertain_read, {}, config->note));
    }
    names();
    rule_lines();
    // Must follow rule_lines(), which counts the if lines that no_rule() tests.
    no_rule();
    header();
    faults();
    writes();
  }

  void names() {
    const NameRecord& template_name = trace_.names[0];
    const Place template_place = name_place(template_name);
    const OpenRecord* opened = trace_.open_of(FileRole::template_file);
    if (opened != nullptr && !opened->ok) {
      // Rules from line 1 on: the first two lines name the files.
      const std::string& first = template_name.name;
      const bool rule_first =
          template_name.line == 1 &&
          std::any_of(std::begin(vocabulary::kKeywords), std::end(vocabulary::kKeywords), [&](const char* k) {
            return first.rfind(std::string(k) + vocabulary::kKeywordColon, 0) == 0;
          });
      const std::string_view bytes = trace_.config_bytes;
      Diagnostic d = at(Kind::template_unopenable, template_place,
                        "the template " + quote(template_name.name) + " cannot be opened: " +
                            opened->reason + long_name_hint(template_name.name) +
                            (rule_first ? "; the first two lines name the files, the template and the "
                                          "output, so this rule line is read as the template's name: begin "
                                          "the file with the two names, such as template.bmp and out.bmp"
                                        : ""));
      // The two causes that concern the whole file replace the message built above, since a
      // complaint about a template's name would mislead there. A near name is looked at only after
      // both are ruled out, and name_meant mostly extends the message.
      if (bytes.empty()) {
        d.message = "config.txt is empty: line 1 names the template, line 2 the output, and the "
                    "rules follow from line 3";
      } else if (bytes.find('\n') == std::string_view::npos && bytes.find('\r') != std::string_view::npos) {
        d.message = "the lines of config.txt end in a carriage return alone (CR), which rulepaint "
                    "does not take for the end of a line, so it reads the whole file as one "
                    "template's name; save the file with LF line ends";
        std::string lf(bytes);
        std::replace(lf.begin(), lf.end(), '\r', '\n');
        // With no line feed in it the file is a single line, so one span from column 1 to the byte
        // count covers it and the fix replaces everything. The bytes are not empty here, so the
        // span is valid.
        d.fixes.push_back({"end the lines with LF", {{1, 1, 1, static_cast<int>(bytes.size()), lf}}});
      } else if (!opened->near_name.empty()) {
        name_meant(d, template_name, opened->near_name);
      }
      add(RunEnding::template_unopenable, std::move(d));
    }
    if (opened != nullptr && !opened->certain && !opened->note.empty()) {
      add(RunEnding::complete, at(Kind::uncertain_read, template_place, opened->note));
    }
    const NameRecord& output_name = trace_.names[1];
    const Place output_place = name_place(output_name);
    const OpenRecord* output = trace_.open_of(FileRole::output);
    // No open of the output was recorded, so nothing can be said about its name or its writes.
    if (output == nullptr) return;
    const std::string& name = output_name.name;
    if (trace_.output_clash != RunEnding::complete) {
      add(trace_.output_clash,
          at(Kind::output_is_input, output_place,
             "the output " + quote(name) + " is " +
                 (trace_.output_clash == RunEnding::output_is_config ? "config.txt"
                                                                     : "the template") +
                 " itself, so rulepaint will not open it; name a new file"));
    } else if (!output->ok) {
      // True when the first line feed is also the last byte: in "template.bmp\n" it is at offset
      // 12 of 13 bytes. The npos test is needed because npos + 1 wraps to 0, which would equal the
      // size of an empty file.
      const bool ended = !output_name.read && trace_.config_bytes.find('\n') != std::string_view::npos &&
                         trace_.config_bytes.find('\n') + 1 == trace_.config_bytes.size();
      add(RunEnding::output_unopenable,
          at(Kind::output_unopenable, output_place,
             ended ? "config.txt ends after line 1: line 2 names the output, such as out.bmp, and the "
                     "rules follow from line 3"
             : "the output " + quote(name) + " cannot be created: " + output->reason +
                 (name.empty() && output_place.line == template_place.line &&
                          template_name.name.size() == static_cast<size_t>(vocabulary::kNameLineCharacters)
                      ? "; the template's name took all " +
                            std::to_string(vocabulary::kNameLineCharacters) +
                            " characters of its read, so the line feed after it was read as the "
                            "output's name; shorten the template's name to " +
                            std::to_string(vocabulary::kNameLineCharacters - 1) + " characters"
                      : long_name_hint(name))));
    }
    // Independent of whether the open succeeded, since a rule line can be a usable file name. The
    // run then goes on with the wrong output, hence the ending RunEnding::complete below.
    if (output_name.line == vocabulary::kNameLines &&
        std::any_of(std::begin(vocabulary::kKeywords), std::end(vocabulary::kKeywords), [&](const char* k) {
          return name.rfind(std::string(k) + vocabulary::kKeywordColon, 0) == 0;
        })) {
      Diagnostic d = at(Kind::rule_as_name, output_place,
                        "line " + std::to_string(output_name.line) + ", " + quote(name) +
                            ", became the output's name: the first two lines name the template and "
                            "the output, so the output's line is missing; put its name, such as "
                            "out.bmp, on line " + std::to_string(output_name.line));
      // The end column 0 lies before the start column 1, so the span is empty: the new line is
      // inserted ahead of the rule line and replaces nothing.
      d.fixes.push_back({"add the line out.bmp",
                         {{output_name.line, 1, output_name.line, 0, "out.bmp\n"}}});
      add(RunEnding::complete, std::move(d));
    }
    // output: out.bmp, a label as a form would have it.
    if (const size_t colon = name.find(':'); output->ok && colon != std::string::npos && colon > 0 &&
                                              colon + 1 < name.size() && (name[colon + 1] == ' ' || name[colon + 1] == '\t') &&
                                              name.find_first_not_of(" \t", colon + 1) != std::string::npos &&
                                              std::all_of(name.begin(), name.begin() + static_cast<long>(colon),
                                                          [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; })) {
      // The condition above has made sure that something other than blanks follows the colon, so
      // this search cannot fail. For "output: out.bmp" the colon is at 6 and the name starts at 8,
      // which leaves "out.bmp" as the name and "output: " as the quoted label.
      const std::string meant = name.substr(name.find_first_not_of(" \t", colon + 1));
      Diagnostic d = at(Kind::odd_name, output_place,
                        quote(name.substr(0, name.size() - meant.size())) +
                            " is part of the output's name: the line holds the name alone, with no "
                            "label, so rulepaint writes a file named " + quote(name) + "; write " + meant);
      d.fixes.push_back({"write " + meant, {{output_name.line, output_name.column, output_name.line,
                                             output_place.end_column, meant}}});
      add(RunEnding::complete, std::move(d));
    }
    if (!output->certain) {
      add(RunEnding::complete,
          at(Kind::uncertain_write, output_place,
             !output->note.empty()
                 ? output->note
                 : "rulepaint's writes to " + quote(name) +
                       " cannot be forecast without writing: it is a device or a file the kernel "
                       "makes up, which may refuse them; the forecast assumes they all succeed"));
    }
  }

  // A template not found, said with the file there it seems meant for.
  void name_meant(Diagnostic& d, const NameRecord& written, const std::string& meant) {
    const std::string& name = written.name;
    const int line = written.line;
    const int end = written.column + static_cast<int>(name.size()) - 1;
    // The cast to unsigned char matters: tolower is undefined for negative values other than EOF,
    // and bytes above 127 are negative where char is signed.
    auto lower = [](std::string t) {
      for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return t;
    };
    if (name.size() == meant.size() + 2 && name.compare(1, meant.size(), meant) == 0) {
      d.message += "; the quotes are part of the name here: write " + meant;
    } else if (name.compare(0, meant.size(), meant) == 0 && name.size() > meant.size() &&
               (name[meant.size()] == ' ' || name[meant.size()] == '\t') &&
               name.find_first_not_of(" \t", meant.size()) != std::string::npos) {
      // Splits at the blanks after the template's name. With "a.bmp out.bmp" and "a.bmp" meant,
      // the search starts at 5 and stops at 6, so the rest is "out.bmp" and the fix writes the two
      // names on two lines.
      const std::string rest = name.substr(name.find_first_not_of(" \t", meant.size()));
      d.message = "both names are on line " + std::to_string(line) + ", so the template's name is the "
                  "whole line, " + quote(name) + ": put the output's name, " + quote(rest) +
                  ", on the next line";
      d.fixes.push_back({"put " + rest + " on a line of its own",
                         {{line, written.column, line, end, meant + "\n" + rest}}});
      // Returns before the shared fix at the end, which would replace the whole line by the
      // template's name and lose the output's.
      return;
    } else if (name.size() > meant.size() && name.compare(name.size() - meant.size(), meant.size(), meant) == 0 &&
               name.find(':') < name.size() - meant.size()) {
      d.message += "; " + quote(name.substr(0, name.size() - meant.size())) +
                   " is part of the name: the line holds the name alone, with no label; write " + meant;
    } else if (lower(name) == lower(meant)) {
      d.message += "; names are case-sensitive, and the file there is " + quote(meant) + ": write " + meant;
    } else {
      // The names are related in none of the ways above, so the plain message stays, without a
      // guess or a fix.
      return;
    }
    d.fixes.push_back({"write " + meant, {{line, written.column, line, end, meant}}});
  }

  // Writes that fail at the file-size limit the run inherits.
  void writes() {
    const PaintRecord& paint = trace_.paint;
    const OpenRecord* output = trace_.open_of(FileRole::output);
    // A failure met after the point where the run already stops is dropped here, whereas faults()
    // still reports a later fault and words it as such.
    if (!paint.write_failed || paint.after_stop || output == nullptr || !output->ok) return;
    const NameRecord& name = trace_.names[1];
    add(RunEnding::write_failed,
        at(Kind::write_failed, name_place(name),
           "the picture's " + plural(paint.bytes, "byte", "bytes") + " pass the file-size limit of " +
               plural(output->size_limit, "byte", "bytes") +
               " that rulepaint inherits (ulimit -f), so its writes to " + quote(name.name) +
               " fail after " + plural(trace_.output_bytes, "byte", "bytes") +
               "; raise the limit or paint a smaller picture"));
  }

  void rule_lines() {
    for (const RuleLineRecord& line : trace_.rule_lines) {
      // Counted before the fault test, so an if line with a mistake still counts and no_rule()
      // does not claim that no if line was read.
      if (line.report.keyword == 'i') ++if_lines_;
      if (line.report.fault == LineFault::none) continue;
      Diagnostic d = diagnose(line);
      // rulepaint stops at the first; each later one is where it stops once
      // those above are mended, so that one round of mending clears them all.
      if (bad_lines_++ > 0) {
        // The counter was already raised in the condition, so it is 2 at the second bad line, when
        // exactly one error lies above, and larger from the third on.
        d.message += std::string(bad_lines_ == 2 ? "; once the error above is mended"
                                                 : "; once the errors above are mended") +
                     ", rulepaint stops here and prints \"error found in line " +
                     std::to_string(line.report.line_number) + "\"";
      }
      // The reader's line goes along so that mark_stop can tell several bad lines apart, as they
      // share one ending.
      add(RunEnding::bad_line, std::move(d), line.report.line_number);
    }
    for (const RuleRecord& rule : trace_.rules) {
      auto line_at = [&](int index) {
        return index < 0 ? 0 : trace_.rule_lines[static_cast<size_t>(index)].line;
      };
      report_.rules.push_back({line_at(rule.if_line), line_at(rule.then_line),
                               line_at(rule.else_line)});
    }
  }

  // The line a rule line's advice reads: the whole file line, only for a
  // piece that starts it (a later piece is not what the line shows).
  std::optional<AdvisedLine> advised_line(const RuleLineRecord& line) const {
    if (line.column != 1 || line.line < 1 || line.line > source_.count()) return std::nullopt;
    // Carries a pointer to this Checker's source_, so the result must not be kept beyond the
    // Checker.
    return AdvisedLine{source_.line(line.line), line.line, line.report.keyword, &source_};
  }

  Diagnostic diagnose(const RuleLineRecord& line) const {
    // The plain diagnosis is made first because its column tells the advice where to look, and
    // because it is the answer whenever there is no advice or the piece does not start its line.
    const Diagnostic d = diagnose_plainly(line);
    const std::optional<AdvisedLine> text = advised_line(line);
    if (!text) return d;
    const RuleLineReport& r = line.report;
    switch (r.fault) {
      case LineFault::bad_character:
        return advised(d, advise_bad_character(*text, d.column));
      case LineFault::after_hash:
        return advised(d, advise_after_hash(*text, d.column));
      case LineFault::field_count:
        return advised(d, advise_field_count(*text, r.field_count));
      default:
        return d;
    }
  }

  Diagnostic diagnose_plainly(const RuleLineRecord& line) const {
    const RuleLineReport& r = line.report;
    const Place where = span(line, r.fault_begin, r.fault_end);
    const std::string keyword = keyword_name(r.keyword);
    switch (r.fault) {
      case LineFault::empty_text:
        return at(Kind::empty_text, where,
                  "nothing follows '" + keyword + ":'; " +
                      (r.keyword == 'i' ? "write a condition, such as if:x<w/2"
                                        : "write three expressions, such as " + keyword +
                                              ":0,0,255 (blue, green, red)"));
      case LineFault::field_count:
        return at(Kind::field_count, where,
                  plural(static_cast<uint64_t>(r.field_count), "expression", "expressions") +
                      " where three are needed (blue, green, red, separated by commas)");
      case LineFault::bad_character:
        return at(Kind::bad_character, where, bad_character_message(r.character));
      case LineFault::after_hash:
        // The span begins at the '#' itself, so the quoted text starts one column later.
        return at(Kind::after_hash, where,
                  "'#' ends the expression, but " +
                      quote(std::string(source_.span(where.line, where.column + 1,
                                                     where.end_column))) +
                      " is not part of one");
      // Takes whatever fault has no case above. rule_lines() filters out LineFault::none
      // beforehand; a new kind of fault needs its own case, or it would be described as a bare
      // keyword.
      default:
        return at(Kind::bare_keyword, where,
                  quote(keyword) + " alone on the last line: a rule line needs a colon, as in " +
                      keyword + (r.keyword == 'i' ? ":x<w/2" : ":0,0,255"));
    }
  }

  void no_rule() {
    // With fewer than two names read the rules were never reached, so a missing rule is not the
    // thing to report.
    if (if_lines_ != 0 || trace_.names_read < 2) return;
    const int names_end = trace_.names[1].line;
    const int ignored = ignored_if_line(source_, names_end);
    Place where;
    std::optional<Fix> fix;
    std::string why =
        "no if line is read, so there is no rule: rulepaint prints 'no expression "
        "processed'";
    // A line meant as an if line says best why none was read.
    for (int n = names_end + 1; n <= source_.count(); ++n) {
      const std::string line(source_.line(n));
      const std::optional<KeywordSlip> slip = keyword_slip(line);
      // Slips of the other keywords are passed over, because mending a then or else line would
      // still leave the file without a rule.
      if (!slip || slip->keyword != "if") continue;
      where = {n, 1, static_cast<int>(line.size()), 0};
      why = "no if line is read: " + quote(line) + " is ignored: " + slip->mistake + "; write " +
            quote(slip->fixed);
      fix = Fix{"write " + quote(slip->fixed), {{n, 1, n, static_cast<int>(line.size()), slip->fixed}}};
      break;
    }
    // The fallback for when the loop found no slip, which shows in where.line still being 0. If
    // ignored is 0 too, the finding keeps the general message and no place.
    if (where.line == 0 && ignored != 0) {
      const std::string line(source_.line(ignored));
      where = {ignored, 1, static_cast<int>(line.size()), 0};
      why = "no if line is read: " + quote(line) +
            " is ignored, since a keyword is lower case and has no blank before it or before "
            "its colon";
    }
    Diagnostic d = at(Kind::no_rule, where, why);
    if (fix) d.fixes.push_back(*fix);
    add(RunEnding::no_rule, std::move(d));
  }

  void header() {
    const OpenRecord* opened = trace_.open_of(FileRole::template_file);
    // A template that could not be opened was already reported by names(), and a header that was
    // read in full needs no finding.
    if (opened == nullptr || !opened->ok || trace_.header_read) return;
    const NameRecord& name = trace_.names[0];
    add(RunEnding::template_short,
        at(Kind::template_short, name_place(name),
           "the template " + quote(name.name) + " holds " +
               plural(trace_.header_got, "byte", "bytes") +
               ", fewer than the 54 of a bitmap header"));
  }

  // The evaluation fault painting met; `later` when the run stops before it.
  void faults() {
    const PaintRecord& paint = trace_.paint;
    if (paint.fault == nullptr) return;
    const bool later = paint.after_stop;
    const RuleLineRecord* line = trace_.line_of(paint.fault_rule, paint.fault_role);
    if (line == nullptr) return;
    // A condition has one text, so fault_text is not used for it.
    const int text = paint.fault_role == TextRole::condition ? 0 : paint.fault_text;
    const Place where = text_at(*line, text);
    std::string shown = quote(std::string(source_.span(where.line, where.column, where.end_column)));
    // A text that ends where rulepaint cuts a long line is not what the line shows.
    const int piece = kRuleLineBytes - 1;
    // Pieces are equally long, so cuts fall after columns that are multiples of piece. The size
    // test leaves out a line that simply ends at such a column, where nothing was cut.
    if (where.line >= 1 && where.line <= source_.count() && where.end_column % piece == 0 &&
        static_cast<int>(source_.line(where.line).size()) > where.end_column) {
      shown += " (rulepaint cuts the line after column " + std::to_string(where.end_column) +
               ", so the text ends there)";
    }
    // Compares the characters, not the pointers. Any other message is treated as the comparison
    // fault, so a third kind of evaluation fault would need its own branch here.
    const bool bracket = std::strcmp(paint.fault, kBracketMessage) == 0;
    const Rule& rule = trace_.rule_table.rules[paint.fault_rule];
    const std::string what =
        bracket ? shown + " has " + bracket_fault(text_of(rule, paint.fault_role, text))
                : shown +
                      " holds two comparisons at one bracket level with no & or | between "
                      "them (write 1<x&x<5, not 1<x<5)";
    const uint64_t q = paint.fault_pixel;
    // When the run stops earlier, the wording depends on how many errors are already listed, so
    // faults() has to run after the stages that find them and before mark_stop adds its note.
    const std::string stop =
        (!later                ? "; pixel ("
         : errors_before() > 1 ? "; once the errors above are mended, pixel ("
                               : "; once the error above is mended, pixel (") +
        std::to_string(paint.fault_x) + ", " + std::to_string(paint.fault_y) +
        ") is the first to need it, so rulepaint stops after " + plural(q, "pixel", "pixels") +
        " (" + std::to_string(paint.bytes) + " bytes)";
    std::optional<Advice> advice;
    if (const std::optional<AdvisedLine> written = advised_line(*line)) {
      advice = advise_text_fault(*written, where.column, where.end_column, bracket);
      // advised() replaces the whole message, so the advice must carry the stopping point itself
      // or the pixel and byte counts would be lost.
      if (advice) advice->message += stop;
    }
    add(RunEnding::evaluation_fault,
        advised(at(bracket ? Kind::bracket_fault : Kind::comparison_fault, where, what + stop),
                advice));
  }

  int errors_before() const {
    return static_cast<int>(std::count_if(report_.diagnostics.begin(), report_.diagnostics.end(),
                                          [](const Diagnostic& d) {
                                            return d.severity() == Severity::error;
                                          }));
  }

  void add(RunEnding ending, Diagnostic d, int line = 0) {
    // The two lists grow together, so index i means the same finding in both. A diagnostic pushed
    // to the report directly before mark_stop has run would shift that pairing.
    report_.diagnostics.push_back(std::move(d));
    stops_.push_back({ending, line});
  }

  // A note after the error at which rulepaint itself stops.
  void mark_stop() {
    RunEnding ending = trace_.ending;
    // A file that ends among the names is matched with the finding filed for a missing rule. If no
    // such finding exists, the loop below ends without adding a note.
    if (ending == RunEnding::ended_in_names) ending = RunEnding::no_rule;
    if (ending == RunEnding::complete) return;
    const OpenRecord* opened = trace_.open_of(FileRole::template_file);
    const bool waits = opened != nullptr && opened->would_wait;
    for (size_t i = 0; i < report_.diagnostics.size(); ++i) {
      const Stop& stop = stops_[i];
      if (stop.ending != ending ||
          (ending == RunEnding::bad_line && stop.line != trace_.first_bad_line)) {
        continue;
      }
      // A copy, so the note keeps the error's place and stays valid when the insertion below moves
      // the vector's elements. Its fixes are cleared because they belong to the error and would
      // otherwise be offered twice.
      Diagnostic note = report_.diagnostics[i];
      note.kind = Kind::stops_here;
      note.fixes.clear();
      note.message = waits ? std::string("rulepaint would wait here for a writer")
                           : "rulepaint stops here and prints \"" +
                                 escaped(last_line(report_.rulepaint.stdout_bytes)) + "\"";
      // Goes directly behind its error. From here on stops_ no longer lines up with the
      // diagnostics, so the method returns at once.
      report_.diagnostics.insert(report_.diagnostics.begin() + static_cast<long>(i) + 1, note);
      return;
    }
  }

  struct Stop {
    RunEnding ending;
    int line;  // the reader's line of a bad line
  };

  CheckReport& report_;
  const RunTrace& trace_;
  FileLines source_;
  // Set by rule_lines() and read by no_rule(); faulty if lines are included.
  int if_lines_ = 0;
  int bad_lines_ = 0;
  std::vector<Stop> stops_;  // beside each diagnostic: the ending it stands for
};

}  // namespace

int CheckReport::count(Severity severity) const {
  int n = 0;
  for (const Diagnostic& d : diagnostics) n += d.severity() == severity ? 1 : 0;
  return n;
}

std::string_view CheckReport::bytes() const {
  // A view into the trace's bytes, not a copy, so it must not outlive the trace. A report without
  // a trace gives an empty view.
  return trace ? std::string_view(trace->config_bytes) : std::string_view();
}

CheckReport check_trace(std::shared_ptr<const RunTrace> trace, const std::string& file) {
  CheckReport report;
  report.file = file;
  // The pointer is moved, so from here on the trace is reached through the report, which keeps it
  // alive. The next line dereferences it without a test, so callers must not pass null.
  report.trace = std::move(trace);
  Checker(report, *report.trace).run();
  // The warnings wait until Checker is done: added earlier, they would upset its pairing of
  // findings and endings.
  add_warnings(report);
  add_fact_warnings(report);
  return report;
}

}  // namespace rulepaint::check
