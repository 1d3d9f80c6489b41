#include "check/check.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "check/forecast.h"
#include "check/warnings.h"
#include "expr/operators.h"
#include "expr/program.h"
#include "rules/rule_reader.h"
#include "run_control.h"
#include "text_input.h"

namespace rulepaint::check {
namespace {

// A place in the file: a line and an inclusive span of columns.
struct Place {
  int line = 0;
  int column = 0;
  int end_column = 0;
  int rulepaint_line = 0;
};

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

std::string quote(const std::string& bytes) {
  return "'" + escaped(bytes) + "'";
}

// The file's lines as the checker shows them: LF-ended, a CR before the LF
// dropped; a lone CR stays a character.
class SourceLines {
 public:
  explicit SourceLines(const std::string& bytes) {
    size_t start = 0;
    while (start <= bytes.size()) {
      size_t end = bytes.find('\n', start);
      if (end == std::string::npos) end = bytes.size();
      std::string line = bytes.substr(start, end - start);
      if (end < bytes.size() && !line.empty() && line.back() == '\r') line.pop_back();
      lines_.push_back(std::move(line));
      start = end + 1;
    }
  }
  // Bytes `first` to `last` (columns from 1, inclusive) of `line`.
  std::string span(int line, int first, int last) const {
    if (line < 1 || line > static_cast<int>(lines_.size()) || first > last) return "";
    const std::string& text = lines_[static_cast<size_t>(line - 1)];
    if (first < 1 || static_cast<size_t>(first) > text.size()) return "";
    return text.substr(static_cast<size_t>(first - 1), static_cast<size_t>(last - first + 1));
  }
  int count() const { return static_cast<int>(lines_.size()); }
  const std::string& line(int n) const { return lines_[static_cast<size_t>(n - 1)]; }

 private:
  std::vector<std::string> lines_;
};

// The last message printed, without its line feed.
std::string last_line(const std::string& printed) {
  std::string line = printed;
  if (!line.empty() && line.back() == '\n') line.pop_back();
  const size_t start = line.rfind('\n');
  return start == std::string::npos ? line : line.substr(start + 1);
}

std::string plural(uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

const char* keyword_name(char keyword) {
  return keyword == 'i' ? "if" : keyword == 't' ? "then" : "else";
}

// Why a character cannot stand in an expression, with what to write instead.
std::string bad_character_message(unsigned char c) {
  std::string text = quote(std::string(1, static_cast<char>(c))) + " cannot stand in an expression";
  if (c >= 'A' && c <= 'Z') return text + ": the variables are lower case x, y, w and h";
  if (c >= 'a' && c <= 'z') return text + ": the only letters are the variables x, y, w and h";
  if (c == '!') return text + ": there is no 'not equal'; write a<b|a>b";
  if (c == ',') return text + ": a condition is one expression; use & or | to join tests";
  if (c == ':') return text + ": a colon only ends the keyword";
  if (c == '.') return text + ": numbers are whole numbers";
  if (c == '\r') return text + ": a carriage return belongs only before a line feed";
  return text + ": an expression holds digits, x, y, w, h, brackets and + - * / % < > = & | @ $ #";
}

// Every place the reader reported, turned into diagnostics and rule origins.
class Reader final : public RuleReadObserver {
 public:
  Reader(TextInput& input, const SourceLines& source, std::vector<Diagnostic>& out)
      : input_(input), source_(source), out_(out) {}

  bool examined(const RuleLineReport& report) override {
    if (report.keyword == 'i') ++if_lines;
    if (report.fault != LineFault::none) {
      out_.push_back(diagnose(report));
      return true;
    }
    const int line = input_.start_line();
    if (report.keyword == 'i') {
      rules.push_back({line, 0, 0});
      places.push_back({});
      places.back().condition = place(report, 0);
    } else if (report.rule >= 0) {
      RuleOrigin& origin = rules[static_cast<size_t>(report.rule)];
      TextPlaces& texts = places[static_cast<size_t>(report.rule)];
      (report.keyword == 't' ? origin.then_line : origin.else_line) = line;
      for (int i = 0; i < 3; ++i) {
        (report.keyword == 't' ? texts.then_texts : texts.else_texts)[i] = place(report, i);
      }
    }
    return true;
  }

  struct TextPlaces {
    Place condition;
    Place then_texts[3];
    Place else_texts[3];
  };
  std::vector<RuleOrigin> rules;
  std::vector<TextPlaces> places;
  int if_lines = 0;

 private:
  Place place(const RuleLineReport& report, int text) const {
    return span(report, report.text_begin[text], report.text_end[text]);
  }
  // Offsets of the piece as columns of its line; an empty span is a caret.
  Place span(const RuleLineReport& report, int begin, int end) const {
    const int column = input_.start_column();
    return {input_.start_line(), column + begin, column + (end > begin ? end - 1 : begin),
            report.line_number};
  }

  Diagnostic diagnose(const RuleLineReport& r) const {
    const Place where = span(r, r.fault_begin, r.fault_end);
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
        return at(Kind::after_hash, where,
                  "'#' ends the expression, but " +
                      quote(source_.span(where.line, where.column + 1, where.end_column)) +
                      " is not part of one");
      default:
        return at(Kind::bare_keyword, where,
                  quote(keyword) + " alone on the last line: a rule line needs a colon, as in " +
                      keyword + (r.keyword == 'i' ? ":x<w/2" : ":0,0,255"));
    }
  }

  TextInput& input_;
  const SourceLines& source_;
  std::vector<Diagnostic>& out_;
};

// What follows a name's message when it took the whole 99 characters of a
// read: the rest of its line was read as the next line.
std::string long_name_hint(const char* name) {
  return std::strlen(name) == kNameLineBytes - 1
             ? "; a name line is read 99 characters at a time, so this name may be cut and the "
               "rest of its line read as the next line"
             : "";
}

// A name line's place: where its read began, as long as the name.
Place name_place(int line, int column, const char* name) {
  const int length = static_cast<int>(std::strlen(name));
  return {line, column, column + (length > 0 ? length - 1 : 0), 0};
}

// A line after the name lines that looks like an if line but is ignored: a
// blank before the keyword or its colon, or the keyword in upper case.
int ignored_if_line(const SourceLines& source, int after) {
  for (int n = after + 1; n <= source.count(); ++n) {
    const std::string& line = source.line(n);
    size_t i = 0;
    while (i < line.size() && line[i] == ':') ++i;
    const size_t keyword = i;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i + 2 > line.size() || (line[i] | 0x20) != 'i' || (line[i + 1] | 0x20) != 'f') continue;
    size_t j = i + 2;
    while (j < line.size() && (line[j] == ' ' || line[j] == '\t')) ++j;
    if (j < line.size() && line[j] == ':' &&
        !(i == keyword && j == i + 2 && line[i] == 'i' && line[i + 1] == 'f')) {
      return n;
    }
  }
  return 0;
}

// The text of the rules at which painting faults for pixel (x, y): the first
// faulty one the painter tries, in the painter's order.
struct FaultyText {
  int rule = -1;
  char branch = 0;  // 'c' condition, 't' then, 'e' else
  int text = 0;
  const char* fault = nullptr;
};

FaultyText faulty_text_at(const RuleTable& table, ExpressionVariables v) {
  const std::unique_ptr<Program> program(new Program);
  auto faults = [&](const char* text) { return !compile_expression(text, *program); };
  for (int k = 0; k <= table.last_rule; ++k) {
    const Rule& rule = table.rules[k];
    if (faults(rule.condition)) return {k, 'c', 0, program->fault};
    const bool holds = run_program(*program, v).value != 0;
    if (!holds && rule.has_else == 0) continue;
    for (int i = 0; i < 3; ++i) {
      if (faults(holds ? rule.then_expr[i] : rule.else_expr[i])) {
        return {k, holds ? 't' : 'e', i, program->fault};
      }
    }
    return {};
  }
  return {};
}

const char* faulty_text(const RuleTable& table, const FaultyText& found) {
  const Rule& rule = table.rules[found.rule];
  return found.branch == 'c'   ? rule.condition
         : found.branch == 't' ? rule.then_expr[found.text]
                               : rule.else_expr[found.text];
}

class Checker {
 public:
  Checker(CheckReport& report, const std::string& path) : report_(report), path_(path) {}

  void run() {
    read_bytes();
    forecast();
    read();
    mark_stop();
  }

 private:
  // The file's bytes for showing its lines; none when it cannot be read (a
  // folder opens but does not read), which the forecast reports.
  void read_bytes() {
    std::FILE* in = std::fopen(path_.c_str(), "rb");
    if (in == nullptr) return;
    char block[65536];
    size_t got = 0;
    while ((got = std::fread(block, 1, sizeof block, in)) > 0) report_.bytes.append(block, got);
    std::fclose(in);
  }

  void forecast() {
    ForecastFiles files(path_);
    std::string printed;
    MemoryMessages messages(printed);
    run_ = std::unique_ptr<RunState>(new RunState);
    report_.rulepaint.status = run_job(files, messages, *run_);
    report_.rulepaint.stdout_bytes = printed;
    if (run_->output_opened) report_.rulepaint.output_bytes = files.output_bytes();
    output_bytes_ = files.output_bytes();
  }

  // The file read again the way rulepaint reads it, noting every fault and
  // reading on past each bad line.
  void read() {
    SourceLines source(report_.bytes);
    ForecastFiles files(path_);
    std::FILE* config = files.open_for_reading("config.txt");
    if (config == nullptr) {
      add(RunEnding::config_unopenable,
          at(Kind::config_unreadable, {}, "cannot read " + quote(path_) + ": " + files.reason()));
      return;
    }
    TextInput input(config);
    char template_name[kNameLineBytes];
    char output_name[kNameLineBytes];
    read_name(input, template_name);
    const Place template_place =
        name_place(input.start_line(), input.start_column(), template_name);
    std::FILE* template_stream = files.open_for_reading(template_name);
    if (template_stream == nullptr) {
      add(RunEnding::template_unopenable,
          at(Kind::template_unopenable, template_place,
             "the template " + quote(template_name) + " cannot be opened: " + files.reason() +
                 long_name_hint(template_name)));
    }
    read_name(input, output_name);
    const Place output_place = name_place(input.start_line(), input.start_column(), output_name);
    const int names_end = input.start_line();
    const RunEnding same = output_is_input(files, output_name, config, template_stream);
    if (same != RunEnding::complete) {
      add(same, at(Kind::output_is_input, output_place,
                   "the output " + quote(output_name) + " is " +
                       (same == RunEnding::output_is_config ? "config.txt" : "the template") +
                       " itself, so rulepaint will not open it; name a new file"));
    } else if (files.open_output(output_name) == nullptr) {
      add(RunEnding::output_unopenable,
          at(Kind::output_unopenable, output_place,
             "the output " + quote(output_name) + " cannot be created: " + files.reason() +
                 (*output_name == '\0' && output_place.line == template_place.line
                      ? "; the template's name took all 99 characters of its read, so the line "
                        "feed after it was read as the output's name; shorten the template's "
                        "name to 98 characters"
                      : long_name_hint(output_name))));
    }

    RuleTable table;
    std::vector<Diagnostic> bad_lines;
    Reader reader(input, source, bad_lines);
    int bad_line = 0;
    if (!input.at_end()) read_rule_file(input, table, &bad_line, &reader);
    for (const Diagnostic& d : bad_lines) add(RunEnding::bad_line, d, d.rulepaint_line);
    report_.rules = reader.rules;
    std::fclose(config);

    if (reader.if_lines == 0) {
      const int ignored = ignored_if_line(source, names_end);
      Place where;
      std::string why =
          "no if line is read, so there is no rule: rulepaint prints 'no expression "
          "processed'";
      // A line meant as an if line says best why none was read.
      for (int n = names_end + 1; n <= source.count(); ++n) {
        const std::optional<KeywordSlip> slip = keyword_slip(source.line(n));
        if (!slip || slip->keyword != "if") continue;
        where = {n, 1, static_cast<int>(source.line(n).size()), 0};
        why = "no if line is read: " + quote(source.line(n)) + " is ignored: " + slip->mistake +
              "; write " + quote(slip->fixed);
        break;
      }
      if (where.line == 0 && ignored != 0) {
        where = {ignored, 1, static_cast<int>(source.line(ignored).size()), 0};
        why = "no if line is read: " + quote(source.line(ignored)) +
              " is ignored, since a keyword is lower case and has no blank before it or before "
              "its colon";
      }
      add(RunEnding::no_rule, at(Kind::no_rule, where, why));
    }
    uint8_t header[kHeaderBytes];
    size_t got = 0;
    if (template_stream != nullptr) {
      got = std::fread(header, 1, kHeaderBytes, template_stream);
      std::fclose(template_stream);
      if (got < kHeaderBytes) {
        add(RunEnding::template_short,
            at(Kind::template_short, template_place,
               "the template " + quote(template_name) + " holds " + plural(got, "byte", "bytes") +
                   ", fewer than the 54 of a bitmap header"));
      }
    }
    if (run_->ending == RunEnding::evaluation_fault) {
      fault(reader, run_->rule_table, run_->size, output_bytes_, false);
    } else if (run_->ending != RunEnding::complete && got == kHeaderBytes && bad_lines.empty() &&
               table.last_rule >= 0 && table_can_fault(table)) {
      // The run stops at the names, but the rules as read are rulepaint's own:
      // the fault that waits behind that stop is found now, not after a fix.
      const ImageSize size = header_size(header);
      CountingSink sink;
      const std::unique_ptr<OutputBuffer> buffer(new OutputBuffer);
      if (generate_pixels(table, size, *buffer, sink).fault != nullptr) {
        fault(reader, table, size, kHeaderBytes + sink.count + buffer->fill, true);
      }
    }
  }

  // The evaluation fault after which `output_bytes` stand written; `later`
  // when the run stops before it.
  void fault(const Reader& reader, const RuleTable& table, ImageSize size, uint64_t output_bytes,
             bool later) {
    const uint64_t q = (output_bytes - kHeaderBytes) / 3;
    const int32_t x = static_cast<int32_t>(q % static_cast<uint64_t>(size.width));
    const int32_t y = static_cast<int32_t>(q / static_cast<uint64_t>(size.width));
    const FaultyText found = faulty_text_at(table, {x, y, size.width, size.height});
    if (found.rule < 0 || found.rule >= static_cast<int>(reader.places.size())) return;
    const Reader::TextPlaces& texts = reader.places[static_cast<size_t>(found.rule)];
    const Place where = found.branch == 'c'   ? texts.condition
                        : found.branch == 't' ? texts.then_texts[found.text]
                                              : texts.else_texts[found.text];
    SourceLines source(report_.bytes);
    std::string text = quote(source.span(where.line, where.column, where.end_column));
    // A text that ends where rulepaint cuts a long line is not what the line shows.
    const int piece = kRuleLineBytes - 1;
    if (where.line >= 1 && where.line <= source.count() && where.end_column % piece == 0 &&
        static_cast<int>(source.line(where.line).size()) > where.end_column) {
      text += " (rulepaint cuts the line after column " + std::to_string(where.end_column) +
              ", so the text ends there)";
    }
    const bool bracket = std::strcmp(found.fault, kBracketMessage) == 0;
    const std::string what =
        bracket ? text + " has " + bracket_fault(faulty_text(table, found))
                : text +
                      " holds two comparisons at one bracket level with no & or | between "
                      "them (write 1<x&x<5, not 1<x<5)";
    add(RunEnding::evaluation_fault,
        at(bracket ? Kind::bracket_fault : Kind::comparison_fault, where,
           what + (later ? "; once the error above is mended, pixel (" : "; pixel (") +
               std::to_string(x) + ", " + std::to_string(y) +
               ") is the first to need it, so rulepaint stops after " +
               plural(q, "pixel", "pixels") + " (" + std::to_string(output_bytes) + " bytes)"));
  }

  void add(RunEnding ending, Diagnostic d, int line = 0) {
    report_.diagnostics.push_back(std::move(d));
    stops_.push_back({ending, line});
  }

  // A note after the error at which rulepaint itself stops.
  void mark_stop() {
    RunEnding ending = run_->ending;
    if (ending == RunEnding::ended_in_names) ending = RunEnding::no_rule;
    for (size_t i = 0; i < report_.diagnostics.size(); ++i) {
      const Stop& stop = stops_[i];
      if (stop.ending != ending || (ending == RunEnding::bad_line && stop.line != run_->bad_line)) {
        continue;
      }
      Diagnostic note = report_.diagnostics[i];
      note.kind = Kind::stops_here;
      note.message = "rulepaint stops here and prints \"" +
                     escaped(last_line(report_.rulepaint.stdout_bytes)) + "\"";
      report_.diagnostics.insert(report_.diagnostics.begin() + static_cast<long>(i) + 1, note);
      return;
    }
  }

  struct Stop {
    RunEnding ending;
    int line;  // the reader's line of a bad line
  };

  CheckReport& report_;
  std::string path_;
  std::unique_ptr<RunState> run_;
  uint64_t output_bytes_ = 0;
  std::vector<Stop> stops_;  // beside each diagnostic: the ending it stands for
};

}  // namespace

int CheckReport::count(Severity severity) const {
  int n = 0;
  for (const Diagnostic& d : diagnostics) n += d.severity() == severity ? 1 : 0;
  return n;
}

CheckReport check_file(const char* file) {
  CheckReport report;
  report.file = file != nullptr ? file : "config.txt";
  Checker(report, report.file).run();
  add_warnings(report);
  return report;
}

}  // namespace rulepaint::check
