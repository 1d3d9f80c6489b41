// What the painting shows about the rules: the warnings drawn from the facts
// a look gathered (which rule and branch served how many pixels, the range
// of each text's values), and the rules' summary for --explain and the JSON.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "check/check.h"

namespace rulepaint::check {

// Adds to `report` (errors and other warnings in place) the warnings its
// trace's facts give: colour values that wrap, colours the same everywhere
// although they name x or y, colours that are comparisons, conditions no
// pixel meets, rules and branches that serve no pixel; and operators without
// their right operand, which need no painting.
void add_fact_warnings(CheckReport& report);

// One text's values for the summary: its place and what it gave.
struct TextSummary {
  int line = 0;
  int column = 0;
  int end_column = 0;
  int64_t pixels = 0;  // that evaluated it
  int32_t smallest = 0;
  int32_t largest = 0;
};

// One branch: the pixels it paints and its colour texts, blue, green, red.
struct BranchSummary {
  bool written = false;  // the rule has this line
  int line = 0;
  int64_t pixels = 0;
  double share = 0;  // of the picture's pixels, 0 to 1
  TextSummary colours[3];
};

struct RuleSummary {
  int if_line = 0;
  TextSummary condition;
  std::string region;  // the then part's pixels in words where that is simple; empty else
  BranchSummary then_part;
  BranchSummary else_part;
};

// What the rules do, from the facts; empty when the look painted nothing.
struct Summary {
  bool painted = false;
  int64_t pixels = 0;    // that the facts cover
  int32_t row_step = 1;  // a sample's rows: about 1 in row_step
  int32_t rows_used = 0;  // rows of a sample; 0: every row
  int32_t height = 0;     // the picture's
  bool before_fault = false;
  int64_t unserved = 0;
  std::vector<RuleSummary> rules;
};
Summary summarize(const CheckReport& report);

// The summary in words, for --explain.
std::string render_explain(const CheckReport& report, const Summary& summary);

// The summary's facts as the members of one rule's JSON object (after its
// line members), for the JSON's "rules".
std::string rule_facts_json(const Summary& summary, size_t rule);

}  // namespace rulepaint::check
