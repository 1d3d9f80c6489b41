#include "run_control.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "image/bmp_encoder.h"
#include "image/compiled_rules.h"
#include "expr/program.h"
#include "image/pixel_generator.h"
#include "image/row_sample.h"
#include "look_files.h"
#include "rules/rule_reader.h"

namespace rulepaint {
namespace {

// Asks the open stream rather than the name, so the answer is about the file really opened. When
// fstat fails the answer is false and the stream is kept.
bool is_directory(std::FILE* stream) {
  struct stat info {};
  return fstat(fileno(stream), &info) == 0 && S_ISDIR(info.st_mode);
}

// An inode number is unique only within its device, so both must match. Hard links and differently
// spelled paths to one file then compare equal.
bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Hands the bytes on, counting them.
class CountedSink final : public ByteSink {
 public:
  explicit CountedSink(ByteSink& to) : to_(to) {}
  bool write(const uint8_t* bytes, size_t size) override {
    // Counted before the write is tried, so a block whose write fails is included.
    count += size;
    return to_.write(bytes, size);
  }
  uint64_t count = 0;

 private:
  ByteSink& to_;
};

// Every rule line the reader examines, with its place, for a look; a look
// reads on past bad lines, the tool does not.
// Past the bytes a look keeps, only the lines that make the rules are kept:
// a then or else line replaces its rule's earlier one there, and an orphan
// is dropped, so that memory follows the rules, not the file.
class LineRecorder final : public RuleReadObserver {
 public:
  LineRecorder(TextInput& input, RunTrace& trace, std::function<void()> first_fault)
      : input_(input), trace_(trace), first_fault_(std::move(first_fault)) {}
  bool examined(const RuleLineReport& report) override {
    const RuleLineRecord record{report, input_.start_line(), input_.start_column(), {}};
    const bool kept = input_.offset() <= trace_.config_bytes.size();
    if (!kept && unkept_from_ < 0) unkept_from_ = static_cast<int>(trace_.rule_lines.size());
    if (!kept && report.fault == LineFault::none && report.keyword != 'i') {
      if (report.rule < 0) return true;
      const RuleRecord& rule = trace_.rules[static_cast<size_t>(report.rule)];
      const int earlier = report.keyword == 't' ? rule.then_line : rule.else_line;
      if (earlier >= unkept_from_) {
        trace_.rule_lines[static_cast<size_t>(earlier)] = record;
        keep_texts(report, trace_.rule_lines[static_cast<size_t>(earlier)]);
        return true;
      }
    }
    trace_.rule_lines.push_back(record);
    const int index = static_cast<int>(trace_.rule_lines.size()) - 1;
    if (report.fault != LineFault::none) {
      // rulepaint stops at its first bad line; a look reads a bounded way on.
      if (!faulted_) first_fault_();
      faulted_ = true;
      return true;
    }
    if (report.keyword == 'i') {
      trace_.rules.push_back({index, -1, -1});
    } else if (report.rule >= 0) {
      RuleRecord& rule = trace_.rules[static_cast<size_t>(report.rule)];
      (report.keyword == 't' ? rule.then_line : rule.else_line) = index;
    }
    keep_texts(report, trace_.rule_lines.back());
    return true;
  }

 private:
  // The texts as stored, which a later line of the rule may replace.
  void keep_texts(const RuleLineReport& report, RuleLineRecord& line) {
    if (report.rule < 0) return;
    const Rule& rule = trace_.rule_table.rules[report.rule];
    for (int i = 0; i < report.text_count; ++i) {
      line.texts[i].text = report.keyword == 'i'   ? rule.condition
                           : report.keyword == 't' ? rule.then_expr[i]
                                                   : rule.else_expr[i];
    }
  }

  TextInput& input_;
  RunTrace& trace_;
  std::function<void()> first_fault_;
  bool faulted_ = false;
  int unkept_from_ = -1;  // the first record past the kept bytes; -1: none yet
};

// config.txt as a look reads it: what rulepaint reads, and past where
// rulepaint stops at most kLookPastStop bytes more; the first kLookKeptBytes
// are kept in the record. A FIFO or a device is read without waiting for
// long: where rulepaint would wait for another program, the look says so
// and reads no further.
class LookSource final : public ByteSource {
 public:
  // `bytes`, when given, are read in place of the stream's.
  LookSource(std::FILE* stream, RunTrace& trace, const std::string* bytes)
      : stream_(stream), trace_(trace), bytes_(bytes) {
    struct stat info {};
    fd_ = bytes != nullptr ? -1 : fileno(stream);
    if (fd_ >= 0 && fstat(fd_, &info) == 0) {
      fifo_ = S_ISFIFO(info.st_mode);
      waits_ = fifo_ || S_ISCHR(info.st_mode);
      struct stat zero {};
      struct stat null {};
      const bool same_always =
          S_ISCHR(info.st_mode) &&
          ((::stat("/dev/zero", &zero) == 0 && zero.st_rdev == info.st_rdev) ||
           (::stat("/dev/null", &null) == 0 && null.st_rdev == info.st_rdev));
      if (S_ISCHR(info.st_mode) && !same_always) {
        changing_ = "config.txt is a device: rulepaint reads what it gives then, which may not be "
                    "what this check read";
      }
      if (!S_ISREG(info.st_mode)) end_ = kLookStreamBytes;
    }
  }

  size_t read(char* into, size_t size) override {
    // An end met once stays: a FIFO's writer is not waited for twice.
    if (ended_) return 0;
    if (given_ >= end_) {
      ended_ = true;
      if (end_ == kLookStreamBytes) waited_ = "rulepaint would read on past the " +
                                              std::to_string(kLookStreamBytes >> 20) +
                                              " MiB that a check reads of it";
      return 0;
    }
    size = static_cast<size_t>(std::min<uint64_t>(size, end_ - given_));
    const size_t got = bytes_ != nullptr ? bytes_->copy(into, size, static_cast<size_t>(given_))
                       : waits_           ? read_waiting(into, size)
                                          : std::fread(into, 1, size, stream_);
    keep(into, got);
    given_ += got;
    trace_.config_read = given_;
    ended_ = got == 0;
    return got;
  }

  // rulepaint reads nothing past `offset`.
  void stop_at(uint64_t offset) { end_ = std::min(end_, offset + kLookPastStop); }
  // Why reading ended before the file's end: where rulepaint would wait. Empty: it did not.
  const std::string& waited() const { return waited_; }
  // Why rulepaint may read other bytes; empty when it reads these.
  const std::string& changing() const { return changing_; }
  // False when a FIFO or a device gives nothing for a while: no writer has
  // come, or the device has nothing yet.
  bool has_input() {
    if (!waits_) return true;
    pollfd ready{fd_, POLLIN, 0};
    while (poll(&ready, 1, kLookWaitMilliseconds) < 0 && errno == EINTR) {
    }
    if (ready.revents != 0) return true;
    waited_ = fifo_ ? "it is a FIFO (named pipe) that no program writes to, and rulepaint would "
                      "wait here for a writer"
                    : "it is a device with nothing to read yet, and rulepaint would wait here "
                      "for input";
    return false;
  }

 private:
  size_t read_waiting(char* into, size_t size) {
    for (;;) {
      pollfd ready{fd_, POLLIN, 0};
      const int r = poll(&ready, 1, kLookWaitMilliseconds);
      if (r == 0) {
        waited_ = !fifo_       ? "rulepaint would wait here for input from the device"
                  : given_ > 0 ? "rulepaint would wait here for its writer to write more or close it"
                               : "rulepaint would wait here for a writer";
        return 0;
      }
      if (r < 0 && errno != EINTR) return 0;
      if (r < 0) continue;
      const ssize_t n = ::read(fd_, into, size);
      if (n >= 0) return static_cast<size_t>(n);
      if (errno != EAGAIN && errno != EINTR) return 0;
    }
  }

  // The first bytes, up to kLookKeptBytes or the end of line kLookKeptLines.
  void keep(const char* bytes, size_t size) {
    std::string& kept = trace_.config_bytes;
    if (keeping_done_) return;
    size = std::min(size, kLookKeptBytes - kept.size());
    for (size_t i = 0; i < size; ++i) {
      if (bytes[i] == '\n' && ++kept_lines_ == kLookKeptLines) {
        size = i + 1;
        keeping_done_ = true;
      }
    }
    kept.append(bytes, size);
    if (kept.size() == kLookKeptBytes) keeping_done_ = true;
  }

  std::FILE* stream_;
  RunTrace& trace_;
  const std::string* bytes_;
  bool keeping_done_ = false;
  uint64_t kept_lines_ = 0;
  int fd_ = -1;
  bool fifo_ = false;
  bool waits_ = false;
  uint64_t given_ = 0;
  uint64_t end_ = UINT64_MAX;
  bool ended_ = false;
  std::string waited_;
  std::string changing_;
};

// What the compiled program of each stored text of a rule line shows.
void know_texts(RunTrace& trace) {
  const std::unique_ptr<Program> program(new Program);
  for (RuleLineRecord& line : trace.rule_lines) {
    for (TextKnowledge& known : line.texts) {
      if (known.text.empty()) continue;
      known.known = true;
      if (!compile_expression(known.text.c_str(), *program)) {
        known.fault = program->fault;
        continue;
      }
      for (int i = 0; i < program->length; ++i) {
        known.reads_x = known.reads_x || program->code[i].op == OpCode::push_x;
        known.reads_y = known.reads_y || program->code[i].op == OpCode::push_y;
      }
      const OpCode last = program->code[program->length - 1].op;
      known.comparison = last >= OpCode::less && last <= OpCode::logical_or;
      known.uniform = trace.header_read && !known.reads_x && !known.reads_y;
      if (known.uniform) {
        known.value = run_program(*program, {0, 0, trace.size.width, trace.size.height}).value;
      }
    }
  }
}

// Whether the rules of `trace` send every pixel down the texts `known`'s
// did and meet the same faults there: then its painting ends alike.
bool routes_alike(const RunTrace& known, const RunTrace& trace) {
  const RuleTable& a = known.rule_table;
  const RuleTable& b = trace.rule_table;
  if (known.compiled == nullptr || trace.compiled == nullptr || a.last_rule != b.last_rule ||
      known.size.width != trace.size.width || known.size.height != trace.size.height) {
    return false;
  }
  for (int k = 0; k <= a.last_rule; ++k) {
    if (a.rules[k].has_else != b.rules[k].has_else ||
        std::strcmp(a.rules[k].condition, b.rules[k].condition) != 0) {
      return false;
    }
    // A fault's address names its text and message (fault_message_at).
    const CompiledRule& x = known.compiled->rules[k];
    const CompiledRule& y = trace.compiled->rules[k];
    if (x.condition.fault != y.condition.fault) return false;
    for (int i = 0; i < 3; ++i) {
      if (x.then_expr[i].fault != y.then_expr[i].fault) return false;
      if (x.else_expr[i].fault != y.else_expr[i].fault) return false;
    }
  }
  return true;
}

// The one faulty text painting `trace`'s rules can meet (its text and
// fault), or {nullptr, nullptr} for none or more than one.
std::pair<const char*, const char*> only_faulty_text(const RunTrace& trace) {
  std::pair<const char*, const char*> only{nullptr, nullptr};
  int count = 0;
  const CompiledRules& rules = *trace.compiled;
  const auto see = [&](const char* text, const Program& program) {
    if (program.fault == nullptr) return;
    ++count;
    only = {text, program.fault};
  };
  for (int k = 0; k < rules.count; ++k) {
    const Rule& rule = trace.rule_table.rules[k];
    const CompiledRule& compiled = rules.rules[k];
    see(rule.condition, compiled.condition);
    for (int i = 0; i < 3; ++i) {
      see(rule.then_expr[i], compiled.then_expr[i]);
      if (compiled.has_else) see(rule.else_expr[i], compiled.else_expr[i]);
    }
  }
  return count == 1 ? only : std::pair<const char*, const char*>{nullptr, nullptr};
}

// Whether `known` met a fault at a text that is also the only faulty text of
// `trace`'s rules.
bool fault_stands(const RunTrace& known, const RunTrace& trace) {
  if (known.paint.fault == nullptr || known.compiled == nullptr) return false;
  const auto [text, fault] = only_faulty_text(trace);
  const auto [old_text, old_fault] = only_faulty_text(known);
  return text != nullptr && old_text != nullptr && std::strcmp(text, old_text) == 0 &&
         std::strcmp(fault, old_fault) == 0;
}

// Whether a sample's facts show a part of a rule that serves no pixel.
bool shows_dead_part(const PaintFacts& facts, const RuleTable& table) {
  for (int k = 0; k <= table.last_rule; ++k) {
    if (facts.rules[k].then_pixels == 0) return true;
    if (table.rules[k].has_else != 0 && facts.rules[k].else_pixels == 0) return true;
  }
  return false;
}

// Counts what a look paints and hands the pixel bytes, past the header, on
// to a caller's copy, whose answer changes nothing of the run.
class CopyingSink final : public ByteSink {
 public:
  CopyingSink(CountingSink& counted, ByteSink* copy) : counted_(counted), copy_(copy) {}
  bool write(const uint8_t* bytes, size_t size) override {
    if (copy_ != nullptr) {
      const size_t header = std::min<uint64_t>(size, kHeaderBytes - std::min<uint64_t>(seen_, kHeaderBytes));
      seen_ += size;
      if (size > header) copy_->write(bytes + header, size - header);
    }
    return counted_.write(bytes, size);
  }

 private:
  CountingSink& counted_;
  ByteSink* copy_;
  uint64_t seen_ = 0;  // bytes handed so far, the header's included
};

// One run in progress: the streams it holds and the one way it ends.
class Run {
 public:
  Run(RunFiles& files, MessageSink* messages, const RunOptions& options, RunTrace& trace)
      : files_(files), messages_(messages), options_(options), trace_(trace),
        look_(options.mode == RunMode::look) {}
  // Covers the early returns of go() that leave a stream open.
  ~Run() { close_all(); }

  int go();

 private:
  // The one seam every ending goes through: the first decides the tool's
  // message and status (a look goes on looking), and the tool stops there.
  // True when the run goes on.
  bool stop(RunEnding ending, const char* message);
  bool stop_with_name(RunEnding ending, const char* format, const char* name);
  void print(const char* message);
  // Every stream still open closed, so each byte handed to the output stays there.
  void close_all();
  bool stopped() const { return stopped_; }

  bool open_config();
  void read_name_line(TextInput& input, int which);
  bool open_template();
  bool open_output();
  bool read_rules(TextInput& input);
  bool read_header();
  void paint();
  // A look's painting that only finds the first fault, whole or as the
  // options' bands say; `limit` bounds the bytes handed to `counted`.
  PixelResult find_fault(CountingSink& counted, uint64_t limit);
  void record_fault(const PixelResult& result);
  void paint_past_bad_lines();
  // A look reads a bounded way past where rulepaint stops reading config.txt.
  void rulepaint_stops_reading();
  // A look's config.txt that rulepaint may read otherwise, or would wait on.
  void note_config_reading();
  void gather_look_facts();

  RunFiles& files_;
  MessageSink* messages_;
  const RunOptions& options_;
  RunTrace& trace_;
  const bool look_;
  bool stopped_ = false;
  std::FILE* config_ = nullptr;
  std::FILE* template_ = nullptr;
  ByteSink* output_ = nullptr;
  bool output_open_ = false;
  std::unique_ptr<OutputBuffer> buffer_{new OutputBuffer};
  std::unique_ptr<LookSource> source_;  // a look's reading of config.txt
  TextInput* input_ = nullptr;
};

// Silent once an ending is decided, so what a look finds later never mixes with what the tool
// would have printed.
void Run::print(const char* message) {
  if (stopped_) return;
  trace_.printed += message;
  if (messages_ != nullptr) messages_->print(message);
}

void Run::note_config_reading() {
  OpenRecord& record = trace_.opens.front();
  if (!source_->waited().empty()) {
    record.would_wait = true;
    record.note = "config.txt: " + source_->waited();
  } else if (!source_->changing().empty()) {
    record.note = source_->changing();
  } else {
    return;
  }
  record.certain = false;
  trace_.certain = false;
}

void Run::rulepaint_stops_reading() {
  if (source_ != nullptr && input_ != nullptr) source_->stop_at(input_->offset());
}

bool Run::stop(RunEnding ending, const char* message) {
  if (!stopped_) {
    rulepaint_stops_reading();
    if (message != nullptr) print(message);
    trace_.ending = ending;
    trace_.status = ending == RunEnding::complete ? 0 : kFailureStatus;
    stopped_ = true;
  }
  if (!look_) close_all();
  return look_;
}

bool Run::stop_with_name(RunEnding ending, const char* format, const char* name) {
  // A name has at most kNameLineBytes - 1 characters, and the longest fixed text used with it is
  // 36, so the 64 spare bytes are enough.
  char message[kNameLineBytes + 64];
  std::snprintf(message, sizeof message, format, name);
  return stop(ending, message);
}

// Can run twice, from stop() and again from the destructor, because every handle is reset. The
// result of closing the output is dropped here; go() closes it itself where that result decides
// the ending.
void Run::close_all() {
  if (config_ != nullptr) std::fclose(config_);
  if (template_ != nullptr) std::fclose(template_);
  config_ = template_ = nullptr;
  if (output_open_) files_.close_output();
  output_open_ = false;
}

bool Run::open_config() {
  config_ = files_.open_for_reading("config.txt");
  OpenRecord open{FileRole::config, "config.txt", config_ != nullptr, {}};
  files_.describe_last_open(open);
  trace_.opens.push_back(std::move(open));
  if (config_ == nullptr) {
    stop(RunEnding::config_unopenable, "config.txt file open failed\n");
    return false;
  }
  if (!look_) return true;
  source_.reset(new LookSource(config_, trace_, options_.config_bytes));
  if (!source_->has_input()) {
    // What rulepaint prints then depends on what another program does.
    OpenRecord& record = trace_.opens.back();
    record.ok = false;
    record.would_wait = true;
    record.certain = false;
    record.reason = source_->waited();
    record.note = "config.txt: " + source_->waited();
    trace_.certain = false;
    std::fclose(config_);
    config_ = nullptr;
    stop(RunEnding::config_unopenable, nullptr);
    return false;
  }
  return true;
}

// Reads one name and records its place. A line too long for the buffer arrives without its LF, and
// its remainder is what the next read returns, so the second name can begin in the middle of the
// first line.
void Run::read_name_line(TextInput& input, int which) {
  char name[kNameLineBytes];
  NameRecord& record = trace_.names[which];
  record.read = input.read_line(name, kNameLineBytes);
  // A read that yields nothing still says where it would have begun.
  record.line = input.start_line();
  record.column = input.start_column();
  if (!record.read) {
    name[0] = '\0';
  } else {
    record.bytes = name;
    size_t length = std::strlen(name);
    if (length > 0 && name[length - 1] == '\n') name[length - 1] = '\0';
  }
  record.name = name;
  trace_.names_read = which + 1;
}

bool Run::open_template() {
  const char* name = trace_.names[0].name.c_str();
  template_ = files_.open_for_reading(name);
  OpenRecord open{FileRole::template_file, name, template_ != nullptr, {}};
  files_.describe_last_open(open);
  if (open.would_wait || !open.certain) trace_.certain = false;
  trace_.opens.push_back(std::move(open));
  if (template_ != nullptr) return true;
  // What rulepaint prints then depends on what another program does.
  if (trace_.opens.back().would_wait) return stop(RunEnding::template_unopenable, nullptr);
  return stop_with_name(RunEnding::template_unopenable, "file %s open failed\n", name);
}

bool Run::open_output() {
  const char* name = trace_.names[1].name.c_str();
  // Opening an output that is one of the inputs for writing would destroy it.
  const RunEnding same = output_is_input(files_, name, config_, template_);
  trace_.output_clash = same;
  if (same != RunEnding::complete) {
    const bool config = same == RunEnding::output_is_config;
    OpenRecord open{FileRole::output, name, false,
                    config ? "it is config.txt itself" : "it is the template itself"};
    // A name of rulepaint's own descriptors is this file only as rulepaint is usually started.
    open.note = files_.forecast_note(name);
    open.certain = open.note.empty();
    if (!open.certain && !stopped_) trace_.certain = false;
    trace_.opens.push_back(std::move(open));
    return stop_with_name(same, config ? "file %s is also config.txt\n" : "file %s is also the template\n",
                          name);
  }
  ByteSink* output = files_.open_output(name);
  OpenRecord open{FileRole::output, name, output != nullptr, {}};
  files_.describe_last_open(open);
  if (!open.certain && !stopped_) trace_.certain = false;
  trace_.opens.push_back(std::move(open));
  if (output == nullptr) {
    return stop_with_name(RunEnding::output_unopenable, "file %s open failed\n", name);
  }
  if (!stopped_) {
    output_ = output;
    trace_.output_opened = output_open_ = true;
  }
  return true;
}

bool Run::read_rules(TextInput& input) {
  if (input.at_end()) {
    stop(RunEnding::ended_in_names, "no expression processed\n");
    return look_;
  }
  trace_.rules_read = true;
  LineRecorder recorder(input, trace_, [this] { rulepaint_stops_reading(); });
  int bad_line = 0;
  const bool good =
      read_rule_file(input, trace_.rule_table, &bad_line, look_ ? &recorder : nullptr);
  trace_.pieces_read = trace_.pieces.size();
  if (look_) {
    rulepaint_stops_reading();
    // What the reader never reads still has its place in the file.
    char rest[kRuleLineBytes];
    while (input.read_line(rest, kRuleLineBytes)) {
    }
  }
  if (!good) {
    trace_.first_bad_line = bad_line;
    char message[48];
    std::snprintf(message, sizeof message, "error found in line %d\n", bad_line);
    if (!stop(RunEnding::bad_line, message)) return false;
  }
  if (trace_.rule_table.last_rule < 0) {
    return stop(RunEnding::no_rule, "no expression processed\n");
  }
  if (trace_.rule_table.last_rule >= kMaxRules - 1) print("too many lines\n");
  return true;
}

bool Run::read_header() {
  if (template_ == nullptr) return false;
  trace_.header_got = std::fread(trace_.header, 1, kHeaderBytes, template_);
  std::fclose(template_);
  template_ = nullptr;
  // Unlike most stages this gives false to a look as well, as there is no size to paint with.
  // header_got still tells how many bytes there were.
  if (trace_.header_got < kHeaderBytes) {
    stop_with_name(RunEnding::template_short, "file %s too short for a bitmap header\n",
                   trace_.names[0].name.c_str());
    return false;
  }
  trace_.header_read = true;
  trace_.size = header_size(trace_.header);
  return true;
}

void Run::record_fault(const PixelResult& result) {
  PaintRecord& paint = trace_.paint;
  paint.fault = result.fault;
  if (result.fault == nullptr) return;
  const uint64_t width = static_cast<uint64_t>(trace_.size.width);
  paint.fault_pixel = static_cast<uint64_t>(result.fault_pixel);
  paint.fault_x = static_cast<int32_t>(paint.fault_pixel % width);
  paint.fault_y = static_cast<int32_t>(paint.fault_pixel / width);
  paint.fault_rule = result.fault_site.rule;
  paint.fault_role = result.fault_site.role;
  paint.fault_text = result.fault_site.text;
}

void Run::paint() {
  PaintRecord& paint = trace_.paint;
  const RuleTable& table = trace_.rule_table;
  const ImageSize size = trace_.size;
  const uint64_t pixels = static_cast<uint64_t>(size.width) * static_cast<uint64_t>(size.height);
  if (!look_) {
    encode_header(trace_.header, *buffer_);
    CountedSink counted(*output_);
    const PixelResult result = files_.paint(table, trace_.compiled, size, *buffer_, counted);
    paint.painted = true;
    paint.bytes = counted.count;
    paint.write_failed = result.write_failed;
    record_fault(result);
    return;
  }
  // A look paints only to find the first fault: without one, every pixel is
  // written.
  const RunTrace* before = options_.painted_before;
  const bool proof = before != nullptr && !options_.facts && options_.pixel_copy == nullptr &&
                     !before->paint.after_stop;
  if (proof && routes_alike(*before, trace_)) {
    paint = before->paint;
    paint.after_stop = stopped_;
    return;
  }
  paint.after_stop = stopped_;
  // The output's writes meet the file-size limit the run would inherit.
  const uint64_t limit = output_open_ ? files_.output_size_limit() : kNoSizeLimit;
  PixelCopy* const copy = options_.pixel_copy;
  const bool fault_free = !trace_.compiled->can_fault ||
                          (proof && options_.known_fault_stands && fault_stands(*before, trace_));
  if (fault_free && copy == nullptr) {
    paint.bytes = kHeaderBytes + 3 * pixels;
    paint.write_failed = paint.bytes > limit;
    if (options_.facts) gather_look_facts();
    return;
  }
  // The header goes first as in the tool's run, so that the blocks handed to
  // the sink, and the write a limit fails, are the tool's.
  encode_header(trace_.header, *buffer_);
  CountingSink counted;
  counted.limit = limit;
  if (copy != nullptr) copy->begin(size);
  CopyingSink copying(counted, copy);
  PaintOptions paint_options;
  // Up to the bound the painting that finds the fault gathers the facts too;
  // above it they come from a sample of rows once no fault was found.
  const bool whole = options_.facts && pixels <= options_.facts_pixel_bound;
  if (whole) trace_.facts.emplace();
  paint_options.facts = whole ? &trace_.facts->facts : nullptr;
  const PixelResult result = whole || copy != nullptr
                                 ? generate_pixels(table, size, *buffer_, copying, paint_options, trace_.compiled)
                                 : find_fault(counted, limit);
  if (whole) trace_.facts->before_fault = result.fault != nullptr;
  if (options_.facts && !whole && result.fault == nullptr) gather_look_facts();
  paint.painted = true;
  paint.bytes = counted.count + buffer_->fill;
  paint.write_failed = result.write_failed;
  record_fault(result);
}

// A look past bad lines paints the rules it read as if those lines were
// mended away, only to find the fault rulepaint would meet then: no facts,
// no copy of the pixels, nothing where no text can fault.
void Run::paint_past_bad_lines() {
  if (!trace_.compiled->can_fault) return;
  PaintRecord& paint = trace_.paint;
  paint.after_stop = true;
  encode_header(trace_.header, *buffer_);
  CountingSink counted;
  const PixelResult result = find_fault(counted, kNoSizeLimit);
  paint.painted = true;
  paint.bytes = counted.count + buffer_->fill;
  record_fault(result);
}

PixelResult Run::find_fault(CountingSink& counted, uint64_t limit) {
  const RuleTable& table = trace_.rule_table;
  const ImageSize size = trace_.size;
  const uint64_t width = static_cast<uint64_t>(size.width);
  const uint64_t pixels = width * static_cast<uint64_t>(size.height);
  if (options_.bands > 0) {
    // One band's rows; the bytes before them count as painted, so that the
    // band's bytes are those of the whole painting up to its fault.
    const int32_t bands = options_.bands;
    const int32_t band = std::clamp(options_.band, 0, bands - 1);
    const auto row = [&](int32_t k) { return static_cast<int32_t>(int64_t{k} * size.height / bands); };
    const int32_t first = row(band);
    counted.count += 3 * width * static_cast<uint64_t>(first);
    const BandResult painted = paint_rows(table, size, first, row(band + 1) - first, counted, trace_.compiled);
    PixelResult result;
    result.fault = painted.fault;
    result.write_failed = painted.write_failed;
    if (painted.fault != nullptr) {
      result.fault_pixel = static_cast<int64_t>(width * static_cast<uint64_t>(first)) + painted.fault_pixel;
      result.fault_site = painted.fault_site;
    }
    return result;
  }
  const BandsPainted* bands = options_.bands_painted;
  const bool taken = bands != nullptr && bands->size.width == size.width &&
                     bands->size.height == size.height && kHeaderBytes + 3 * pixels <= limit;
  if (taken && bands->fault_x < 0) {
    counted.count += 3 * pixels;
    return {};
  }
  if (taken && bands->fault_x < size.width && bands->fault_y >= 0 && bands->fault_y < size.height) {
    // The fault's row up to it is painted here: the bands said no pixel before it faults.
    CountingSink row;
    const BandResult met = paint_rows(table, size, bands->fault_y, 1, row, trace_.compiled);
    if (met.fault != nullptr && met.fault_pixel == bands->fault_x) {
      const uint64_t at = width * static_cast<uint64_t>(bands->fault_y) + static_cast<uint64_t>(bands->fault_x);
      counted.count += 3 * at;
      PixelResult result;
      result.fault = met.fault;
      result.fault_pixel = static_cast<int64_t>(at);
      result.fault_site = met.fault_site;
      return result;
    }
  }
  return generate_pixels(table, size, *buffer_, counted, PaintOptions{}, trace_.compiled);
}

// Facts of a painting no fault stops: every row up to the bound, above it
// evenly spaced rows.
void Run::gather_look_facts() {
  const ImageSize size = trace_.size;
  const uint64_t pixels = static_cast<uint64_t>(size.width) * static_cast<uint64_t>(size.height);
  FactsRecord& record = trace_.facts.emplace();
  if (pixels == 0) return;
  const uint64_t bound = std::max<uint64_t>(options_.facts_pixel_bound, 1);
  std::vector<RowRange> rows;
  if (pixels > bound) {
    // Rows enough for about `bound` pixels, chosen so that no period of y
    // aliases with them.
    const uint64_t wanted = std::max<uint64_t>(bound / static_cast<uint64_t>(size.width), 1);
    record.rows_used = static_cast<int32_t>(std::min<uint64_t>(wanted, static_cast<uint64_t>(size.height)));
    record.row_step = static_cast<int32_t>((size.height + record.rows_used / 2) / record.rows_used);
    rows = sample_rows(size.height, record.rows_used);
  }
  record.facts = gather_facts(trace_.rule_table, size, rows, 0, trace_.compiled).facts;
  if (record.rows_used == 0 || pixels > options_.whole_facts_bound ||
      !shows_dead_part(record.facts, trace_.rule_table)) {
    return;
  }
  const FactsResult painted = gather_facts(trace_.rule_table, size, {}, 0, trace_.compiled);
  if (painted.fault == nullptr) trace_.whole_facts.emplace().facts = painted.facts;
}

int Run::go() {
  trace_.mode = options_.mode;
  if (!open_config()) return trace_.status;
  std::unique_ptr<TextInput> input(look_ ? new TextInput(*source_) : new TextInput(config_));
  input_ = input.get();
  if (look_) input->record_pieces(&trace_.pieces, &trace_.config_bytes);

  read_name_line(*input, 0);
  if (!open_template()) return trace_.status;
  read_name_line(*input, 1);
  if (!open_output()) return trace_.status;
  // An ending among the names leaves the rules to a look, not the tool.
  const bool rules_good = read_rules(*input);
  if (look_) note_config_reading();
  if (!rules_good && !look_) return trace_.status;
  if (config_ != nullptr) std::fclose(config_);
  config_ = nullptr;
  if (!read_header() && !look_) return trace_.status;
  if (look_) know_texts(trace_);

  const bool readable =
      trace_.header_read && trace_.rules_read && trace_.rule_table.last_rule >= 0;
  // What a look's readers read, bad lines or not; the tool compiles only to paint.
  if (look_ && readable) trace_.compiled = compile_rules(trace_.rule_table, trace_.size);
  const uint64_t bytes = kHeaderBytes + 3ull * static_cast<uint64_t>(trace_.size.width) *
                                            static_cast<uint64_t>(trace_.size.height);
  const bool over_limit = options_.byte_limit != 0 && bytes > options_.byte_limit;
  if (look_ && readable && trace_.first_bad_line != 0) {
    // The caller's limit bounds this painting as every other.
    if (!over_limit) paint_past_bad_lines();
    return stop(RunEnding::complete, nullptr), trace_.status;
  }
  const bool can_paint = readable && trace_.first_bad_line == 0;
  if (!can_paint) return stop(RunEnding::complete, nullptr), trace_.status;
  if (over_limit && !stopped_) {
    stop(RunEnding::over_limit, nullptr);
    return trace_.status;
  }
  if (!look_) trace_.compiled = compile_rules(trace_.rule_table, trace_.size);
  paint();
  const PaintRecord& paint = trace_.paint;
  if (trace_.output_opened && !paint.after_stop) {
    // A file keeps no byte past its size limit.
    trace_.output_bytes = std::min(paint.bytes, look_ ? files_.output_size_limit() : kNoSizeLimit);
  }
  if (paint.fault != nullptr) {
    stop(RunEnding::evaluation_fault, paint.fault);
    return trace_.status;
  }
  const bool closed = !output_open_ || files_.close_output();
  output_open_ = false;
  if (paint.write_failed || !closed) {
    stop_with_name(RunEnding::write_failed, "file %s write failed\n", trace_.names[1].name.c_str());
    return trace_.status;
  }
  stop(RunEnding::complete, nullptr);
  return trace_.status;
}

class StdoutMessages final : public MessageSink {
 public:
  void print(const char* message) override { std::fputs(message, stdout); }
};

}  // namespace

PixelResult RunFiles::paint(const RuleTable& table, std::shared_ptr<const CompiledRules> rules,
                            ImageSize size, OutputBuffer& buffer, ByteSink& sink) {
  return generate_pixels(table, size, buffer, sink, PaintOptions{}, std::move(rules));
}

const OpenRecord* RunTrace::open_of(FileRole role) const {
  for (const OpenRecord& open : opens) {
    if (open.role == role) return &open;
  }
  return nullptr;
}

const RuleLineRecord* RunTrace::line_of(int rule, TextRole role) const {
  // Only a look fills rules, so after a tool's run the answer is nullptr for any rule.
  if (rule < 0 || rule >= static_cast<int>(rules.size())) return nullptr;
  const RuleRecord& r = rules[static_cast<size_t>(rule)];
  const int index = role == TextRole::condition   ? r.if_line
                    : role == TextRole::then_text ? r.then_line
                                                  : r.else_line;
  return index < 0 ? nullptr : &rule_lines[static_cast<size_t>(index)];
}

TextPlace text_place(const RuleLineRecord& line, int text) {
  const RuleLineReport& r = line.report;
  return {line.line, line.column + r.text_begin[text],
          line.column + std::max(r.text_begin[text], r.text_end[text] - 1)};
}

TextPlace RunTrace::place_of(int rule, TextRole role, int text) const {
  const RuleLineRecord* line = line_of(rule, role);
  return line == nullptr ? TextPlace{} : text_place(*line, role == TextRole::condition ? 0 : text);
}

RunEnding output_is_input(RunFiles& files, const char* output_name, std::FILE* config,
                          std::FILE* template_stream) {
  struct stat output {};
  // A name that does not exist yet cannot be an input; complete here means only that there is no
  // clash.
  if (!files.stat_name(output_name, output) || !S_ISREG(output.st_mode)) {
    return RunEnding::complete;
  }
  struct stat input {};
  // Compares with the open stream, so the file being read counts, however the output's name is
  // spelled.
  if (config != nullptr && fstat(fileno(config), &input) == 0 && same_file(output, input)) {
    return RunEnding::output_is_config;
  }
  if (template_stream != nullptr && fstat(fileno(template_stream), &input) == 0 &&
      same_file(output, input)) {
    return RunEnding::output_is_template;
  }
  return RunEnding::complete;
}

int run_job(RunFiles& files, MessageSink* messages, const RunOptions& options, RunTrace& trace) {
  trace = RunTrace{};
  // The temporary Run is destroyed before this function returns, so its streams are closed by the
  // time the caller sees the trace.
  return Run(files, messages, options, trace).go();
}

// The buffer must hold kNameLineBytes. Makes the same cut as Run::read_name_line, without a
// record.
void read_name(TextInput& input, char* name) {
  if (!input.read_line(name, kNameLineBytes)) {
    name[0] = '\0';
    return;
  }
  size_t length = std::strlen(name);
  if (length > 0 && name[length - 1] == '\n') name[length - 1] = '\0';
}

RealFiles::~RealFiles() {
  close_output();
}

// A directory opens for reading on POSIX systems but holds no file: count it
// as a failed open.
std::FILE* RealFiles::open_for_reading(const char* name) {
  std::FILE* stream = std::fopen(name, "rb");
  if (stream != nullptr && is_directory(stream)) {
    std::fclose(stream);
    return nullptr;
  }
  return stream;
}

bool RealFiles::stat_name(const char* name, struct stat& info) {
  return ::stat(name, &info) == 0;
}

ByteSink* RealFiles::open_output(const char* name) {
  output_ = std::fopen(name, "wb");
  if (output_ == nullptr) return nullptr;
  // Pixels leave in large blocks of our own, so a failed write shows at the
  // block that failed rather than at some later flush.
  std::setvbuf(output_, nullptr, _IONBF, 0);
  sink_ = FileSink(output_);
  // Points to a member, so the caller does not own it, and the next open_output replaces its
  // contents.
  return &sink_;
}

bool RealFiles::close_output() {
  if (output_ == nullptr) return true;
  const bool closed = std::fclose(output_) == 0;
  // Reset even when closing failed, because the stream is gone after fclose either way; a second
  // call then reports success.
  output_ = nullptr;
  return closed;
}

int run_rulepaint() {
  // The record is made once per run before it starts: the rule table is too
  // large for a small stack (a WebAssembly one above all).
  const std::unique_ptr<RunTrace> trace(new RunTrace);
  RealFiles files;
  StdoutMessages messages;
  return run_job(files, &messages, RunOptions{}, *trace);
}

RunReport run_rulepaint_in_process() {
  RunReport report;
  const std::unique_ptr<RunTrace> trace(new RunTrace);
  RealFiles files;
  // Without a message sink the text still collects in the trace, from where it is copied below.
  report.status = run_job(files, nullptr, RunOptions{}, *trace);
  report.printed = trace->printed;
  return report;
}

std::unique_ptr<const RunTrace> look_at_run(const std::string& config_path, RunOptions options) {
  std::unique_ptr<RunTrace> trace(new RunTrace);
  LookFiles files(config_path);
  // Overrides the caller's mode, so no choice of options can turn this into a run that writes.
  options.mode = RunMode::look;
  run_job(files, nullptr, options, *trace);
  return trace;
}

}  // namespace rulepaint
