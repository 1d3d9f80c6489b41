// Text-mode line reading over a binary std::FILE or bytes in memory: CR LF
// reads as LF, a byte 0x1A ends the file, lines go into fixed n-byte buffers.
// Also the one map between a file's lines and columns and the reads (pieces)
// the reader makes of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace rulepaint {

// One read of read_line: where it began in the file (its LF-ended line from 1
// and byte column from 1), and the bytes of the file it took, [begin, end).
struct Piece {
  int line = 0;
  int column = 0;
  size_t begin = 0;
  size_t end = 0;
};

// Bytes of a file in blocks, as a look reads them.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Up to `size` bytes into `into`; 0 at the end.
  virtual size_t read(char* into, size_t size) = 0;
};

class TextInput {
 public:
  // Takes a stream opened in binary mode; does not own it.
  explicit TextInput(std::FILE* stream) : stream_(stream) {}
  // Reads `bytes`, which must outlive the input, as if they were the file.
  explicit TextInput(std::string_view bytes) : memory_(bytes) {}
  // Reads what `source` gives, a block at a time; does not own it.
  explicit TextInput(ByteSource& source);

  // Bytes of the file taken by the reads so far.
  size_t offset() const { return offset_ - (pending_ != kNone ? 1 : 0); }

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

  // Every later successful read is appended to `pieces` (nullptr: none);
  // with `within`, only those that begin within its bytes (the part of the
  // file a look keeps, which grows as the file is read).
  void record_pieces(std::vector<Piece>* pieces, const std::string* within = nullptr) {
    pieces_ = pieces;
    pieces_within_ = within;
  }

 private:
  int next_char();  // one text-mode character, or EOF
  int raw_byte();   // one byte of the file, EOF from the Ctrl-Z on

  // Makes memory_ hold the bytes from offset_ on; false at the source's end.
  bool refill();

  std::FILE* stream_ = nullptr;
  std::string_view memory_;  // the file's bytes from memory_start_ on, or a block of them
  size_t memory_start_ = 0;
  ByteSource* source_ = nullptr;
  std::vector<char> block_;
  size_t offset_ = 0;  // bytes of the file taken so far, a byte read ahead included
  int pending_ = kNone;  // a byte read ahead after a CR
  bool ended_ = false;   // a Ctrl-Z or the file's end has been met for good
  bool end_seen_ = false;
  int line_ = 1;  // of the next character
  int column_ = 1;
  int start_line_ = 1;
  int start_column_ = 1;
  std::vector<Piece>* pieces_ = nullptr;
  const std::string* pieces_within_ = nullptr;
  static constexpr int kNone = -2;
};

// The text of `piece` of `bytes` as read_line gave it: CR LF as LF.
std::string piece_text(std::string_view bytes, const Piece& piece);

// The LF-ended lines of a file's bytes as people see them: a CR right before
// an LF dropped, a lone CR kept. `visible` is where a Ctrl-Z hides the rest
// (the whole file when there is none).
class FileLines {
 public:
  explicit FileLines(std::string_view bytes);

  // Lines from 1 to count(); a file ending in LF has an empty last line.
  int count() const { return static_cast<int>(starts_.size()); }
  // Line `n` without its line end; empty outside 1..count().
  std::string_view line(int n) const;
  // Bytes `first` to `last` of line `n` (columns from 1, inclusive), clipped
  // to the line.
  std::string_view span(int n, int first, int last) const;
  // The lines before a Ctrl-Z, the one holding it included.
  int visible_count() const { return visible_count_; }
  // Line `n` as far as it is visible: cut at a Ctrl-Z.
  std::string_view visible_line(int n) const;

 private:
  std::string_view bytes_;
  std::vector<size_t> starts_;
  size_t visible_ = 0;
  int visible_count_ = 0;
};

}  // namespace rulepaint
