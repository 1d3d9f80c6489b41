/*
 * Turns the record of a run into one JSON object followed by a line feed. run_trace_json owns the
 * output string and passes a single Json writer through the write_ helpers; each appends one
 * member of the outer object, so the order of the calls is the order of the keys. The helpers
 * share that string and the writer's comma flag, so a helper has to close the brackets it opens
 * before it returns. The record is only read, and its painting facts are not written. look_json
 * takes the record from a look instead of a caller.
 */
#include "run_trace_json.h"

#include <cstdio>

#include "json_text.h"
#include "run_control.h"

namespace rulepaint {
namespace {

// The switch has no default, so a compiler that checks enum switches can point out a new ending
// without a name. The return after it serves only a value outside the enum.
const char* ending_name(RunEnding ending) {
  switch (ending) {
    case RunEnding::complete: return "complete";
    case RunEnding::config_unopenable: return "config-unopenable";
    case RunEnding::template_unopenable: return "template-unopenable";
    case RunEnding::output_is_config: return "output-is-config";
    case RunEnding::output_is_template: return "output-is-template";
    case RunEnding::output_unopenable: return "output-unopenable";
    case RunEnding::ended_in_names: return "ended-in-names";
    case RunEnding::bad_line: return "bad-line";
    case RunEnding::no_rule: return "no-rule";
    case RunEnding::template_short: return "template-short";
    case RunEnding::evaluation_fault: return "evaluation-fault";
    case RunEnding::write_failed: return "write-failed";
    case RunEnding::over_limit: return "over-limit";
  }
  return "complete";
}

const char* fault_name(LineFault fault) {
  switch (fault) {
    case LineFault::none: return "none";
    case LineFault::empty_text: return "empty-text";
    case LineFault::field_count: return "field-count";
    case LineFault::bad_character: return "bad-character";
    case LineFault::after_hash: return "after-hash";
    case LineFault::bare_keyword: return "bare-keyword";
  }
  return "none";
}

// A small writer of one object's members, commas handled.
class Json {
 public:
  // Keeps a reference to `out`, so the string must outlive the writer.
  explicit Json(std::string& out) : out_(out) {}
  Json& open(char bracket) {
    out_ += bracket;
    first_ = true;
    return *this;
  }
  // Whatever was nested is now a written member of the enclosing container, so the next key or
  // item there needs a comma, even after an empty list.
  Json& close(char bracket) {
    out_ += bracket;
    first_ = false;
    return *this;
  }
  // `name` is copied without escaping, so it must be a literal that needs none. One value or one
  // open() has to follow.
  Json& key(const char* name) {
    comma();
    out_ += '"';
    out_ += name;
    out_ += "\": ";
    first_ = true;
    return *this;
  }
  // Puts the comma before a list element; the value writers never add one themselves, so a list
  // element written without item() would run into its neighbour.
  Json& item() {
    comma();
    first_ = true;
    return *this;
  }
  Json& text(std::string_view bytes) {
    json_string(out_, bytes);
    first_ = false;
    return *this;
  }
  Json& number(long long n) {
    out_ += std::to_string(n);
    first_ = false;
    return *this;
  }
  Json& boolean(bool b) {
    out_ += b ? "true" : "false";
    first_ = false;
    return *this;
  }
  Json& null() {
    out_ += "null";
    first_ = false;
    return *this;
  }
  // Lines count from 1, so 0 stands for no line and becomes null.
  Json& line(int n) { return n > 0 ? number(n) : null(); }

 private:
  void comma() {
    if (!first_) out_ += ", ";
    first_ = false;
  }
  std::string& out_;
  // True while nothing precedes the next key or item in the current container. One flag is enough
  // for any depth: open() sets it for the inner level, and close() clears it for the outer one.
  bool first_ = true;
};

void write_names(Json& j, const RunTrace& t) {
  j.key("names").open('[');
  // names_read must not exceed 2, the size of the names array.
  for (int k = 0; k < t.names_read; ++k) {
    const NameRecord& n = t.names[k];
    j.item().open('{');
    j.key("line").number(n.line).key("column").number(n.column).key("read").boolean(n.read);
    j.key("bytes").text(n.bytes).key("name").text(n.name);
    j.close('}');
  }
  j.close(']');
}

void write_opens(Json& j, const RunTrace& t) {
  // Indexed by the value of FileRole, so the order must match that enum.
  static const char* const kRoles[] = {"config", "template", "output"};
  j.key("opens").open('[');
  for (const OpenRecord& o : t.opens) {
    j.item().open('{');
    j.key("role").text(kRoles[static_cast<int>(o.role)]).key("name").text(o.name);
    j.key("ok").boolean(o.ok).key("reason").text(o.reason);
    j.key("would_wait").boolean(o.would_wait).key("certain").boolean(o.certain);
    // An empty note or path leaves its key out, whereas an empty reason is still written as an
    // empty text.
    if (!o.note.empty()) j.key("note").text(o.note);
    if (!o.path.empty()) j.key("path").text(o.path);
    j.close('}');
  }
  j.close(']');
}

void write_pieces(Json& j, const RunTrace& t) {
  j.key("pieces").open('[');
  for (size_t k = 0; k < t.pieces.size(); ++k) {
    const Piece& p = t.pieces[k];
    // The last byte a piece took is on its own line: a line feed ends it.
    j.item().open('{');
    j.key("rulepaint_line").number(static_cast<long long>(k) + 1);
    j.key("line").number(p.line).key("column").number(p.column);
    // The end column is inclusive: a piece of 5 bytes from column 1 ends at column 5.
    j.key("end_column").number(p.column + static_cast<int>(p.end - p.begin) - 1);
    // The first two pieces are the name lines and count as read whatever pieces_read says; later
    // ones beyond it were seen only by the look.
    j.key("read").boolean(k < t.pieces_read || k < 2);
    j.close('}');
  }
  j.close(']');
}

void write_rule_lines(Json& j, const RunTrace& t) {
  j.key("rule_lines").open('[');
  for (const RuleLineRecord& l : t.rule_lines) {
    const RuleLineReport& r = l.report;
    j.item().open('{');
    j.key("rulepaint_line").number(r.line_number).key("line").number(l.line);
    j.key("column").number(l.column);
    j.key("keyword").text(r.keyword == 'i' ? "if" : r.keyword == 't' ? "then" : "else");
    j.key("rule").number(r.rule).key("fault").text(fault_name(r.fault));
    if (r.fault != LineFault::none) {
      j.key("fault_column").number(l.column + r.fault_begin);
      // fault_end is exclusive, hence the minus 1: with the line at column 1, a fault from 4 to 7
      // gives columns 5 to 7. An empty range, 4 to 4, gives column 5 for both ends.
      j.key("fault_end_column").number(l.column + (r.fault_end > r.fault_begin ? r.fault_end - 1
                                                                                : r.fault_begin));
    }
    j.key("texts").open('[');
    for (int i = 0; i < r.text_count && i < 3; ++i) {
      // A faulty then or else line lists no more places than it has fields: with field_count 2 the
      // loop stops at i = 2. If lines and sound lines go by text_count alone.
      if (r.keyword != 'i' && i >= r.field_count && r.fault != LineFault::none) break;
      j.item().open('{');
      const TextPlace place = text_place(l, i);
      j.key("column").number(place.column);
      j.key("end_column").number(place.end_column);
      j.close('}');
    }
    j.close(']');
    j.close('}');
  }
  j.close(']');
}

void write_rules(Json& j, const RunTrace& t) {
  j.key("rules").open('[');
  // The second bound keeps k below kMaxRules, since k also indexes the rule table.
  for (size_t k = 0; k < t.rules.size() && k < static_cast<size_t>(kMaxRules); ++k) {
    const RuleRecord& r = t.rules[k];
    const Rule& rule = t.rule_table.rules[k];
    // Maps the index -1, no such line, to 0, which line() then writes as null.
    auto file_line = [&](int index) {
      return index < 0 ? 0 : t.rule_lines[static_cast<size_t>(index)].line;
    };
    j.item().open('{');
    j.key("if").line(file_line(r.if_line)).key("then").line(file_line(r.then_line));
    j.key("else").line(file_line(r.else_line)).key("has_else").boolean(rule.has_else != 0);
    j.key("condition").text(rule.condition);
    j.key("then_texts").open('[');
    for (const auto& text : rule.then_expr) j.item().text(text);
    j.close(']');
    j.key("else_texts").open('[');
    for (const auto& text : rule.else_expr) j.item().text(text);
    j.close(']');
    j.close('}');
  }
  j.close(']');
}

void write_header(Json& j, const RunTrace& t) {
  // Entry k names bit k of header_faults, so the order must follow those bits: a mask of 9 (bits 0
  // and 3) lists signature and bit-count.
  static const char* const kFaults[] = {"signature",   "pixel-offset", "info-size",   "bit-count",
                                        "compression", "width-field",  "height-field"};
  j.key("header").open('{');
  j.key("read").boolean(t.header_read).key("got").number(static_cast<long long>(t.header_got));
  std::string hex;
  // Runs over the bytes there were, so a short template still shows them: 10 bytes give 20 hex
  // digits, and the parsed fields below are left out when header_read is false.
  for (uint64_t i = 0; i < t.header_got; ++i) {
    char two[3];
    std::snprintf(two, sizeof two, "%02x", t.header[i]);
    hex += two;
  }
  j.key("bytes").text(hex);
  if (t.header_read) {
    const BitmapHeader h = parse_bitmap_header(t.header);
    // The length is given because the two signature bytes carry no terminator.
    j.key("signature").text(std::string_view(reinterpret_cast<const char*>(h.signature), 2));
    j.key("file_size").number(h.file_size).key("pixel_offset").number(h.pixel_offset);
    j.key("info_size").number(h.info_size).key("width_field").number(h.width);
    j.key("height_field").number(h.height).key("planes").number(h.planes);
    j.key("bit_count").number(h.bit_count).key("compression").number(h.compression);
    j.key("image_size").number(h.image_size);
    const unsigned faults = header_faults(h);
    j.key("faults").open('[');
    for (int bit = 0; bit < 7; ++bit) {
      if (faults & (1u << bit)) j.item().text(kFaults[bit]);
    }
    j.close(']');
  }
  j.close('}');
}

void write_paint(Json& j, const RunTrace& t) {
  const PaintRecord& p = t.paint;
  j.key("paint").open('{');
  j.key("painted").boolean(p.painted).key("after_stop").boolean(p.after_stop);
  j.key("fault");
  if (p.fault == nullptr) {
    j.null();
  } else {
    std::string message = p.fault;
    // Drops the one line feed that ends the printed message; the keys for the fault's place follow
    // only when there is a fault.
    if (!message.empty() && message.back() == '\n') message.pop_back();
    j.text(message);
    j.key("pixel").number(static_cast<long long>(p.fault_pixel));
    j.key("x").number(p.fault_x).key("y").number(p.fault_y).key("rule").number(p.fault_rule);
    j.key("text").text(p.fault_role == TextRole::condition   ? "condition"
                       : p.fault_role == TextRole::then_text ? "then"
                                                             : "else");
    j.key("index").number(p.fault_text);
  }
  j.key("bytes").number(static_cast<long long>(p.bytes));
  j.close('}');
}

}  // namespace

std::string run_trace_json(const RunTrace& t) {
  std::string out;
  Json j(out);
  j.open('{');
  j.key("mode").text(t.mode == RunMode::look ? "look" : "tool");
  j.key("ending").text(ending_name(t.ending)).key("stdout").text(t.printed);
  j.key("status").number(t.status).key("certain").boolean(t.certain);
  j.key("output_opened").boolean(t.output_opened).key("output_bytes");
  // Null tells an output that was never opened from one that was emptied and holds 0 bytes.
  if (t.output_opened) {
    j.number(static_cast<long long>(t.output_bytes));
  } else {
    j.null();
  }
  write_names(j, t);
  write_opens(j, t);
  write_pieces(j, t);
  write_rule_lines(j, t);
  write_rules(j, t);
  write_header(j, t);
  j.key("size").open('{').key("width").number(t.size.width);
  j.key("height").number(t.size.height).close('}');
  write_paint(j, t);
  j.close('}');
  return out + "\n";
}

std::string look_json() {
  // The temporary record lives until the full expression ends, so the reference stays valid while
  // the text is built.
  return run_trace_json(*look_at_run("config.txt"));
}

}  // namespace rulepaint
