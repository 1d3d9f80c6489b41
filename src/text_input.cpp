/*
 * Turns a stream, a memory buffer or a block source into fixed-size text lines, and maps file
 * bytes back to lines and columns. read_line copies plain bytes in bulk where it can and otherwise
 * goes through next_char, which folds CR LF, and raw_byte, which stops at Ctrl-Z. They share
 * offset_, pending_, line_ and column_, which must move together for recorded pieces to match the
 * file. FileLines indexes line starts by its own scan of the bytes.
 */
#include "text_input.h"

#include <algorithm>
#include <cstring>

namespace rulepaint {

TextInput::TextInput(ByteSource& source) : source_(&source), block_(size_t{1} << 16) {}

bool TextInput::refill() {
  if (offset_ - memory_start_ < memory_.size()) return true;
  if (source_ == nullptr) return false;
  const size_t got = source_->read(block_.data(), block_.size());
  // The old block is used up here, so the new one starts exactly at offset_, and offset_ -
  // memory_start_ is again an index into memory_.
  memory_start_ = offset_;
  memory_ = std::string_view(block_.data(), got);
  return got > 0;
}

int TextInput::raw_byte() {
  if (pending_ != kNone) {
    int c = pending_;
    pending_ = kNone;
    return c;
  }
  if (ended_) return EOF;
  int c = EOF;
  if (stream_ != nullptr) {
    c = std::fgetc(stream_);
  } else if (refill()) {
    c = static_cast<unsigned char>(memory_[offset_ - memory_start_]);
  }
  // Ends before offset_ moves, so a Ctrl-Z is in no piece.
  if (c == EOF || c == 0x1A) {
    // Nothing at or after a Ctrl-Z is ever read.
    ended_ = true;
    return EOF;
  }
  ++offset_;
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
    // For CR CR LF the second CR goes to pending_, and the next call pairs it with the LF, giving
    // CR then LF.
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

// `n` must be at least 1, since the NUL is always stored on success; n = 1 takes nothing and
// yields an empty string.
bool TextInput::read_line(char* buffer, int n) {
  start_line_ = line_;
  start_column_ = column_;
  // A byte read ahead after a CR belongs to this read.
  const size_t begin = offset_ - (pending_ != kNone ? 1 : 0);
  int taken = 0;
  bool line_ended = false;
  // Bytes in memory up to the next CR or Ctrl-Z need no character-by-character
  // care: a long file is read at the speed of copying.
  if (stream_ == nullptr && pending_ == kNone && !ended_ && n > 1 && refill()) {
    const char* from = memory_.data() + (offset_ - memory_start_);
    const size_t limit =
        std::min(static_cast<size_t>(n - 1), memory_.size() - (offset_ - memory_start_));
    size_t i = 0;
    while (i < limit && from[i] != '\n' && from[i] != '\r' && from[i] != '\x1A') ++i;
    std::memcpy(buffer, from, i);
    taken = static_cast<int>(i);
    offset_ += i;
    column_ += static_cast<int>(i);
    if (i < limit && from[i] == '\n') {
      buffer[taken++] = '\n';
      ++offset_;
      ++line_;
      column_ = 1;
      line_ended = true;
    }
  }
  // Finishes what the copy left: a CR, a Ctrl-Z, a block boundary or a stream. With n = 4, "abc"
  // without an LF fills the buffer before the end is met, so at_end() turns true only on the next
  // read.
  while (taken < n - 1 && !line_ended) {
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
  if (pieces_ != nullptr && (pieces_within_ == nullptr || begin < pieces_within_->size())) {
    // A byte still pending is left out of this piece and begins the next one, so pieces neither
    // overlap nor leave gaps.
    pieces_->push_back({start_line_, start_column_, begin, offset_ - (pending_ != kNone ? 1 : 0)});
  }
  return true;
}

std::string piece_text(std::string_view bytes, const Piece& piece) {
  std::string text;
  text.reserve(piece.end - piece.begin);
  for (size_t i = piece.begin; i < piece.end && i < bytes.size(); ++i) {
    if (bytes[i] == '\r' && i + 1 < piece.end && bytes[i + 1] == '\n') continue;
    text += bytes[i];
  }
  return text;
}

FileLines::FileLines(std::string_view bytes) : bytes_(bytes) {
  visible_ = bytes.find('\x1A');
  if (visible_ == std::string_view::npos) visible_ = bytes.size();
  starts_.push_back(0);
  visible_count_ = 1;
  for (size_t i = bytes.find('\n'); i != std::string_view::npos; i = bytes.find('\n', i + 1)) {
    starts_.push_back(i + 1);
    // For "a\nb\x1A\nc" visible_ is 3, so the LF at 1 counts and the one at 4 does not: three
    // lines, two visible.
    if (i < visible_) ++visible_count_;
  }
}

std::string_view FileLines::line(int n) const {
  if (n < 1 || n > count()) return {};
  const size_t start = starts_[static_cast<size_t>(n - 1)];
  const bool ended = n < count();
  size_t end = ended ? starts_[static_cast<size_t>(n)] - 1 : bytes_.size();
  // On an empty line the byte before `end` is not part of the line, hence the check against
  // `start`.
  if (ended && end > start && bytes_[end - 1] == '\r') --end;
  return bytes_.substr(start, end - start);
}

std::string_view FileLines::span(int n, int first, int last) const {
  const std::string_view text = line(n);
  if (first < 1 || first > last || static_cast<size_t>(first) > text.size()) return {};
  return text.substr(static_cast<size_t>(first - 1), static_cast<size_t>(last - first + 1));
}

std::string_view FileLines::visible_line(int n) const {
  if (n < 1 || n > visible_count_) return {};
  const size_t start = starts_[static_cast<size_t>(n - 1)];
  if (start >= visible_ && !(start == visible_ && n == visible_count_)) return {};
  const bool ended = n < visible_count_;
  size_t end = ended ? starts_[static_cast<size_t>(n)] - 1 : visible_;
  if (ended && end > start && bytes_[end - 1] == '\r') --end;
  return bytes_.substr(start, end - start);
}

}  // namespace rulepaint
