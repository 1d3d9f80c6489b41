// The rule reader and the normaliser on arbitrary bytes, as the lines that
// follow the two name lines of config.txt. Both are checked against a model
// written here in plain strings, straight from the rules of the format.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "expr/operators.h"
#include "fuzz_check.h"
#include "rulepaint.h"
#include "rules/normalize.h"
#include "rules/rule_reader.h"
#include "rules/vocabulary.h"
#include "text_input.h"

namespace rulepaint::fuzzing {
namespace {

// The words come from the operator table and the vocabulary; the reading is
// this model's own.
bool allowed(char c) {
  return c != '\0' && (std::strchr(vocabulary::kDigits, c) != nullptr || std::strchr(kVariableSet, c) != nullptr ||
                        std::strchr(kOperatorAlphabet, c) != nullptr);
}

// The table's two-character spelling that starts at `c` `next`, as the code's character, or 0.
char fold_of(char c, char next) {
  for (const OperatorRow& row : kOperatorRows) {
    if (row.fold[0] != '\0' && row.fold[0] == c && row.fold[1] == next) return row.character;
  }
  return '\0';
}

// Blanks dropped, the table's pairs folded from the left, anything else refused.
std::optional<std::string> model_normalize(const std::string& raw) {
  std::string out;
  for (size_t i = 0; i < raw.size();) {
    const char c = raw[i];
    if (c == ' ' || c == '\t' || c == '\n') {
      ++i;
      continue;
    }
    if (c == '\0' || !allowed(c)) return std::nullopt;
    const char next = i + 1 < raw.size() ? raw[i + 1] : '\0';
    if (const char folded = fold_of(c, next); folded != '\0') {
      out += folded;
      i += 2;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

struct ModelRule {
  std::string condition;
  std::string then_expr[3];
  std::string else_expr[3];
  bool has_else = false;
};

struct ModelTable {
  std::vector<ModelRule> rules;
  int bad_line = 0;  // 0: read to the end or to the tenth rule
};

// Text mode: nothing from a Ctrl-Z on, CR LF as LF, any other CR kept.
std::string text_mode(const uint8_t* data, size_t size) {
  const void* stop = std::memchr(data, 0x1A, size);
  const size_t end =
      stop != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(stop) - data) : size;
  std::string chars;
  for (size_t i = 0; i < end; ++i) {
    if (data[i] == '\r' && i + 1 < end && data[i + 1] == '\n') continue;  // the LF follows
    chars += static_cast<char>(data[i]);
  }
  return chars;
}

// Fields of a then or else line: split at runs of commas and LFs.
std::vector<std::string> fields_of(const std::string& remainder) {
  std::vector<std::string> fields;
  std::string field;
  bool in_field = false;
  for (char c : remainder) {
    if (c == vocabulary::kFieldSeparator || c == '\n') {
      if (in_field) fields.push_back(field);
      field.clear();
      in_field = false;
    } else {
      field += c;
      in_field = true;
    }
  }
  if (in_field) fields.push_back(field);
  return fields;
}

ModelTable model_read(const uint8_t* data, size_t size) {
  ModelTable table;
  const std::string chars = text_mode(data, size);
  size_t position = 0;
  int line_number = 2;
  while (table.rules.size() < kMaxRules && position < chars.size()) {
    // A line: through its LF, but at most a piece's characters.
    size_t length = 0;
    while (length < vocabulary::kPieceCharacters && position + length < chars.size()) {
      if (chars[position + length++] == '\n') break;
    }
    std::string line = chars.substr(position, length);
    position += length;
    ++line_number;
    line = line.substr(0, line.find('\0'));  // a NUL ends the text of its line

    const size_t start = line.find_first_not_of(vocabulary::kLeadingColon);
    if (start == std::string::npos) continue;  // nothing but colons: no keyword
    const size_t colon = line.find(vocabulary::kKeywordColon, start);
    const std::string keyword =
        line.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    const std::string remainder = colon == std::string::npos ? "" : line.substr(colon + 1);

    bool good = true;
    if (keyword == vocabulary::kKeywords[0]) {
      std::string condition = remainder;
      if (!condition.empty() && condition.back() == '\n') condition.pop_back();
      const std::optional<std::string> normal = model_normalize(condition);
      good = !condition.empty() && normal.has_value();
      if (good) table.rules.push_back(ModelRule{*normal, {}, {}, false});
    } else if (keyword == vocabulary::kKeywords[1] || keyword == vocabulary::kKeywords[2]) {
      const std::vector<std::string> fields = fields_of(remainder);
      std::string normal[3];
      for (size_t i = 0; good && i < fields.size(); ++i) {
        const std::optional<std::string> n = model_normalize(fields[i]);
        good = n.has_value();
        if (good && i < 3) normal[i] = *n;
      }
      good = good && fields.size() == 3;
      if (good && !table.rules.empty()) {
        ModelRule& rule = table.rules.back();
        for (int i = 0; i < 3; ++i)
          (keyword == "then" ? rule.then_expr : rule.else_expr)[i] = normal[i];
        if (keyword == "else") rule.has_else = true;
      }
    }
    if (!good) {
      table.bad_line = line_number;
      return table;
    }
  }
  return table;
}

void check_normalizer(const uint8_t* data, size_t size) {
  // The text as a caller hands it over: up to its first NUL.
  const void* nul = std::memchr(data, 0, size);
  const size_t length =
      nul != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - data) : size;
  const std::string raw(reinterpret_cast<const char*>(data), length);
  std::vector<char> buffer(raw.begin(), raw.end());
  buffer.push_back('\0');
  const int32_t accepted = normalize_expression(buffer.data());
  const std::optional<std::string> expected = model_normalize(raw);
  check(accepted == (expected.has_value() ? 1 : 0),
        "normalize_expression accepts " + quoted(raw) + ": " + std::to_string(accepted));
  if (expected.has_value()) {
    check(std::string(buffer.data()) == *expected, "normal form of " + quoted(raw) + ": " +
                                                       quoted(buffer.data()) + ", expected " +
                                                       quoted(*expected));
  }
}

RuleTable table;  // fixed storage, as in a run

void check_reader(const uint8_t* data, size_t size) {
  std::FILE* stream = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  check(stream != nullptr, "fmemopen");
  TextInput input(stream);
  int bad_line = 0;
  const bool read = read_rule_file(input, table, &bad_line);
  std::fclose(stream);

  const ModelTable expected = model_read(data, size);
  const std::string context =
      " for " + quoted(std::string(reinterpret_cast<const char*>(data), size));
  check(read == (expected.bad_line == 0), "read_rule_file gave " + std::to_string(read) + context);
  if (!read) {
    check(bad_line == expected.bad_line, "bad line " + std::to_string(bad_line) + ", expected " +
                                             std::to_string(expected.bad_line) + context);
    return;
  }
  check(table.last_rule + 1 == static_cast<int>(expected.rules.size()),
        "last_rule " + std::to_string(table.last_rule) + context);
  for (int k = 0; k <= table.last_rule; ++k) {
    const Rule& got = table.rules[k];
    const ModelRule& want = expected.rules[static_cast<size_t>(k)];
    const std::string at = " in rule " + std::to_string(k) + context;
    check(got.condition == want.condition, "condition " + quoted(got.condition) + at);
    check(got.has_else == (want.has_else ? 1 : 0), "has_else" + at);
    for (int i = 0; i < 3; ++i) {
      check(got.then_expr[i] == want.then_expr[i], "then text " + quoted(got.then_expr[i]) + at);
      check(got.else_expr[i] == want.else_expr[i], "else text " + quoted(got.else_expr[i]) + at);
    }
  }
}

}  // namespace
}  // namespace rulepaint::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  rulepaint::fuzzing::check_reader(data, size);
  rulepaint::fuzzing::check_normalizer(data, size);
  return 0;
}
