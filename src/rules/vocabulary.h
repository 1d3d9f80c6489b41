// The words of a rule file besides its operators (those are the table in
// expr/operators.h): keywords, separators, the line limits, and how an editor
// tells a config.txt that holds rules. vocabulary.json, which the editors and
// the page read, is written from this header and that table.
#pragma once

#include "rulepaint.h"

namespace rulepaint::vocabulary {

inline constexpr int kNameLines = 2;  // lines 1 and 2 name the template and the output
inline constexpr const char* kKeywords[] = {"if", "then", "else"};  // the condition, then the branches
inline constexpr const char* kCondition = kKeywords[0];
inline constexpr char kLeadingColon = ':';  // skipped at a line's start
inline constexpr char kKeywordColon = ':';  // ends the keyword
inline constexpr char kFieldSeparator = ',';
inline constexpr const char* kFields[] = {"blue", "green", "red"};  // a branch's three fields in file order
inline constexpr char kDigits[] = "0123456789";
inline constexpr char kBlanks[] = " \t";  // besides the line feed, which ends a line
// A name line is read up to this many characters, a rule line in pieces of
// kPieceCharacters, of which kLineCharacters leave room for the line feed.
inline constexpr int kNameLineCharacters = kNameLineBytes - 1;
inline constexpr int kPieceCharacters = kRuleLineBytes - 1;
inline constexpr int kLineCharacters = kPieceCharacters - 1;

// Detection: config.txt is a name countless files share; an editor takes one
// for rules when a line from line 3 on (within kDetectionLines) starts with
// the condition keyword and its colon, or its first two lines end in the suffix.
inline constexpr char kRuleFileName[] = "config.txt";
inline constexpr int kDetectionLines = 1000;
inline constexpr char kImageSuffix[] = ".bmp";

}  // namespace rulepaint::vocabulary
