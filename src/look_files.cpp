#include "look_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace rulepaint {

namespace {

constexpr long kProcMagic = 0x9fa0;      // the file system of /proc
constexpr long kSysfsMagic = 0x62656572;  // the file system of /sys

// What a name reaches through the reading process's own entries of /proc:
// nothing of its own, one of its descriptors, or another of its files.
struct OwnName {
  enum Kind : uint8_t { none, descriptor, own_file } kind = none;
  int descriptor_number = -1;
};

bool all_digits(const std::string& s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

// Follows `path` link by link, as the system would, until it meets
// /proc/<this process>: /dev/fd/7, /dev/stdout, /proc/self/fd/9 and
// /proc/thread-self/... all lead there, and their targets are this
// process's, not rulepaint's.
OwnName own_name(std::string path) {
  const std::string self = "/proc/" + std::to_string(getpid());
  for (int hops = 0; hops < 40; ++hops) {
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    char resolved[PATH_MAX];
    if (realpath(dir.c_str(), resolved) == nullptr) return {};
    const std::string real = resolved;
    const std::string full = (real == "/" ? "" : real) + "/" + base;
    const bool fd_folder =
        real == self + "/fd" ||
        (real.rfind(self + "/task/", 0) == 0 && real.size() > 3 &&
         real.compare(real.size() - 3, 3, "/fd") == 0);
    if (fd_folder) {
      if (!all_digits(base) || base.size() > 9) return {OwnName::own_file, -1};
      return {OwnName::descriptor, std::atoi(base.c_str())};
    }
    if (full == self || full.rfind(self + "/", 0) == 0) return {OwnName::own_file, -1};
    struct stat link {};
    char target[PATH_MAX];
    if (lstat(full.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return {};
    const ssize_t length = readlink(full.c_str(), target, sizeof target - 1);
    if (length <= 0) return {};
    const std::string to(target, static_cast<size_t>(length));
    path = to[0] == '/' ? to : real + "/" + to;
  }
  return {};
}

const char* stream_name(int descriptor) {
  return descriptor == 0 ? "standard input" : descriptor == 1 ? "standard output" : "standard error";
}

// The file-size limit a process started from this one inherits.
uint64_t inherited_size_limit() {
  rlimit limit {};
  if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kNoSizeLimit;
  return static_cast<uint64_t>(limit.rlim_cur);
}

}  // namespace

LookFiles::LookFiles(const std::string& config_path) : config_path_(config_path) {
  const size_t slash = config_path.rfind('/');
  if (slash != std::string::npos) folder_ = config_path.substr(0, slash + 1);
}

std::string LookFiles::resolve(const char* name) const {
  if (*name == '\0') return "";
  if (*name == '/') return name;
  return folder_ + name;
}

// config.txt of the folder, however written (./config.txt, sub/../config.txt,
// a link to the folder), is the rule file itself. The name's folder is looked
// up as the system looks it up: through a folder that does not exist, or a
// link that leads elsewhere, the name is not the folder's config.txt.
std::string LookFiles::path_of(const char* name) const {
  std::string path = resolve(name);
  const OwnName own = own_name(path);
  if (own.kind == OwnName::descriptor && !descriptor_file(own.descriptor_number).empty()) {
    return descriptor_file(own.descriptor_number);
  }
  const size_t slash = path.rfind('/');
  const size_t last = slash == std::string::npos ? 0 : slash + 1;
  if (path.compare(last, std::string::npos, "config.txt") != 0) return path;
  const std::string parent = last == 0 ? "." : path.substr(0, last);
  struct stat there {};
  struct stat here {};
  const bool in_folder = ::stat(parent.c_str(), &there) == 0 &&
                         ::stat(folder_.empty() ? "." : folder_.c_str(), &here) == 0 &&
                         there.st_dev == here.st_dev && there.st_ino == here.st_ino;
  return in_folder ? config_path_ : path;
}

bool LookFiles::names_a_file(const std::string& path) {
  limit_ = kNoSizeLimit;
  reason_ = path.empty() ? "the name is empty" : "";
  would_wait_ = false;
  certain_ = true;
  note_.clear();
  near_.clear();
  return !path.empty();
}

void LookFiles::describe_last_open(OpenRecord& open) {
  open.reason = reason_;
  open.would_wait = would_wait_;
  open.certain = certain_;
  open.note = note_;
  open.size_limit = limit_;
  open.near_name = near_;
}

std::string LookFiles::near_file(const std::string& name) const {
  auto regular = [&](const std::string& candidate) {
    struct stat info {};
    return !candidate.empty() && candidate != name &&
           ::stat((folder_ + candidate).c_str(), &info) == 0 && S_ISREG(info.st_mode);
  };
  auto trimmed = [](std::string s) {
    const size_t b = s.find_first_not_of(" \t");
    const size_t e = s.find_last_not_of(" \t");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
  };
  // "t.bmp" or 't.bmp'.
  if (name.size() > 2 && (name.front() == '"' || name.front() == '\'') && name.back() == name.front() &&
      regular(name.substr(1, name.size() - 2))) {
    return name.substr(1, name.size() - 2);
  }
  // template: t.bmp
  if (const size_t colon = name.find(':'); colon != std::string::npos && regular(trimmed(name.substr(colon + 1)))) {
    return trimmed(name.substr(colon + 1));
  }
  // t.bmp out.bmp
  if (const size_t blank = name.find_first_of(" \t"); blank != std::string::npos && regular(name.substr(0, blank))) {
    return name.substr(0, blank);
  }
  // T.bmp for t.bmp: the one file whose name differs only in case.
  if (name.find('/') == std::string::npos) {
    auto lower = [](std::string s) {
      for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return s;
    };
    std::string found;
    if (DIR* dir = ::opendir(folder_.empty() ? "." : folder_.c_str())) {
      while (const dirent* entry = ::readdir(dir)) {
        if (lower(entry->d_name) == lower(name) && regular(entry->d_name)) found = entry->d_name;
      }
      ::closedir(dir);
    }
    return found;
  }
  return {};
}


// A shell starts a program with descriptors 0, 1 and 2 alone; rulepaint then
// opens config.txt (3) and the template (4), which stay open while it opens
// the output.
std::string LookFiles::descriptor_file(int n) const {
  if (n == 3) return config_path_;
  if (n == 4) return template_path_;
  return "";
}

LookFiles::OwnVerdict LookFiles::judge_own_name(const char* name, FileRole role) {
  const std::string path = resolve(name);
  const OwnName own = own_name(path);
  if (own.kind == OwnName::none) return OwnVerdict::none;
  certain_ = false;
  const bool output = role == FileRole::output;
  const std::string shown = "'" + path + "'";
  if (own.kind == OwnName::own_file) {
    // Its bytes are the look's own: read them, and say they are not rulepaint's.
    note_ = shown + " is a file of the process that opens it, so rulepaint " +
            (output ? "writes to its own" : "reads its own") + ", not what this check sees";
    return OwnVerdict::go_on;
  }
  const int n = own.descriptor_number;
  const std::string number = std::to_string(n);
  if (n > 2) {
    const std::string held = descriptor_file(n);
    const std::string as_usual =
        ": the forecast is of rulepaint started with only descriptors 0, 1 and 2 open, as a "
        "shell starts it";
    if (!held.empty()) {
      note_ = shown + " is rulepaint's own descriptor " + number + ", which then holds " +
              (n == 3 ? "config.txt" : "the template") + as_usual;
      return OwnVerdict::go_on;
    }
    reason_ = "it names rulepaint's own descriptor " + number +
              ", which is not open when rulepaint is started as usual";
    note_ = shown + " is rulepaint's own descriptor " + number + as_usual +
            "; started with descriptor " + number + " open, it " +
            (output ? "writes" : "reads") + " there";
    return OwnVerdict::unopened;
  }
  if (output) {
    note_ = shown + " is rulepaint's own " + stream_name(n) + ": the picture goes there" +
            (n == 1 ? ", together with what rulepaint prints" : "") +
            ", and whether it can be written depends on where that leads when rulepaint runs";
    return OwnVerdict::opened;
  }
  reason_ = std::string("it is rulepaint's own ") + stream_name(n) +
            ": rulepaint would wait here for input, or read what it is given there";
  note_ = shown + " is rulepaint's own " + stream_name(n) +
          ": what rulepaint reads there depends on how it is started, so this check reads "
          "nothing of it";
  would_wait_ = true;
  return OwnVerdict::unopened;
}

std::string LookFiles::forecast_note(const char* name) {
  const bool was_certain = certain_;
  const std::string was_note = note_;
  const std::string was_reason = reason_;
  const bool was_waiting = would_wait_;
  judge_own_name(name, FileRole::output);
  std::string note = note_;
  certain_ = was_certain;
  note_ = was_note;
  reason_ = was_reason;
  would_wait_ = was_waiting;
  return note;
}

// rulepaint's own open and read would block on a FIFO until a writer comes,
// and on a device until it has something to give; a look must not.
std::FILE* LookFiles::open_unless_waiting(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode)) {
    reason_ = "it is a FIFO (named pipe), and rulepaint would wait here for a writer";
    would_wait_ = true;
    return nullptr;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  if (fstat(fd, &info) == 0 && S_ISCHR(info.st_mode)) {
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, 0) == 0) {
      ::close(fd);
      reason_ = "it is a device with nothing to read yet, and rulepaint would wait here for input";
      would_wait_ = true;
      return nullptr;
    }
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  std::FILE* stream = fdopen(fd, "rb");
  if (stream == nullptr) ::close(fd);
  return stream;
}

// Opening a FIFO waits for a writer: config.txt is opened without waiting,
// and its reading (run control's) waits only a while for its bytes.
std::FILE* LookFiles::open_config(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat info {};
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  }
  std::FILE* stream = fdopen(fd, "rb");
  if (stream == nullptr) ::close(fd);
  return stream;
}

std::FILE* LookFiles::open_for_reading(const char* name) {
  const std::string path = path_of(name);
  if (!names_a_file(path)) return nullptr;
  // The first open is config.txt's, given as a path of its own.
  const bool is_template = reads_++ > 0;
  if (is_template && judge_own_name(name, FileRole::template_file) == OwnVerdict::unopened) {
    return nullptr;
  }
  std::FILE* stream = path == config_path_ ? open_config(path) : open_unless_waiting(path);
  if (would_wait_) return nullptr;
  if (stream == nullptr) {
    const int error = errno;
    reason_ = std::strerror(error);
    // A file manager that hides extensions makes "config.txt.txt" of a
    // config.txt saved with its own ".txt" typed in.
    const size_t dot = path.rfind('.');
    const size_t slash = path.rfind('/');
    struct stat twice {};
    if (error == ENOENT && dot != std::string::npos && (slash == std::string::npos || dot > slash) &&
        ::stat((path + path.substr(dot)).c_str(), &twice) == 0 && S_ISREG(twice.st_mode)) {
      const std::string base = path.substr(slash == std::string::npos ? 0 : slash + 1);
      reason_ += "; but '" + base + path.substr(dot) + "' is there: its name ends in '" +
                 path.substr(dot) + "' twice (file managers often hide the last one); rename it to '" +
                 base + "'";
    }
    if (error == ENOENT && is_template) near_ = near_file(name);
    return nullptr;
  }
  struct stat info {};
  if (fstat(fileno(stream), &info) == 0 && S_ISDIR(info.st_mode)) {
    std::fclose(stream);
    reason_ = "it is a folder";
    return nullptr;
  }
  if (is_template) template_path_ = path;
  return stream;
}

bool LookFiles::stat_name(const char* name, struct stat& info) {
  // A descriptor of rulepaint's own that holds no file it opened is none
  // of the look's: what the look has open there says nothing of it.
  const OwnName own = own_name(resolve(name));
  if (own.kind == OwnName::descriptor && descriptor_file(own.descriptor_number).empty()) {
    return false;
  }
  const std::string path = path_of(name);
  return !path.empty() && ::stat(path.c_str(), &info) == 0;
}

namespace {

// Whether writing to the existing `path` succeeds as a file's writes do: a
// device other than /dev/null, or a file the kernel makes up, may refuse or
// take bytes in its own way.
bool writes_are_certain(const std::string& path, const struct stat& info) {
  if (S_ISCHR(info.st_mode)) {
    struct stat null {};
    return ::stat("/dev/null", &null) == 0 && S_ISCHR(null.st_mode) && null.st_rdev == info.st_rdev;
  }
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved) == nullptr) return true;
  const std::string real = resolved;
  return real.rfind("/proc/", 0) != 0 && real.rfind("/sys/", 0) != 0;
}

}  // namespace

bool LookFiles::judge_existing_output(const std::string& path, const struct stat& info) {
  if (S_ISDIR(info.st_mode)) {
    reason_ = "it is a folder";
    return false;
  }
  if (S_ISSOCK(info.st_mode)) {
    reason_ = "it is a socket, which no program opens as a file";
    return false;
  }
  if (access(path.c_str(), W_OK) != 0) {
    reason_ = std::strerror(errno);
    return false;
  }
  if (S_ISFIFO(info.st_mode)) {
    // Opening a FIFO to write waits for a reader; looking for one by opening
    // it would end the reader's input, so the look does not.
    would_wait_ = true;
    certain_ = false;
    note_ = "'" + path + "' is a FIFO (named pipe): rulepaint would wait here for a reader, "
            "then write the picture to it; whether the writes succeed depends on that reader";
    return true;
  }
  if (!writes_are_certain(path, info)) {
    certain_ = false;
    if (note_.empty()) note_ = "rulepaint's writes to '" + path +
            "' cannot be forecast without writing: it is a device or a file the kernel makes "
            "up, which may refuse them; the forecast assumes they all succeed";
  }
  if (S_ISREG(info.st_mode)) limit_ = inherited_size_limit();
  return true;
}

// What opening for writing, creating or truncating, would meet: an existing
// file must be no folder and writable; a new one needs a folder to be
// written into, on a file system that lets files be made.
ByteSink* LookFiles::open_output(const char* name) {
  const std::string path = path_of(name);
  if (!names_a_file(path)) return nullptr;
  const OwnVerdict own = judge_own_name(name, FileRole::output);
  if (own == OwnVerdict::unopened) return nullptr;
  if (own == OwnVerdict::opened) {
    sink_ = CountingSink{};
    return &sink_;
  }
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) {
    if (!judge_existing_output(path, info)) return nullptr;
  } else {
    if (errno != ENOENT) {
      reason_ = std::strerror(errno);
      return nullptr;
    }
    // A dangling symbolic link is followed: opening creates the file it names.
    std::string created = path;
    for (int hops = 0; hops < 40; ++hops) {
      struct stat link {};
      char target[4096];
      if (lstat(created.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) break;
      const ssize_t length = readlink(created.c_str(), target, sizeof target - 1);
      if (length <= 0) break;
      const std::string to(target, static_cast<size_t>(length));
      const size_t at = created.rfind('/');
      created = to[0] == '/' || at == std::string::npos ? to : created.substr(0, at + 1) + to;
    }
    if (created.back() == '/') {
      reason_ = "no folder of that name exists";
      return nullptr;
    }
    const size_t slash = created.rfind('/');
    const std::string parent = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : created.substr(0, slash);
    struct stat folder {};
    if (::stat(parent.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)) {
      reason_ = "its folder does not exist";
      return nullptr;
    }
    // The kernel makes up every file of /proc and /sys: none is made there
    // by opening, whatever the folder's permissions say.
    struct statfs system {};
    if (statfs(parent.c_str(), &system) == 0 &&
        (system.f_type == kProcMagic || system.f_type == kSysfsMagic)) {
      reason_ = std::string("its folder is in ") +
                (system.f_type == kProcMagic ? "/proc" : "/sys") +
                ", whose files the kernel makes up: no new file can be made there";
      return nullptr;
    }
    if (access(parent.c_str(), W_OK | X_OK) != 0) {
      reason_ = std::string("its folder: ") + std::strerror(errno);
      return nullptr;
    }
    limit_ = inherited_size_limit();
  }
  sink_.count = 0;
  sink_.limit = limit_;
  return &sink_;
}

}  // namespace rulepaint
