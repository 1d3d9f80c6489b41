// The record of one run: everything run control saw, in the order it saw it.
// The tool takes its message and status from it; the checker, the page's
// engine and the language server read it instead of walking the run again.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "image/bitmap_header.h"
#include "image/compiled_rules.h"
#include "image/output_buffer.h"
#include "image/paint_facts.h"
#include "rules/rule_reader.h"
#include "rulepaint.h"
#include "text_input.h"

namespace rulepaint {

inline constexpr uint64_t kNoSizeLimit = UINT64_MAX;

// Every way a run ends, in the order in which a run can meet them.
enum class RunEnding : uint8_t {
  complete,             // the whole image was written (status 0)
  config_unopenable,    // "config.txt file open failed"
  template_unopenable,  // "file %s open failed" for line 1
  output_is_config,     // "file %s is also config.txt"
  output_is_template,   // "file %s is also the template"
  output_unopenable,    // "file %s open failed" for line 2
  ended_in_names,       // config.txt ended while line 2 was read: "no expression processed"
  bad_line,             // "error found in line %d"
  no_rule,              // no if line: "no expression processed"
  template_short,       // "file %s too short for a bitmap header"
  evaluation_fault,     // the fault's own message
  write_failed,         // "file %s write failed"
  over_limit,           // a caller's byte limit: the picture is not painted (never the tool's)
};

// How a run goes: the tool's run writes and stops at its first ending; a
// look opens nothing for writing, counts the bytes it would write, and reads
// on past every ending it can.
enum class RunMode : uint8_t { tool, look };

// Receives a look's pixel bytes as it paints: told the picture's size first,
// then the bytes in file order, without the header, one call at a time. Its
// answers change nothing of the run.
class PixelCopy : public ByteSink {
 public:
  virtual void begin(ImageSize size) = 0;
};

struct RunTrace;

// What the bands of a look's painting, each painted by a look of its own on
// the same inputs (RunOptions::band), found: the picture's size they painted
// and their first fault in file order.
struct BandsPainted {
  ImageSize size{};
  int32_t fault_x = -1;  // -1: no band met a fault
  int32_t fault_y = 0;   // in file order, y = 0 first
};

struct RunOptions {
  RunMode mode = RunMode::tool;
  // A picture of more bytes than this (header included) is not painted and
  // the run ends over_limit; 0 for no limit.
  uint64_t byte_limit = 0;
  // A look that paints gathers the painting's facts (RunTrace::facts); above
  // this many pixels, from a sample of rows of about that many (sample_rows).
  // This default is small enough for a page or an editor that checks on one
  // thread at every key; rulepaint-check counts exactly up to
  // kCheckFactsPixelBound.
  bool facts = false;
  uint64_t facts_pixel_bound = uint64_t{512} * 512;
  // A sample that shows a part of a rule serving no pixel cannot tell that it
  // serves none: up to this many pixels every row is then painted for the
  // facts (RunTrace::whole_facts).
  uint64_t whole_facts_bound = uint64_t{2048} * 2048;
  // A look that paints hands every pixel byte it paints also to this sink
  // (for a caller that shows the picture as it paints). With one a look
  // paints even where nothing can fault. nullptr: none.
  PixelCopy* pixel_copy = nullptr;
  // An earlier look at the run of the same folder: where this look's rules
  // route every pixel as that one's did (the same conditions and else lines,
  // faulty texts where it had them) and neither facts nor a copy of the
  // pixels are asked for, its painting's outcome is taken, not painted
  // again. A proof of a fix that edits only colour texts paints nothing.
  const RunTrace* painted_before = nullptr;
  // With painted_before, for a proof whose own diagnostic is no fault: where
  // that look met a fault at the one faulty text these rules also hold (and
  // they hold no other), nothing is painted and no fault recorded, since the
  // painting could only meet that fault again or none, neither of them new.
  bool known_fault_stands = false;
  // A look's config.txt bytes, given: read in place of what the file holds
  // (which is still opened, as the run opens it), for a look at the run of a
  // file as a fix would leave it. nullptr: the file's own.
  const std::string* config_bytes = nullptr;
  // With bands > 0 a look that paints to find the first fault paints band
  // `band` of `bands` only, rows [band h / bands, (band + 1) h / bands) in
  // file order: a caller with several engines (threads of its own) paints a
  // large picture in bands and hands what they found to one more look as
  // bands_painted. Such a look gathers no facts.
  int32_t band = 0;
  int32_t bands = 0;
  // The bands' outcome, taken in place of painting where it fits this look:
  // the same size, no facts gathered while painting, no copy of the pixels,
  // every byte within the output's size limit. A fault is evaluated again at
  // its pixel (its row, up to it), so that its message and place are this
  // look's own; where it is not met there the look paints whole.
  const BandsPainted* bands_painted = nullptr;
};

// rulepaint-check's facts are exact up to this many pixels, gathered on
// every core.
inline constexpr uint64_t kCheckFactsPixelBound = uint64_t{4096} * 4096;

enum class FileRole : uint8_t { config, template_file, output };

// One open of a file, or in a look the judgement of one.
struct OpenRecord {
  FileRole role = FileRole::config;
  std::string name;      // as the run names it
  bool ok = false;       // opened (or, for a look's output, would be)
  std::string reason;    // why not, in words; empty when ok or not known
  bool would_wait = false;  // opening or reading it would wait for another program
  bool certain = true;      // whether writing it can be forecast without writing
  std::string note{};       // when not certain, why, in words
  // The file-size limit the output's writes meet, as the run inherits it.
  uint64_t size_limit = kNoSizeLimit;
  // A look's template that is not there: a file there that the name seems
  // meant for (without quotes or a label, in another case, or the first of
  // two names on one line); empty for none.
  std::string near_name{};
  // Where the name led on the disk, as the engine's walker of a real folder
  // resolved it (links followed, ".." as Linux takes it); empty elsewhere.
  std::string path{};
};

// A name line: where its read began, the bytes as read and the name as cut.
struct NameRecord {
  int line = 0;
  int column = 0;
  bool read = false;  // the read yielded something
  std::string bytes;  // as read, its LF included
  std::string name;   // without the LF
};

// What a look knows of one text of a good rule line from its compiled
// program, before any painting.
struct TextKnowledge {
  bool known = false;           // compiled: a text the reader stored
  std::string text;             // as the reader stored it: normal form
  const char* fault = nullptr;  // the fault every evaluation meets; nullptr: sound
  bool reads_x = false;         // as compiled: a part folded away reads nothing
  bool reads_y = false;
  bool comparison = false;      // its last step compares or joins: 0 or 1
  bool uniform = false;         // the size is known and it reads neither x nor y
  int32_t value = 0;            // its value at every pixel, when uniform
};

// A rule line the reader examined, with the place of its piece in the file.
struct RuleLineRecord {
  RuleLineReport report;
  int line = 0;  // of the file, from 1
  int column = 0;
  TextKnowledge texts[3];  // of a good line, its report.text_count texts (a look only)
};

// Where one text of a rule line lies: its file line and first and last
// column (a caret where it is empty).
struct TextPlace {
  int line = 0;
  int column = 0;
  int end_column = 0;
};
TextPlace text_place(const RuleLineRecord& line, int text);

// The lines that made a rule: indices into RunTrace::rule_lines of its if line
// and of the then and else lines whose texts it keeps; -1 for none.
struct RuleRecord {
  int if_line = -1;
  int then_line = -1;
  int else_line = -1;
};

// How painting went.
struct PaintRecord {
  bool painted = false;  // the painter ran (a look skips it when nothing can fault)
  bool after_stop = false;  // a look painted past an ending met earlier
  const char* fault = nullptr;  // the message painting stopped with
  uint64_t fault_pixel = 0;     // its index in file order
  int32_t fault_x = 0;
  int32_t fault_y = 0;
  int fault_rule = -1;          // the rule whose text faulted
  TextRole fault_role = TextRole::condition;
  int fault_text = 0;           // 0 to 2 for a colour text
  bool write_failed = false;
  uint64_t bytes = 0;  // handed to the output (or counted), header included
};

// What a look's painting showed of the rules (RunOptions::facts).
struct FactsRecord {
  PaintFacts facts;      // over the pixels painted before the first fault
  // A sample paints rows_used rows (sample_rows), about one row in row_step;
  // 0 and 1 for every row.
  int32_t rows_used = 0;
  int32_t row_step = 1;
  bool before_fault = false;  // painting stopped at a fault: the facts end there
};

struct RunTrace {
  RunMode mode = RunMode::tool;
  // A look's config.txt, read once, whole; the tool keeps no copy.
  std::string config_bytes;
  uint64_t config_read = 0;  // bytes of config.txt a look read (see kLookPastStop)
  // Every read of config.txt, in order (a look's, on to the file's end): the
  // reader's line k is pieces[k - 1]; the first two are the name lines.
  std::vector<Piece> pieces;
  size_t pieces_read = 0;  // of them, those the run itself read
  std::vector<OpenRecord> opens;
  NameRecord names[2];
  int names_read = 0;
  // Whether the output named on line 2 is config.txt or the template.
  RunEnding output_clash = RunEnding::complete;
  // The reader: every rule line it examined (a look reads past bad ones) and
  // the table it made.
  bool rules_read = false;
  int first_bad_line = 0;  // the reader's line; 0 for none
  std::vector<RuleLineRecord> rule_lines;
  std::vector<RuleRecord> rules;
  RuleTable rule_table;
  // The template's header, as the run read it.
  bool header_read = false;
  uint8_t header[kHeaderBytes] = {};
  uint64_t header_got = 0;  // bytes of it there were, at most 54
  ImageSize size{};
  PaintRecord paint;
  std::optional<FactsRecord> facts;  // when asked for and painted
  // Every row's facts where `facts` is a sample that shows a part of a rule
  // serving no pixel, the picture has at most RunOptions::whole_facts_bound
  // pixels and no fault stops the painting.
  std::optional<FactsRecord> whole_facts;
  // The rule table compiled along the rows for the picture's size, shared
  // and read-only: set once the header and some rule are read.
  std::shared_ptr<const CompiledRules> compiled;
  // How the tool ends: its ending, what it prints and its status. A look
  // says what the tool would do; `certain` is false where only writing or
  // waiting could tell.
  RunEnding ending = RunEnding::complete;
  std::string printed;
  int status = 0;
  bool output_opened = false;  // created or emptied (a look: would be)
  uint64_t output_bytes = 0;   // what the output then holds
  bool certain = true;

  const OpenRecord* open_of(FileRole role) const;
  // The rule line that `rule`'s then or else texts come from; nullptr for none.
  const RuleLineRecord* line_of(int rule, TextRole role) const;
  // The place of text `text` (0 to 2; 0 for a condition) of `rule`'s `role`
  // line; line 0 when the rule has no such line.
  TextPlace place_of(int rule, TextRole role, int text) const;
};

}  // namespace rulepaint
