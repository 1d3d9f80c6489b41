/*
 * Turns the place of a fault in a rule line into advice in words and, where the text is simple
 * enough, into edits that mend it. The advise functions each take one line with one kind of fault,
 * try a list of recognisers in a fixed order and return the first hit, or nothing when no pattern
 * fits; so a narrow pattern has to stand before a wider one that would also match. Places are byte
 * columns counted from 1 with the end column included, and apply_fix turns them back into byte
 * offsets of the whole file. Nothing is kept between calls.
 */
#include "check/mistakes.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "expr/operators.h"
#include "rules/vocabulary.h"

namespace rulepaint::check {
namespace {

// The cast matters: the ctype functions are undefined for a negative char, and a byte from 0x80 up
// is negative where char is signed.
bool is_letter(char c) {
  return std::isalpha(static_cast<unsigned char>(c)) != 0;
}
// A carriage return is not counted as a blank here; callers that trim the end of a line test for
// it themselves.
bool is_blank(char c) {
  return c == ' ' || c == '\t';
}
bool is_hex(char c) {
  return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Builds a fix of one edit within one line. Both columns are included in what goes, so an
// end_column of column - 1 replaces nothing and inserts before column, and an empty text deletes.
// With column 1 and end_column 0 the text lands at the start of the line.
Fix replace(std::string title, int line, int column, int end_column, std::string text) {
  return {std::move(title), {{line, column, line, end_column, std::move(text)}}};
}

Advice advice(std::string message, int column, int end_column, std::vector<Fix> fixes = {}) {
  return {std::move(message), column, end_column, std::move(fixes)};
}

// Index of the first byte after the keyword's colon (colons before the
// keyword are part of a rule line too).
size_t text_start(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && line[i] == ':') ++i;
  while (i < line.size() && is_letter(line[i])) ++i;
  // As a 0-based index: 'if:x<3' gives 3 and ':if:x<3' gives 4. Without a colon after the letters
  // it is the index where the letters stop, so the result is at most the line's size and can be
  // passed to substr.
  return i < line.size() && line[i] == ':' ? i + 1 : i;
}

// The rule text of the line: from after the colon to the end, blanks at the
// end left out. Columns from 1.
struct TextSpan {
  int column = 0;
  int end_column = 0;  // column - 1 when empty
  std::string text;
};
// For 'if:x<3 ' begin is 3 and end is 6, which gives columns 4 to 6 and the text 'x<3'. The
// exclusive 0-based end is the same number as the inclusive 1-based one, so only begin needs the 1
// added. Blanks after the colon stay in the text, which keeps an index into it in step with
// column.
TextSpan text_span(std::string_view line) {
  const size_t begin = text_start(line);
  size_t end = line.size();
  while (end > begin && (is_blank(line[end - 1]) || line[end - 1] == '\r')) --end;
  return {static_cast<int>(begin) + 1, static_cast<int>(end),
          std::string(line.substr(begin, end - begin))};
}

// A colour as blue, green, red from six hex digits written red, green, blue.
std::string bgr_from_hex(std::string_view six) {
  // The caller must have checked that all six characters are hex digits, as stoi throws on a pair
  // that starts with none. FF8000 has the bytes 255, 128 and 0 and gives '0,128,255'.
  auto byte = [&](size_t at) { return std::stoi(std::string(six.substr(at, 2)), nullptr, 16); };
  return std::to_string(byte(4)) + "," + std::to_string(byte(2)) + "," + std::to_string(byte(0));
}

// The value is kept as rule text in the order blue, green, red, so that it can be pasted after the
// keyword unchanged: orange, with red 255, green 165 and blue 0, is '0,165,255'.
struct NamedColour {
  const char* name;
  const char* bgr;
};
// Names must be in lower case, because colour_advice lowers the user's text before it compares.
constexpr NamedColour kColours[] = {
    {"black", "0,0,0"},         {"white", "255,255,255"},  {"red", "0,0,255"},
    {"green", "0,128,0"},       {"lime", "0,255,0"},       {"blue", "255,0,0"},
    {"yellow", "0,255,255"},    {"cyan", "255,255,0"},     {"magenta", "255,0,255"},
    {"gray", "128,128,128"},    {"grey", "128,128,128"},   {"orange", "0,165,255"},
    {"purple", "128,0,128"},    {"pink", "203,192,255"},   {"brown", "42,42,165"},
};

// A colour written as other programs take it, in a then or else line's text:
// #RRGGBB, 0xRRGGBB, RRGGBB with a letter, or a colour name.
std::optional<Advice> colour_advice(const AdvisedLine& line) {
  // A condition takes no colour, so words and digits there are left to the other recognisers.
  if (line.keyword == 'i') return std::nullopt;
  const TextSpan t = text_span(line.text);
  std::string_view s = t.text;
  const std::string kind_word = line.keyword == 't' ? "then" : "else";
  auto fix_to = [&](const std::string& bgr) {
    return std::vector<Fix>{replace("write " + bgr, line.line, t.column, t.end_column, bgr)};
  };
  // The view is shortened past a prefix while s keeps the text as written, for the message and for
  // the length comparison below.
  std::string_view digits = s;
  if (!digits.empty() && digits[0] == '#') digits.remove_prefix(1);
  if (digits.size() == 8 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    digits.remove_prefix(2);
  }
  // Six plain digits such as 128000 can be an ordinary number, so without a prefix at least one
  // letter is required before the text is taken for a hex colour. '#128000' passes by its prefix,
  // '12800F' by its letter.
  const bool prefixed = digits.size() != s.size();
  const bool letter = std::any_of(digits.begin(), digits.end(), is_letter);
  if (digits.size() == 6 && std::all_of(digits.begin(), digits.end(), is_hex) &&
      (prefixed || letter)) {
    const std::string bgr = bgr_from_hex(digits);
    // A string first, then appended: GCC 12 warns (-Wrestrict, a false
    // positive) on a literal put before a temporary string.
    return advice(std::string("'").append(s) +
                      "' is a hex colour, which rulepaint does not read: the three values are "
                      "numbers from 0 to 255, blue, green, red; write " + kind_word + ":" + bgr,
                  t.column, t.end_column, fix_to(bgr));
  }
  // The whole text has to be the name; 'red' matches, while 'red,0,0' does not and goes on to the
  // later checks.
  const std::string name = lower(s);
  for (const NamedColour& c : kColours) {
    if (name != c.name) continue;
    return advice(std::string("'").append(s) +
                      "' is a colour name, which rulepaint does not know: the three values are "
                      "numbers from 0 to 255, blue, green, red; write " + kind_word + ":" + c.bgr,
                  t.column, t.end_column, fix_to(c.bgr));
  }
  return std::nullopt;
}

// A comment written after the rule text (// or #): moved to a line of its own
// before the rule line, as comments are.
std::optional<Advice> trailing_comment(const AdvisedLine& line, size_t mark, size_t mark_length) {
  // The blanks before the mark go together with the comment, so the rule line does not keep them
  // at its end.
  size_t cut = mark;
  while (cut > 0 && is_blank(line.text[cut - 1])) --cut;
  // With nothing between the keyword's colon and the mark, moving the comment away would leave a
  // rule line without text, so no advice is given.
  if (cut <= text_start(line.text)) return std::nullopt;
  std::string comment(line.text.substr(mark + mark_length));
  while (!comment.empty() && (is_blank(comment.back()) || comment.back() == '\r')) comment.pop_back();
  size_t first = 0;
  while (first < comment.size() && is_blank(comment[first])) ++first;
  comment = comment.substr(first);
  // The carriage return of a CRLF line is kept out of the range, so the second edit leaves the
  // line's ending as it was.
  size_t end = line.text.size();
  while (end > mark && line.text[end - 1] == '\r') --end;
  // Two edits on the same line, which rely on apply_fix working from right to left. For 'if:x<3 //
  // left' the mark is index 7 and cut is 6: columns 7 to 14 are deleted and '# left' with a line
  // break is inserted at column 1, so the comment stands above 'if:x<3'.
  Fix fix{"move the comment to a line of its own",
          {{line.line, 1, line.line, 0, std::string("# ").append(comment) + "\n"},
           {line.line, static_cast<int>(cut) + 1, line.line, static_cast<int>(end), ""}}};
  return advice(std::string("'").append(line.text.substr(mark, mark_length)) +
                    "' does not start a comment here: rulepaint reads '" +
                    std::string(line.text.substr(mark, end - mark)) +
                    "' as part of the rule text; comments are lines of their own (any line that "
                    "does not start with if:, then: or else:), such as '# " + comment + "'",
                static_cast<int>(mark) + 1, static_cast<int>(end), {fix});
}

// A then or else part written on the line of another part: one part per line.
std::optional<Advice> whole_rule(const AdvisedLine& line, size_t at) {
  // Collects one edit for each further keyword in the line, not just for the one that was asked
  // about, so that applying the advice splits the line completely in one go.
  std::vector<Edit> edits;
  std::string emptied;  // the keyword of an empty first part, which goes
  const std::string_view text = line.text;
  for (size_t i = text_start(text); i < text.size(); ++i) {
    const bool then = text.compare(i, 5, "then:") == 0;
    const bool els = text.compare(i, 5, "else:") == 0;
    const bool rule = text.compare(i, 3, "if:") == 0;
    if (!then && !els && !rule) continue;
    size_t cut = i;
    while (cut > 0 && is_blank(text[cut - 1])) --cut;
    // A keyword counts only after a blank or a colon; in 'x<3then:' the letters follow a digit
    // directly and are passed over.
    if (cut == i && cut > 0 && text[cut - 1] != ':') continue;
    // else:if:x: the first part holds nothing, so it goes rather than stand empty.
    if (edits.empty() && cut <= text_start(text)) {
      // For 'else:if:x' i is 5, so columns 1 to 5 go and 'if:x' is left. Testing edits.empty()
      // limits this to the first part; later keywords get a line break instead.
      edits.push_back({line.line, 1, line.line, static_cast<int>(i), ""});
      emptied = std::string(text.substr(0, text_start(text)));
      continue;
    }
    // The blanks before the keyword are replaced by the line break. Where there are none, as after
    // a colon, the end column is one less than the start and the break is purely inserted.
    edits.push_back({line.line, static_cast<int>(cut) + 1, line.line, static_cast<int>(i), "\n"});
  }
  // An edit ends just before its keyword, so its 1-based end column equals the keyword's 0-based
  // index. The comparison therefore asks whether the first keyword found starts after the place of
  // the fault; if it does, it does not explain that fault.
  if (edits.empty() || static_cast<size_t>(edits[0].end_column) > at) return std::nullopt;
  const int column = edits[0].end_column + 1;
  const size_t colon = text.find(':', static_cast<size_t>(column - 1));
  // In 'if:x<3 then:0,0,0' the edit ends at column 7, so column is 8, the colon is index 11 and
  // the length is 11 + 2 - 8 = 5, which cuts out 'then:' with its colon.
  const std::string part(text.substr(static_cast<size_t>(column - 1), colon + 2 - static_cast<size_t>(column)));
  return advice(std::string(line.keyword == 'i' ? "a whole rule on one line"
                                                : "two parts of a rule on one line") +
                    ": rulepaint reads one part per line, so '" + part + "' here is read as part of "
                    "the " + (line.keyword == 'i' ? "condition" : "colour") +
                    "; put each part on a line of its own",
                column, column + static_cast<int>(part.size()) - 1,
                {{emptied.empty() ? std::string("one part per line") : "remove the empty '" + emptied + "'",
                  std::move(edits)}});
}

// One UTF-8 sequence at `i`: its code point and length; none for a byte that
// starts none.
struct CodePoint {
  unsigned value = 0;
  size_t length = 0;
};
// Decodes strictly, as the callers use a failure to tell other encodings from UTF-8. The index
// must lie within the text; a sequence cut off by the end of the text gives none.
std::optional<CodePoint> utf8_at(std::string_view s, size_t i) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned lead = b(i);
  // C0 and C1 are left out because they could only start overlong forms. Bytes from F5 up fall
  // into the branch for length 3 here, and the next line turns them away by their value.
  size_t length = lead >= 0xF0 && lead < 0xF5 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (lead >= 0xF5 || length == 0 || i + length > s.size()) return std::nullopt;
  // The mask keeps the lead byte's payload: 5 bits for length 2, 4 for 3 and 3 for 4. The bytes E2
  // 89 A4 give 2, then 2 * 64 + 9 = 0x89, then 0x89 * 64 + 0x24 = 0x2264.
  unsigned value = lead & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return std::nullopt;
    value = value << 6 | (b(i + k) & 0x3F);
  }
  // Rejects values that a shorter sequence could have written, and those above the last Unicode
  // code point. For length 2 the lower limit of C2 on the lead byte has already done this.
  if ((length == 3 && value < 0x800) || (length == 4 && (value < 0x10000 || value > 0x10FFFF))) {
    return std::nullopt;
  }
  return CodePoint{value, length};
}

// The write field has three meanings: a text to put in place of the character, an empty text when
// the character should just go, and null when the character is recognised but no single operator
// replaces it.
struct Substitute {
  unsigned code_point;
  const char* write;
};
constexpr Substitute kSubstitutes[] = {
    {0x2264, "<="}, {0x2265, ">="}, {0x2260, nullptr}, {0x2212, "-"}, {0x2013, "-"},
    {0x2014, "-"},  {0x00D7, "*"},  {0x00F7, "/"},     {0x2215, "/"}, {0xFF0C, ","},
    {0x3001, ","},  {0xFF1C, "<"},  {0xFF1E, ">"},     {0xFF1D, "="}, {0xFF08, "("},
    {0xFF09, ")"},  {0xFF0B, "+"},  {0xFF0D, "-"},     {0x00A0, " "}, {0x3000, " "},
    {0x2009, " "},  {0x202F, " "},  {0x200B, ""},      {0xFEFF, ""},
};

// Describes the whole sequence at the place, with columns that span all its bytes, so an edit
// never leaves half a character behind. Bytes that do not decode give no advice.
std::optional<Advice> foreign_character(const AdvisedLine& line, size_t at) {
  const std::optional<CodePoint> cp = utf8_at(line.text, at);
  if (!cp) return std::nullopt;
  char name[16];
  std::snprintf(name, sizeof name, "U+%04X", cp->value);
  std::string bytes;
  for (size_t k = 0; k < cp->length; ++k) {
    // Room for a blank, two hex digits and the closing zero. The cast to unsigned char below keeps
    // the value to two digits; a negative char would print as more and be cut short.
    char hex[4];
    std::snprintf(hex, sizeof hex, "%s%02X", k == 0 ? "" : " ",
                  static_cast<unsigned char>(line.text[at + k]));
    bytes += hex;
  }
  const char* write = nullptr;
  // Kept apart from write because a null write alone cannot tell a recognised character without a
  // replacement from one that is in no table.
  bool known = false;
  // The full-width digits are ten consecutive code points, so the difference to the first is the
  // digit: 0xFF13 - 0xFF10 = 3 gives '3'.
  if (cp->value >= 0xFF10 && cp->value <= 0xFF19) {
    static const char* const kDigits[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
    write = kDigits[cp->value - 0xFF10];
    known = true;
  }
  for (const Substitute& s : kSubstitutes) {
    if (s.code_point == cp->value) {
      write = s.write;
      known = true;
    }
  }
  // Quoted in the message, these characters would look like nothing or like a plain blank, so they
  // are described in words instead.
  const bool invisible = cp->value == 0x00A0 || cp->value == 0x3000 || cp->value == 0x2009 ||
                         cp->value == 0x202F || cp->value == 0x200B || cp->value == 0xFEFF;
  std::string message = std::string(name) + " " +
                        (invisible ? std::string("(an invisible or no-break space)")
                                   : "'" + std::string(line.text.substr(at, cp->length)) + "'") +
                        " (bytes " + bytes + ") cannot stand in an expression";
  const int column = static_cast<int>(at) + 1;
  const int end_column = static_cast<int>(at + cp->length);
  std::vector<Fix> fixes;
  if (write != nullptr) {
    message += *write == '\0' ? "; remove it"
               : *write == ' ' ? "; write a plain blank"
                               : "; write '" + std::string(write) + "'";
    fixes.push_back(replace(*write == '\0' ? std::string("remove it")
                            : *write == ' ' ? std::string("write a plain blank")
                                            : "write '" + std::string(write) + "'",
                            line.line, column, end_column, write));
  } else if (known) {
    message += "; there is no 'not equal': write a<b|a>b";
  } else {
    message += ": an expression holds only ASCII digits, x, y, w, h, brackets and " + operator_list(true) +
               " " + kOperatorAlphabet[kEndMarker - 1];
  }
  return advice(message, column, end_column, std::move(fixes));
}

// The operand just before `at` or from `at` on: a variable or a number.
std::string operand_before(std::string_view s, size_t at) {
  // Takes the whole run of letters and digits that ends just before the place, and is empty when a
  // bracket, blank or operator stands there. The run may be something like 'x2', so callers check
  // it with is_operand before they build a replacement from it.
  size_t b = at;
  while (b > 0 && std::isalnum(static_cast<unsigned char>(s[b - 1])) != 0) --b;
  return std::string(s.substr(b, at - b));
}
std::string operand_after(std::string_view s, size_t at) {
  size_t e = at;
  while (e < s.size() && std::isalnum(static_cast<unsigned char>(s[e])) != 0) ++e;
  return std::string(s.substr(at, e - at));
}
// Accepts one variable or a run of digits and nothing mixed. This is what keeps the rewrites to
// operands that can be repeated as they stand, and an empty string, meaning no neighbour was
// found, is refused.
bool is_operand(const std::string& s) {
  if (s.empty()) return false;
  if (s.size() == 1 && variable_index(s[0]) != 0) return true;
  return std::all_of(s.begin(), s.end(), [](char c) { return std::strchr(vocabulary::kDigits, c) != nullptr; });
}

// Widens the place to the whole run of letters around it and tries the known mistakes on that
// word. The place must be on a letter. The closing message about unknown names fits nearly every
// word, so a new case has to go before it; a single letter that no case knows gives no advice.
std::optional<Advice> word_advice(const AdvisedLine& line, size_t at) {
  const std::string_view text = line.text;
  size_t b = at;
  while (b > 0 && is_letter(text[b - 1])) --b;
  size_t e = at;
  while (e < text.size() && is_letter(text[e])) ++e;
  const std::string word(text.substr(b, e - b));
  const std::string low = lower(word);
  const int column = static_cast<int>(b) + 1;
  const int end_column = static_cast<int>(e);
  const std::string q = "'" + word + "'";
  // Asked before the count of words below: in 'if:x<3 then:0,0,0 else:9,9,9' the words 'then' and
  // 'else' alone would reach two, and the line would be called prose instead of a rule to be
  // split.
  if (std::find(std::begin(vocabulary::kKeywords), std::end(vocabulary::kKeywords), low) !=
      std::end(vocabulary::kKeywords)) {
    if (const auto whole = whole_rule(line, b)) return whole;
  }
  // Prose that starts with if: is read as a rule.
  if (line.keyword == 'i') {
    int words = 0;
    for (size_t i = text_start(text); i < text.size();) {
      size_t j = i;
      while (j < text.size() && is_letter(text[j])) ++j;
      // Runs of one or two letters are not counted, so variables and words such as 'or' and 'in'
      // do not make a condition look like prose. 'if:the sky is blue' counts three: the, sky and
      // blue.
      words += j - i >= 3 ? 1 : 0;
      i = j == i ? i + 1 : j;
    }
    if (words >= 2) {
      return advice("this line starts with 'if:', so rulepaint reads it as a rule, and " + q +
                        " cannot stand in a condition; a comment is a line that does not start "
                        "with a keyword and its colon, such as one starting with '#'",
                    column, end_column, {replace("make it a comment", line.line, 1, 0, "# ")});
    }
  }
  // Only a lone capital is taken for a variable; in a longer word the letter belongs to a name and
  // is handled further down.
  if (word.size() == 1 && std::isupper(static_cast<unsigned char>(word[0])) != 0 &&
      variable_index(std::tolower(static_cast<unsigned char>(word[0]))) != 0) {
    const std::string fixed(1, static_cast<char>(std::tolower(static_cast<unsigned char>(word[0]))));
    return advice(q + " cannot stand in an expression: the variables are lower case x, y, w and h; "
                  "write '" + fixed + "'",
                  column, end_column,
                  {replace("write '" + fixed + "'", line.line, column, end_column, fixed)});
  }
  // 0x1F: the x is a variable and 1 a digit, so the first bad byte is the
  // first hex letter; the number starts at the 0 before the x.
  size_t number = at;
  while (number > 0 && std::isalnum(static_cast<unsigned char>(text[number - 1])) != 0) --number;
  if (text.compare(number, 2, "0x") == 0 || text.compare(number, 2, "0X") == 0) {
    size_t digits_end = number + 2;
    while (digits_end < text.size() && is_hex(text[digits_end])) ++digits_end;
    const std::string digits(text.substr(number + 2, digits_end - number - 2));
    // Eight hex digits are at most 4294967295, which fits an unsigned long on every platform, so
    // stoul cannot throw for range. The example 0x1F gives 31, and the edit covers the number from
    // its 0 on.
    if (!digits.empty() && digits.size() <= 8) {
      const std::string decimal = std::to_string(std::stoul(digits, nullptr, 16));
      const int from = static_cast<int>(number) + 1;
      return advice("'0x" + digits + "' is a hex number, which rulepaint does not read: write it in "
                    "decimal, " + decimal,
                    from, static_cast<int>(digits_end),
                    {replace("write " + decimal, line.line, from, static_cast<int>(digits_end), decimal)});
    }
  }
  if (low == "mod") {
    return advice(q + " is no operator: the remainder is '%', as in x%2", column, end_column,
                  {replace("write '%'", line.line, column, end_column, "%")});
  }
  if (low == "true" || low == "false") {
    const char* value = low == "true" ? "1" : "0";
    return advice("there is no " + q + ": a condition holds where it is not 0, so write " + value,
                  column, end_column,
                  {replace("write " + std::string(value), line.line, column, end_column, value)});
  }
  // x in 0..63: a range test is two comparisons.
  if (low == "in") {
    size_t l = b;
    while (l > 0 && is_blank(text[l - 1])) --l;
    // Looks left of the word for the tested value and right of it for the two ends. In 'if:x in
    // 0..63' l is 4, r is 8 and dots is 9, so the subject is 'x', the replacement covers columns 4
    // to 13, and it reads '0<=x&x<=63'.
    const std::string subject = operand_before(text, l);
    size_t r = e;
    while (r < text.size() && is_blank(text[r])) ++r;
    const std::string from_value = operand_after(text, r);
    const size_t dots = r + from_value.size();
    if (!subject.empty() && is_operand(subject) && is_operand(from_value) &&
        text.compare(dots, 2, "..") == 0) {
      const std::string to_value = operand_after(text, dots + 2);
      if (is_operand(to_value)) {
        const std::string fixed = from_value + "<=" + subject + "&" + subject + "<=" + to_value;
        const int first = static_cast<int>(l - subject.size()) + 1;
        const int last = static_cast<int>(dots + 2 + to_value.size());
        return advice("there is no 'in': a range is two comparisons joined by &; write " + fixed,
                      first, last, {replace("write " + fixed, line.line, first, last, fixed)});
      }
    }
    // Reached when one of the three operands is more than a variable or number, or the two dots
    // are missing; the advice then gives the general form without an edit.
    return advice("there is no 'in': a range is two comparisons joined by &, as in 0<=x&x<=63",
                  column, end_column);
  }
  // b=0, g=0, r=255: the values have no names, only their order.
  if (line.keyword != 'i' && word.size() == 1 && std::strchr("bgrBGR", word[0]) != nullptr &&
      e < text.size() && text[e] == '=') {
    const TextSpan t = text_span(text);
    // Filled by the letter's position in 'bgr', not by the order in the line, which sorts the
    // values as they are read: 'r=255,g=0,b=9' becomes '9,0,255'.
    std::string value[3];
    int named = 0;
    size_t i = 0;
    for (; i < t.text.size() && named < 3;) {
      while (i < t.text.size() && (is_blank(t.text[i]) || t.text[i] == ',')) ++i;
      static constexpr char kSlots[] = "bgr";
      const int letter = i < t.text.size() ? std::tolower(static_cast<unsigned char>(t.text[i])) : 0;
      // The test for 0 is needed because strchr finds the closing zero of kSlots when it is asked
      // for a zero byte, which would give a slot beyond the three values.
      const char* slot = letter != 0 ? std::strchr(kSlots, letter) : nullptr;
      if (slot == nullptr || i + 1 >= t.text.size() || t.text[i + 1] != '=') break;
      const size_t end = std::min(t.text.find(',', i), t.text.size());
      value[slot - kSlots] = t.text.substr(i + 2, end - i - 2);
      ++named;
      i = end;
    }
    std::vector<Fix> fixes;
    // An edit is offered only when three names were read, nothing follows the third and no slot is
    // empty. With 'r=1,r=2,g=3' the count is three as well, but blue is empty, so only the message
    // is given.
    if (named == 3 && i >= t.text.size() && !value[0].empty() && !value[1].empty() && !value[2].empty()) {
      const std::string fixed = value[0] + "," + value[1] + "," + value[2];
      fixes.push_back(replace("write " + fixed, line.line, t.column, t.end_column, fixed));
    }
    return advice("'" + word + "=' names no value: the three values have no names, only their "
                  "order, blue, green, red; write them so, separated by commas",
                  column, column + 1, std::move(fixes));
  }
  const char* op = low == "and" ? "&" : low == "or" ? "|" : nullptr;
  if (op != nullptr) {
    return advice(q + " is no operator in an expression: write '" + op + "'", column, end_column,
                  {replace("write '" + std::string(op) + "'", line.line, column, end_column, op)});
  }
  // No edit here: what has to be turned round is the test after the word, which is not parsed at
  // this point.
  if (low == "not") {
    return advice(q + " is no operator in an expression: write the opposite test instead, such as "
                  "x>=64 for not x<64",
                  column, end_column);
  }
  const char* var = low == "width" ? "w" : low == "height" ? "h" : nullptr;
  if (var != nullptr) {
    return advice("there is no name " + q + ": the " + low + " is '" + var + "'", column,
                  end_column,
                  {replace("write '" + std::string(var) + "'", line.line, column, end_column, var)});
  }
  if (e < text.size() && text[e] == '(') {
    if (low == "rgb") {
      // rgb(r,g,b): the values stand on the line themselves, blue first.
      const size_t close = text.find(')', e);
      std::vector<Fix> fixes;
      std::string fixed;
      if (close != std::string_view::npos) {
        std::vector<std::string> args;
        size_t from = e + 1;
        // When no comma is left, find returns npos, the greatest size_t, which is not below close,
        // so one comparison ends the loop both at the bracket and at the end of the line. The last
        // argument has no comma after it and is added below.
        for (size_t comma; (comma = text.find(',', from)) < close; from = comma + 1) {
          args.emplace_back(text.substr(from, comma - from));
        }
        args.emplace_back(text.substr(from, close - from));
        if (args.size() == 3) {
          // Written red first and needed blue first, so the arguments are reversed:
          // 'rgb(255,128,0)' becomes '0,128,255'.
          fixed = args[2] + "," + args[1] + "," + args[0];
          fixes.push_back(replace("write " + fixed, line.line, column, static_cast<int>(close) + 1, fixed));
        }
      }
      return advice("there is no function 'rgb': the three values stand after the keyword "
                    "themselves, in the order blue, green, red" +
                        (fixed.empty() ? std::string() : "; write " + fixed),
                    column, static_cast<int>(e) + 1, std::move(fixes));
    }
    // The formula uses the comparisons as factors: for a=3 and b=5 the smaller is (3<5)*3+(3>=5)*5
    // = 3+0. It names a and b only, as the arguments are not taken apart, and so comes without an
    // edit.
    if (low == "min" || low == "max") {
      const bool min = low == "min";
      return advice("there is no function " + q + ": a comparison is 1 or 0, so the " +
                        (min ? "smaller" : "larger") + " of a and b is " +
                        (min ? "(a<b)*a+(a>=b)*b" : "(a>b)*a+(a<=b)*b") +
                        (line.keyword == 'i' ? "" : "; or paint each case with a rule of its own"),
                    column, static_cast<int>(e) + 1);
    }
    return advice("there is no function " + q +
                      ": an expression has only x, y, w, h, numbers and the operators " +
                      operator_list(false) +
                      "; write x*x for a square and (x-a)*(x-a) where a distance's sign should not "
                      "count",
                  column, static_cast<int>(e) + 1);
  }
  // cx=w/2 on a line of its own sets nothing: rulepaint ignores that line.
  for (int n = line.line - 1; line.file != nullptr && n >= 1 && word.size() >= 1; --n) {
    // Walks upwards from the line before, so that the nearest setting wins when a name is set more
    // than once. Without a file the search is skipped.
    const std::string_view earlier = line.file->line(n);
    size_t i = 0;
    while (i < earlier.size() && is_blank(earlier[i])) ++i;
    if (earlier.compare(i, word.size(), word) != 0) continue;
    i += word.size();
    while (i < earlier.size() && is_blank(earlier[i])) ++i;
    // The next character after the name, blanks aside, must be a single '='. That excludes a
    // comparison with '==' as well as a longer name that merely starts with the word, such as
    // 'cxy=3' for 'cx'.
    if (i >= earlier.size() || earlier[i] != '=' || (i + 1 < earlier.size() && earlier[i + 1] == '=')) continue;
    std::string value(earlier.substr(i + 1));
    while (!value.empty() && (is_blank(value.back()) || value.back() == '\r' || value.back() == ';')) value.pop_back();
    // For a value of blanks only, find_first_not_of gives npos, and min turns that into the full
    // size, so the value ends up empty. The loop then stops and the general message below is used.
    value.erase(0, std::min(value.find_first_not_of(" \t"), value.size()));
    if (value.empty()) break;
    // The brackets keep the value together where it is put in: with 'c0=w/2+1' in mind, x-(w/2+1)
    // differs from x-w/2+1.
    const std::string bracketed = "(" + value + ")";
    return advice("there is no name " + q + ": line " + std::to_string(n) + " sets it, but rulepaint "
                  "ignores that line, as there are no names of one's own besides x, y, w and h; write "
                  "its expression, " + bracketed,
                  column, end_column,
                  {replace("write " + bracketed, line.line, column, end_column, bracketed)});
  }
  if (word.size() >= 2) {
    return advice("there is no name " + q + ": the only names are x, y, w and h, and a line such as " +
                      word + "=w/2 sets nothing (rulepaint ignores it); write the expression itself",
                  column, end_column);
  }
  return std::nullopt;
}

}  // namespace

// Maps a word that other languages use to the keyword that plays its part here, or to null when
// there is none. The comparison is exact, so capitals must be lowered beforehand. The result
// points to a literal and needs no freeing.
const char* keyword_for_word(std::string_view word) {
  if (word == "elif" || word == "elsif" || word == "elseif" || word == "when") return "if";
  if (word == "otherwise" || word == "default") return "else";
  if (word == "do" || word == "colour" || word == "color" || word == "fill") return "then";
  return nullptr;
}

// The column is that of the byte the expression reader could not take, counted from 1; one beyond
// the line gives no advice. What stands around the byte often explains it better than the byte
// itself, so patterns of the whole text are tried first and the single characters after them.
std::optional<Advice> advise_bad_character(const AdvisedLine& line, int column) {
  const std::string_view text = line.text;
  const size_t at = static_cast<size_t>(column - 1);
  if (at >= text.size()) return std::nullopt;
  const unsigned char c = static_cast<unsigned char>(text[at]);
  const size_t start = text_start(text);
  // A // comment: the first bad byte comes after the two slashes.
  const size_t slashes = text.find("//", start);
  // The slashes themselves read as division, so in 'if:x<3 // left' the byte complained about is
  // the 'l'. Hence the search for slashes before the place, not at it.
  if (slashes != std::string_view::npos && slashes < at) {
    if (auto a = trailing_comment(line, slashes, 2)) return a;
  }
  if (auto colour = colour_advice(line)) {
    if (static_cast<int>(at) + 1 >= colour->column) return colour;
  }
  // × and ÷ saved as Latin-1 (one byte each) rather than UTF-8.
  if ((c == 0xD7 || c == 0xF7) && !utf8_at(text, at)) {
    // D7 can also start a two-byte UTF-8 sequence, so the byte is taken for Latin-1 only where
    // nothing decodes. This has to precede foreign_character, which gives no advice for such a
    // byte.
    const char* meant = c == 0xD7 ? "*" : "/";
    return advice(std::string("byte ") + (c == 0xD7 ? "D7, the multiplication sign" : "F7, the division sign") +
                      " in Latin-1 (the file is not UTF-8 here), cannot stand in an expression; write '" +
                      meant + "'",
                  column, column, {replace("write '" + std::string(meant) + "'", line.line, column, column, meant)});
  }
  if (c >= 0x80) return foreign_character(line, at);
  if (is_letter(static_cast<char>(c))) return word_advice(line, at);
  // A ; at the end, as other languages end a statement.
  {
    size_t last = text.size();
    while (last > 0 && (is_blank(text[last - 1]) || text[last - 1] == '\r')) --last;
    // Must come before the case that turns semicolons into commas: 'then:1,2,3;' would otherwise
    // become '1,2,3,' with a comma at its end.
    if (c == ';' && at + 1 == last) {
      return advice("';' at the end: a line needs no mark at its end; remove it", column, column,
                    {replace("remove the ';'", line.line, column, column, "")});
    }
  }
  if (c == ':' && line.keyword != 'i') {
    const TextSpan t = text_span(text);
    std::string fixed = t.text;
    // Replaces every colon of the text in one edit, so '0:128:255' becomes '0,128,255' at once.
    // The span starts after the keyword's colon, which therefore stays.
    std::replace(fixed.begin(), fixed.end(), ':', ',');
    return advice("':' cannot stand in an expression: the three values are separated by commas",
                  column, column,
                  {replace("write commas", line.line, t.column, t.end_column, fixed)});
  }
  if (c == '?') {
    return advice("there is no '? :' choice in an expression: put the condition on an if line, the "
                  "value for where it holds on its then line and the other on its else line; or, as "
                  "a comparison is 1 or 0, write (c)*a+(1-(c))*b",
                  column, column);
  }
  if (c == ';' && line.keyword != 'i') {
    const TextSpan t = text_span(text);
    std::string fixed = t.text;
    std::replace(fixed.begin(), fixed.end(), ';', ',');
    return advice("';' cannot stand in an expression: the three values are separated by commas",
                  column, column,
                  {replace("write commas", line.line, t.column, t.end_column, fixed)});
  }
  if ((c == '[' || c == '{') && line.keyword != 'i') {
    const TextSpan t = text_span(text);
    const char close = c == '[' ? ']' : '}';
    // Only a pair around the entire text is removed, by two edits of one character each. For
    // 'then:[1,2,3]' they are at columns 6 and 12.
    if (t.text.size() >= 2 && t.text.front() == static_cast<char>(c) && t.text.back() == close) {
      return advice(std::string("a colour is three values without brackets: blue, green, red "
                                "separated by commas"),
                    column, column,
                    {{"remove the brackets",
                      {{line.line, t.column, line.line, t.column, ""},
                       {line.line, t.end_column, line.line, t.end_column, ""}}}});
    }
  }
  if (c == '!' && (at + 1 >= text.size() || text[at + 1] != '=')) {
    // !(a<b): the opposite comparison, where the bracket holds just one.
    std::vector<Fix> fixes;
    std::string example = "x>=64 for !(x<64)";
    if (at + 1 < text.size() && text[at + 1] == '(') {
      const size_t close = text.find(')', at + 2);
      if (close != std::string_view::npos) {
        const std::string inner(text.substr(at + 2, close - at - 2));
        // The two-character operators stand first because '<' is also found inside '<='. For
        // 'x<=3' the first row gives 'x>3'; were '<' tried first, the right side would be '=3' and
        // no rewrite would result.
        static const char* const kOpposite[][2] = {{"<=", ">"}, {">=", "<"}, {"<", ">="}, {">", "<="}};
        for (const auto& o : kOpposite) {
          const size_t k = inner.find(o[0]);
          if (k == std::string::npos) continue;
          const std::string left = inner.substr(0, k);
          const std::string right = inner.substr(k + std::strlen(o[0]));
          // Both sides must be single operands, which also rules out a bracket that holds more
          // than one comparison, since the rest would then contain an operator. Only the first
          // operator found is tried.
          if (is_operand(left) && is_operand(right)) {
            const std::string fixed = left + o[1] + right;
            example = fixed + " for !(" + inner + ")";
            fixes.push_back(replace("write " + fixed, line.line, column, static_cast<int>(close) + 1, fixed));
          }
          break;
        }
      }
    }
    return advice("there is no 'not' ('!'): write the opposite comparison instead, such as " + example,
                  column, column, std::move(fixes));
  }
  if (c == '!' && at + 1 < text.size() && text[at + 1] == '=') {
    const std::string left = operand_before(text, at);
    const std::string right = operand_after(text, at + 2);
    std::vector<Fix> fixes;
    if (is_operand(left) && is_operand(right)) {
      const std::string fixed = left + "<" + right + "|" + left + ">" + right;
      // The column is that of the '!', so the left operand starts its own length before it, and
      // the right one ends its length after the '='. In 'if:x!=5' this is columns 4 to 7.
      const int from = column - static_cast<int>(left.size());
      fixes.push_back(replace("write " + fixed, line.line, from,
                              column + 1 + static_cast<int>(right.size()), fixed));
    }
    return advice("there is no '!=' (not equal): write a<b|a>b", column, column + 1,
                  std::move(fixes));
  }
  if (c == '^') {
    const std::string left = operand_before(text, at);
    const std::string right = operand_after(text, at + 1);
    std::vector<Fix> fixes;
    // Only the square is rewritten, 'x^2' to 'x*x'; other exponents get the message alone.
    if (is_operand(left) && right == "2") {
      const int from = column - static_cast<int>(left.size());
      fixes.push_back(replace("write " + left + "*" + left, line.line, from, column + 1,
                              left + "*" + left));
    }
    return advice("there is no '^' (power): multiply, as in x*x for x squared", column, column,
                  std::move(fixes));
  }
  return std::nullopt;
}

// The column must be that of the '#' in the line, since it is used as an index unchecked. Colours
// are tried first because '#FF8000' is a value and not a comment; in 'then:1,2,3 # red' the whole
// text is no colour, and the comment is moved.
std::optional<Advice> advise_after_hash(const AdvisedLine& line, int column) {
  if (auto colour = colour_advice(line)) return colour;
  return trailing_comment(line, static_cast<size_t>(column - 1), 1);
}

std::optional<Advice> advise_field_count(const AdvisedLine& line, int fields) {
  const TextSpan t = text_span(line.text);
  // Only a single field is advised on. A hex colour or a colour name contains no comma, so it
  // arrives here as one field and is recognised before the text is split at its blanks.
  if (fields == 1) {
    if (auto colour = colour_advice(line)) return colour;
    // Three values with blanks between them: blanks join what they separate.
    std::vector<std::string> values;
    for (size_t i = 0; i < t.text.size();) {
      while (i < t.text.size() && is_blank(t.text[i])) ++i;
      size_t j = i;
      while (j < t.text.size() && !is_blank(t.text[j])) ++j;
      if (j > i) values.emplace_back(t.text.substr(i, j - i));
      i = j;
    }
    if (values.size() == 3) {
      const std::string fixed = values[0] + "," + values[1] + "," + values[2];
      return advice("the three values need commas between them (blanks join what they "
                    "separate, so this is one value); write " + fixed,
                    t.column, t.end_column,
                    {replace("write " + fixed, line.line, t.column, t.end_column, fixed)});
    }
  }
  return std::nullopt;
}

// Handles texts whose characters are all allowed but whose order is not what was meant. The
// columns bound the faulty text, both included, and are clamped to the line; an empty range gives
// no advice. With bracket set, the range only has to be non-empty, and the whole rule text is
// looked at.
std::optional<Advice> advise_text_fault(const AdvisedLine& line, int column, int end_column,
                                        bool bracket) {
  const std::string_view text = line.text;
  const size_t begin = static_cast<size_t>(std::max(column - 1, 0));
  const size_t end = std::min(static_cast<size_t>(std::max(end_column, 0)), text.size());
  if (begin >= end) return std::nullopt;
  if (bracket) {
    // A colour triple in brackets: the first text opens, the last closes.
    if (line.keyword == 'i') return std::nullopt;
    const TextSpan t = text_span(text);
    // In 'then:(1,2,3)' the commas split the text into '(1', '2' and '3)', so two values have an
    // unmatched bracket. The counts make sure that this is the only pair and that there are
    // exactly three values.
    if (t.text.size() >= 2 && t.text.front() == '(' && t.text.back() == ')' &&
        std::count(t.text.begin(), t.text.end(), '(') == 1 &&
        std::count(t.text.begin(), t.text.end(), ')') == 1 &&
        std::count(t.text.begin(), t.text.end(), ',') == 2) {
      return advice("a colour is three values without brackets: '(' and ')' around all three "
                    "make the first and the last value's brackets unmatched",
                    t.column, t.end_column,
                    {{"remove the brackets",
                      {{line.line, t.column, line.line, t.column, ""},
                       {line.line, t.end_column, line.line, t.end_column, ""}}}});
    }
    return std::nullopt;
  }
  // Returns at the first pair that matches, from the left. The limit i + 1 < end keeps the second
  // character inside the faulty text too, so a neighbouring value is not drawn in.
  for (size_t i = begin; i + 1 < end; ++i) {
    const char a = text[i];
    if (a == '<' && text[i + 1] == '>') {
      // <> as other languages write not equal.
      const std::string left = operand_before(text, i);
      const std::string right = operand_after(text, i + 2);
      const int c = static_cast<int>(i) + 1;
      std::vector<Fix> fixes;
      if (is_operand(left) && is_operand(right)) {
        const std::string fixed = "(" + left + "<" + right + "|" + left + ">" + right + ")";
        fixes.push_back(replace("write " + fixed, line.line, c - static_cast<int>(left.size()),
                                c + 1 + static_cast<int>(right.size()), fixed));
      }
      return advice("there is no '<>' (not equal): it is '<' and '>', two comparisons; write "
                    "a<b|a>b",
                    c, c + 1, std::move(fixes));
    }
    if (a == '=' && (text[i + 1] == '>' || text[i + 1] == '<')) {
      // The second character goes in front: '=>' is meant as '>=' and '=<' as '<='.
      const std::string meant = std::string(1, text[i + 1]) + "=";
      const int c = static_cast<int>(i) + 1;
      return advice("'=" + std::string(1, text[i + 1]) + "' is no operator: it is '=' and '" +
                        text[i + 1] + "', two comparisons; write '" + meant + "'",
                    c, c + 1, {replace("write '" + meant + "'", line.line, c, c + 1, meant)});
    }
    if ((a == '<' || a == '>' || a == '=') && is_blank(text[i + 1])) {
      size_t j = i + 1;
      while (j < end && is_blank(text[j])) ++j;
      // Only a blank that is followed by '=' splits an operator; 'x< 3' passes. In 'if:x< =3' i is
      // 4 and j is 6, so columns 5 to 7 are replaced by '<='.
      if (j < end && text[j] == '=') {
        const std::string meant = std::string(1, a) + "=";
        const int c = static_cast<int>(i) + 1;
        const int e = static_cast<int>(j) + 1;
        return advice("the blank inside '" + std::string(text.substr(i, j - i + 1)) +
                          "' splits it into '" + std::string(1, a) +
                          "' and '=', two comparisons; write '" + meant + "'",
                      c, e, {replace("write '" + meant + "'", line.line, c, e, meant)});
      }
    }
  }
  return std::nullopt;
}

// Returns a changed copy and leaves the input as it is. The edits must not overlap, since each
// place refers to the original bytes.
std::string apply_fix(std::string_view bytes, const Fix& fix) {
  // Line starts, then the edits from the last to the first so that earlier
  // places stay where they were.
  std::vector<size_t> starts{0};
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n') starts.push_back(i + 1);
  }
  // Places outside the file are clamped: the line to the existing ones, the column to at least 1,
  // the offset to the end of the bytes. So an insertion beyond the last line is appended, and
  // replace below does not throw.
  auto offset = [&](int line, int column) {
    const size_t s = starts[static_cast<size_t>(std::clamp(line, 1, static_cast<int>(starts.size())) - 1)];
    return std::min(s + static_cast<size_t>(std::max(column - 1, 0)), bytes.size());
  };
  std::vector<Edit> edits = fix.edits;
  // Sorting is stable, so insertions at the same place are applied in their given order; as each
  // goes in front of the one before, the last of them ends up first in the result.
  std::stable_sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) {
    return a.line != b.line ? a.line > b.line : a.column > b.column;
  });
  std::string out(bytes);
  for (const Edit& e : edits) {
    const size_t from = offset(e.line, e.column);
    // The end column is included, hence the + 1 to get the offset after it. For an insertion,
    // where it is column - 1, both offsets are equal and nothing is removed; max keeps the length
    // from wrapping when the end lies before the start.
    const size_t to = std::max(from, offset(e.end_line, e.end_column + 1));
    out.replace(from, to - from, e.text);
  }
  return out;
}

}  // namespace rulepaint::check
