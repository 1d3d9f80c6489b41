// Text-mode line reading over a binary std::FILE: CR LF reads as LF, a byte
// 0x1A ends the file, lines go into fixed n-byte buffers.
#pragma once

#include <cstdio>

namespace rulepaint {

class TextInput {
 public:
  // Takes a stream opened in binary mode; does not own it.
  explicit TextInput(std::FILE* stream) : stream_(stream) {}

  // Reads up to and including the next LF, or n-1 characters, or to the end,
  // into `buffer` followed by a NUL. Returns false, leaving `buffer` as it was,
  // when the end comes before a single character was taken.
  bool read_line(char* buffer, int n);

  // Set once a read has met the end of the file, and only then.
  bool at_end() const { return end_seen_; }

  // Where the line read last began in the file: its line (LF-ended lines
  // counted from 1) and column (bytes from 1, a CR of CR LF included).
  int start_line() const { return start_line_; }
  int start_column() const { return start_column_; }

 private:
  int next_char();  // one text-mode character, or EOF
  int raw_byte();   // one byte of the file, EOF from the Ctrl-Z on

  std::FILE* stream_;
  int pending_ = kNone;  // a byte read ahead after a CR
  bool ended_ = false;   // a Ctrl-Z or the file's end has been met for good
  bool end_seen_ = false;
  int line_ = 1;  // of the next character
  int column_ = 1;
  int start_line_ = 1;
  int start_column_ = 1;
  static constexpr int kNone = -2;
};

}  // namespace rulepaint
