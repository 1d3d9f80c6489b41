// Reading the rule lines of config.txt into the RuleTable.
#pragma once

#include <cstdint>

#include "rulepaint.h"
#include "text_input.h"

namespace rulepaint {

// Why the reader rejects a rule line.
enum class LineFault : uint8_t {
  none,
  empty_text,     // nothing after the colon
  field_count,    // then or else: not three expressions
  bad_character,  // a byte no expression may hold
  after_hash,     // a bad byte after a '#' in the same text
  bare_keyword,   // a last line that is only the keyword, with no colon
};

// What the reader found on one if, then or else line. Offsets count bytes of
// the line as read (one piece of a long line), from 0; ends are exclusive.
struct RuleLineReport {
  char keyword = 0;     // 'i', 't' or 'e'
  int line_number = 0;  // as the reader counts lines
  int rule = -1;        // the rule it starts or belongs to; -1: none
  LineFault fault = LineFault::none;
  int fault_begin = 0;  // the bad byte, the '#', the keyword, or the texts
  int fault_end = 0;
  unsigned char character = 0;  // the bad byte
  int field_count = 0;          // then and else: the fields found
  int text_count = 0;           // texts stored: 1 for if, 3 for then and else
  int text_begin[3] = {};
  int text_end[3] = {};
};

// Told about every if, then and else line as it is examined.
class RuleReadObserver {
 public:
  virtual ~RuleReadObserver() = default;
  // True reads on past a bad line as if it were ignored (rulepaint stops).
  virtual bool examined(const RuleLineReport& report) = 0;
};

// The keyword that makes `piece` (one read of the file) a rule line: 'i', 't'
// or 'e', after any colons and directly followed by one; 0 for an ignored line.
char line_keyword(const char* piece);

// Empties `table`, then reads the lines after the two name lines (line counter
// starting at 2) until the end of the input or until the tenth rule is started.
// Returns false with the number of the first bad line in `bad_line`.
bool read_rule_file(TextInput& input, RuleTable& table, int* bad_line,
                    RuleReadObserver* observer = nullptr);

}  // namespace rulepaint
