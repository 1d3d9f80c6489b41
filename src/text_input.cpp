#include "text_input.h"

namespace rulepaint {

int TextInput::raw_byte() {
  if (pending_ != kNone) {
    int c = pending_;
    pending_ = kNone;
    return c;
  }
  if (ended_) return EOF;
  int c = std::fgetc(stream_);
  if (c == EOF || c == 0x1A) {
    // Nothing at or after a Ctrl-Z is ever read.
    ended_ = true;
    return EOF;
  }
  return c;
}

int TextInput::next_char() {
  int c = raw_byte();
  if (c == '\n') {
    ++line_;
    column_ = 1;
  } else if (c != EOF) {
    ++column_;
  }
  if (c == '\r') {
    int after = raw_byte();
    if (after == '\n') {
      ++line_;
      column_ = 1;
      return '\n';
    }
    // A CR not directly followed by LF (before a Ctrl-Z or at the end too)
    // is an ordinary character; what followed it is read next.
    if (after != EOF) pending_ = after;
  }
  return c;
}

bool TextInput::read_line(char* buffer, int n) {
  start_line_ = line_;
  start_column_ = column_;
  int taken = 0;
  while (taken < n - 1) {
    int c = next_char();
    if (c == EOF) {
      end_seen_ = true;
      break;
    }
    buffer[taken++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  if (taken == 0 && n > 1) return false;
  buffer[taken] = '\0';
  return true;
}

}  // namespace rulepaint
