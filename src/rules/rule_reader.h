// Reading the rule lines of config.txt into the RuleTable.
#pragma once

#include "rulepaint.h"
#include "text_input.h"

namespace rulepaint {

// Empties `table`, then reads the lines after the two name lines (line counter
// starting at 2) until the end of the input or until the tenth rule is started.
// Returns false with the number of the first bad line in `bad_line`.
bool read_rule_file(TextInput& input, RuleTable& table, int* bad_line);

}  // namespace rulepaint
