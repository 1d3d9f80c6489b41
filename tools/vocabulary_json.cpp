// Writes editors/language/vocabulary.json, the language as the editors and the
// page read it, from the operator table and the rule file's words, so that the
// C++ table is the one statement of the language. With a path it writes there;
// otherwise to standard output.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "expr/operators.h"
#include "rules/vocabulary.h"

namespace {

using namespace rulepaint;
namespace v = rulepaint::vocabulary;

// Builds a JSON string: a quote or a backslash gets a backslash in front and a tab becomes its
// two-character escape. Other bytes pass unchanged, so a word given here must hold no other
// control character, which JSON forbids raw.
std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (const char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\t') {
      out += "\\t";
      // Skips the append below, or the raw tab would follow its own escape.
      continue;
    }
    out += c;
  }
  return out + '"';
}

std::string list(const std::vector<std::string>& items) {
  std::string out = "[";
  // The separator goes before each item but the first, so no comma trails and an empty list gives
  // `[]`.
  for (size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + quoted(items[i]);
  return out + "]";
}

// Takes the half-open range from `from` to `to`, cut at the end of `s`, as one-character strings.
// Called with one shared bound, it splits a set in two with no overlap.
std::vector<std::string> characters(const char* s, size_t from = 0, size_t to = std::string::npos) {
  std::vector<std::string> out;
  const std::string all(s);
  for (size_t i = from; i < all.size() && i < to; ++i) out.emplace_back(1, all[i]);
  return out;
}

const char* class_name(OperatorClass kind) {
  switch (kind) {
    case kArithmetic: return "arithmetic";
    case kComparison: return "comparison";
    case kLogical: return "logical";
  }
  // Reached only by a kind outside the three cases; its class would then stand empty in the JSON.
  return "";
}

// A code that stands in for a two-character spelling (`@` for `<=`) is listed
// after it; otherwise the character is the spelling one writes first.
std::vector<std::string> spellings(const OperatorRow& row) {
  const std::string character(1, row.character);
  const std::string fold(row.fold);
  if (fold.empty()) return {character};
  // For `<=` with the code `@`, '<' differs from '@', so the result is `<=`, then `@`.
  if (fold[0] != row.character) return {fold, character};
  return {character, fold};
}

std::string vocabulary_json() {
  std::ostringstream o;
  std::vector<int> codes;
  // Codes count from 1 and index kOperatorRows directly, so row 0 is passed over and the last code
  // is included. kOperatorAlphabet starts at code 1 instead, hence the `- 1` wherever it is read
  // below.
  for (int code = 1; code <= kOperatorCount; ++code) {
    if (kOperatorRows[code].binary) codes.push_back(code);
  }
  // Loosest first, as one reads a precedence table.
  std::stable_sort(codes.begin(), codes.end(),
                   [](int a, int b) { return kOperatorRows[a].level < kOperatorRows[b].level; });
  // The branches are written as this list without its first entry, so the order of kKeywords
  // matters and it must not be empty.
  const std::vector<std::string> keywords(std::begin(v::kKeywords), std::end(v::kKeywords));
  o << "{\n"
    << "  \"comment\": \"The words of rulepaint's rule files, stated once in src/expr/operators.h and "
       "src/rules/vocabulary.h; tools/vocabulary_json.cpp writes this file (cmake --build --preset dev "
       "--target vocabulary) and a test checks it is current. editors/language/generate.js writes the "
       "editors' grammars and detection from it; the page's highlighter reads it.\",\n"
    << "  \"nameLines\": " << v::kNameLines << ",\n"
    << "  \"nameLineCharacters\": " << v::kNameLineCharacters << ",\n"
    << "  \"pieceCharacters\": " << v::kPieceCharacters << ",\n"
    << "  \"lineCharacters\": " << v::kLineCharacters << ",\n"
    << "  \"keywords\": " << list(keywords) << ",\n"
    << "  \"condition\": " << quoted(v::kCondition) << ",\n"
    << "  \"branches\": " << list({keywords.begin() + 1, keywords.end()}) << ",\n"
    << "  \"leadingColon\": " << quoted(std::string(1, v::kLeadingColon)) << ",\n"
    << "  \"keywordColon\": " << quoted(std::string(1, v::kKeywordColon)) << ",\n"
    << "  \"fields\": " << list({std::begin(v::kFields), std::end(v::kFields)}) << ",\n"
    << "  \"fieldSeparator\": " << quoted(std::string(1, v::kFieldSeparator)) << ",\n"
    << "  \"variables\": {\n"
    << "    \"position\": " << list(characters(kVariableSet, 0, kPositionVariables)) << ",\n"
    << "    \"size\": " << list(characters(kVariableSet, kPositionVariables)) << "\n"
    << "  },\n"
    << "  \"digits\": " << quoted(v::kDigits) << ",\n"
    << "  \"blanks\": " << list(characters(v::kBlanks)) << ",\n"
    << "  \"parens\": "
    << list({std::string(1, kOperatorAlphabet[kOpenBracket - 1]), std::string(1, kOperatorAlphabet[kCloseBracket - 1])})
    << ",\n"
    << "  \"end\": " << quoted(std::string(1, kOperatorAlphabet[kEndMarker - 1])) << ",\n"
    << "  \"operators\": [\n";
  // Operators of equal level are still in code order here, because the sort was stable; the same
  // table thus gives the same text each time.
  for (size_t i = 0; i < codes.size(); ++i) {
    const OperatorRow& row = kOperatorRows[codes[i]];
    // Any chaining other than kNoChain is written as true. The comma is left off the last row,
    // since JSON allows none there.
    o << "    { \"class\": " << quoted(class_name(row.kind)) << ", \"meaning\": " << quoted(row.meaning)
      << ", \"spellings\": " << list(spellings(row)) << ", \"level\": " << row.level
      << ", \"chains\": " << (row.chaining == kNoChain ? "false" : "true") << " }"
      << (i + 1 < codes.size() ? "," : "") << "\n";
  }
  // The file name and suffix inside this comment text bypass quoted(), so they must need no
  // escaping.
  o << "  ],\n"
    << "  \"detection\": {\n"
    << "    \"comment\": \"A file named " << v::kRuleFileName << " is a rule file when a line from line "
    << v::kNameLines + 1
    << " on (within the first lines) starts with the condition keyword and its colon, after any leading "
       "colons, or when its first two lines end in "
    << v::kImageSuffix << ".\",\n"
    << "    \"fileName\": " << quoted(v::kRuleFileName) << ",\n"
    << "    \"linesLooked\": " << v::kDetectionLines << ",\n"
    << "    \"imageSuffix\": " << quoted(v::kImageSuffix) << "\n"
    << "  }\n"
    << "}\n";
  return o.str();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string text = vocabulary_json();
  if (argc < 2) {
    std::cout << text;
    // The stream stays failed after any lost write, so this one test covers the whole text.
    return std::cout.flush() ? 0 : 1;
  }
  std::ofstream out(argv[1], std::ios::binary);
  out << text;
  // Closing flushes what is still buffered, so the test must come after it. It also catches a
  // failed open, whose error state lasts through the write and the close.
  out.close();
  if (!out) {
    std::fprintf(stderr, "vocabulary_json: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
