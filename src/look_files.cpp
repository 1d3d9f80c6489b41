#include "look_files.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace rulepaint {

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
  reason_ = path.empty() ? "the name is empty" : "";
  would_wait_ = false;
  certain_ = true;
  return !path.empty();
}

void LookFiles::describe_last_open(OpenRecord& open) {
  open.reason = reason_;
  open.would_wait = would_wait_;
  open.certain = certain_;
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

std::FILE* LookFiles::open_for_reading(const char* name) {
  const std::string path = path_of(name);
  if (!names_a_file(path)) return nullptr;
  std::FILE* stream =
      path == config_path_ ? std::fopen(path.c_str(), "rb") : open_unless_waiting(path);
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
    return nullptr;
  }
  struct stat info {};
  if (fstat(fileno(stream), &info) == 0 && S_ISDIR(info.st_mode)) {
    std::fclose(stream);
    reason_ = "it is a folder";
    return nullptr;
  }
  return stream;
}

bool LookFiles::stat_name(const char* name, struct stat& info) {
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

// What opening for writing, creating or truncating, would meet: an existing
// file must be no folder and writable; a new one needs a folder to be
// written into.
ByteSink* LookFiles::open_output(const char* name) {
  const std::string path = path_of(name);
  if (!names_a_file(path)) return nullptr;
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) {
      reason_ = "it is a folder";
      return nullptr;
    }
    certain_ = writes_are_certain(path, info);
    if (access(path.c_str(), W_OK) != 0) {
      reason_ = std::strerror(errno);
      return nullptr;
    }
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
    if (access(parent.c_str(), W_OK | X_OK) != 0) {
      reason_ = std::string("its folder: ") + std::strerror(errno);
      return nullptr;
    }
  }
  sink_.count = 0;
  return &sink_;
}

}  // namespace rulepaint
