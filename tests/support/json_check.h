// Whether a text is one well-formed JSON value (RFC 8259), for the checker's
// JSON output; it builds nothing. Header-only, so the fuzz targets share it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace rulepaint::testing {

// A recursive-descent parser over s_ with at_ as its cursor. Each parsing method starts at at_
// and, on success, leaves it just after what it accepted; after a failure at_ means nothing and
// all callers return false. The two lookup functions do not use the parser: they search for the
// key as text.
class JsonCheck {
 public:
  static bool valid(std::string_view text) {
    JsonCheck p(text);
    p.blanks();
    if (!p.value(0)) return false;
    p.blanks();
    // Refuses anything left after the value, as in {} x.
    return p.at_ == text.size();
  }

  // The string value that first follows `"key": ` in `text`, decoded with
  // every code point up to U+00FF as one byte; false when there is none.
  static bool string_after(std::string_view text, std::string_view key, std::string& out) {
    // Expects exactly one space after the colon, so "file":"a" is not found. The first match
    // counts, at any nesting depth.
    const std::string lead = "\"" + std::string(key) + "\": \"";
    size_t at = text.find(lead);
    if (at == std::string_view::npos) return false;
    out.clear();
    for (at += lead.size(); at < text.size(); ++at) {
      char c = text[at];
      if (c == '"') return true;
      if (c == '\\' && ++at < text.size()) {
        c = text[at];
        if (c == 'u') {
          if (at + 4 >= text.size()) return false;
          // std::stoul throws when the characters do not begin a number, so the text should have
          // passed valid() first.
          const unsigned long code = std::stoul(std::string(text.substr(at + 1, 4)), nullptr, 16);
          if (code > 0xFF) return false;
          c = static_cast<char>(code);
          at += 4;
        } else {
          const std::string_view from = "\"\\/bfnrt", to = "\"\\/\b\f\n\r\t";
          // from and to run in parallel: n is at index 5 of from, and index 5 of to is the line
          // feed.
          const size_t k = from.find(c);
          if (k == std::string_view::npos) return false;
          c = to[k];
        }
      }
      out += c;
    }
    return false;
  }

  // The same string decoded as an editor's JSON reader does: each code point
  // (a surrogate pair one) written as UTF-8; false for none or a lone
  // surrogate.
  static bool text_after(std::string_view text, std::string_view key, std::string& out) {
    const std::string lead = "\"" + std::string(key) + "\": \"";
    size_t at = text.find(lead);
    if (at == std::string_view::npos) return false;
    out.clear();
    // Checks all four digits before converting, so that std::stoul cannot throw here.
    const auto hex4 = [&](size_t from, unsigned long& code) {
      if (from + 4 > text.size()) return false;
      for (size_t k = from; k < from + 4; ++k) {
        if (!hex(text[k])) return false;
      }
      code = std::stoul(std::string(text.substr(from, 4)), nullptr, 16);
      return true;
    };
    for (at += lead.size(); at < text.size(); ++at) {
      char c = text[at];
      if (c == '"') return true;
      // Bytes outside an escape are copied as they stand, so UTF-8 written directly passes through
      // unchanged.
      if (c != '\\' || ++at >= text.size()) {
        out += c;
        continue;
      }
      c = text[at];
      if (c != 'u') {
        const std::string_view from = "\"\\/bfnrt", to = "\"\\/\b\f\n\r\t";
        const size_t k = from.find(c);
        if (k == std::string_view::npos) return false;
        out += to[k];
        continue;
      }
      unsigned long code = 0;
      if (!hex4(at + 1, code)) return false;
      at += 4;
      // A low surrogate may only come second in a pair, and the branch below consumes those.
      if (code >= 0xDC00 && code <= 0xDFFF) return false;
      if (code >= 0xD800 && code <= 0xDBFF) {
        unsigned long low = 0;
        // at is on the last digit of the first escape, so the second backslash is at +1 and its
        // digits start at +3.
        if (text.substr(at + 1, 2) != "\\u" || !hex4(at + 3, low) || low < 0xDC00 || low > 0xDFFF) {
          return false;
        }
        at += 6;
        // For D83D DE00: 0x3D shifted by 10 is 0xF400, plus 0x200 and 0x10000 gives 0x1F600.
        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
      }
      if (code < 0x80) {
        out += static_cast<char>(code);
      } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | code >> 6);
        out += static_cast<char>(0x80 | (code & 0x3F));
      } else if (code < 0x10000) {
        // For 0x2264 the three bytes are E2, 89 and A4.
        out += static_cast<char>(0xE0 | code >> 12);
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
      } else {
        out += static_cast<char>(0xF0 | code >> 18);
        out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
      }
    }
    return false;
  }

 private:
  explicit JsonCheck(std::string_view text) : s_(text) {}

  bool more() const { return at_ < s_.size(); }
  // NUL stands for the end, so callers can test the next character without a bounds check. A real
  // NUL in the text is refused too, since no rule accepts it.
  char peek() const { return more() ? s_[at_] : '\0'; }
  bool eat(char c) {
    if (peek() != c) return false;
    ++at_;
    return true;
  }
  void blanks() {
    while (more() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) ++at_;
  }
  bool word(std::string_view w) {
    // substr shortens at the end of the text, so a cut word such as tru compares unequal.
    if (s_.substr(at_, w.size()) != w) return false;
    at_ += w.size();
    return true;
  }
  static bool digit(char c) { return c >= '0' && c <= '9'; }
  static bool hex(char c) { return digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

  bool value(int depth) {
    // Bounds the recursion: the outermost value has depth 0, and one at depth 65 is refused even
    // if well formed.
    if (depth > 64) return false;
    switch (peek()) {
      case '{':
        return object(depth);
      case '[':
        return array(depth);
      case '"':
        return string();
      case 't':
        return word("true");
      case 'f':
        return word("false");
      case 'n':
        return word("null");
      default:
        return number();
    }
  }
  bool object(int depth) {
    eat('{');
    blanks();
    if (eat('}')) return true;
    for (;;) {
      blanks();
      // A key is required after each comma, so {"a":1,} is refused. Repeated keys are accepted.
      if (!string()) return false;
      blanks();
      if (!eat(':')) return false;
      blanks();
      if (!value(depth + 1)) return false;
      blanks();
      if (eat('}')) return true;
      if (!eat(',')) return false;
    }
  }
  bool array(int depth) {
    eat('[');
    blanks();
    if (eat(']')) return true;
    for (;;) {
      blanks();
      // After a trailing comma, as in [1,], value() meets the bracket, tries it as a number and
      // fails.
      if (!value(depth + 1)) return false;
      blanks();
      if (eat(']')) return true;
      if (!eat(',')) return false;
    }
  }
  bool string() {
    if (!eat('"')) return false;
    while (more()) {
      // Unsigned, so that bytes from 0x80 up do not count as control characters below. Whether
      // they form UTF-8 is not checked.
      const unsigned char c = static_cast<unsigned char>(s_[at_++]);
      if (c == '"') return true;
      if (c < 0x20) return false;
      if (c != '\\') continue;
      const char e = peek();
      // If the text ends after the backslash, this steps one past the end; e is then NUL, which is
      // no escape, so the parse fails before at_ is used again.
      ++at_;
      if (e == 'u') {
        for (int i = 0; i < 4; ++i, ++at_) {
          if (!hex(peek())) return false;
        }
      } else if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) {
        return false;
      }
    }
    return false;
  }
  bool number() {
    eat('-');
    // A leading zero stands alone: of 01 only the 0 is taken, and the caller refuses the 1.
    if (eat('0')) {
    } else if (digit(peek())) {
      while (digit(peek())) ++at_;
    } else {
      return false;
    }
    if (eat('.')) {
      if (!digit(peek())) return false;
      while (digit(peek())) ++at_;
    }
    if (eat('e') || eat('E')) {
      if (!eat('+')) eat('-');
      if (!digit(peek())) return false;
      while (digit(peek())) ++at_;
    }
    return true;
  }

  // Only a view, so the text must outlive the parser.
  std::string_view s_;
  size_t at_ = 0;
};

}  // namespace rulepaint::testing
