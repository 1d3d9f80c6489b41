#include "folder_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "image/bitmap_header.h"

namespace rulepaint::engine {

namespace {

// Linux's own limit on the links one name may pass through.
constexpr int kMaxLinks = 40;

bool starts_with(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// The parts of `text` between '/', pushed so that the first comes off the
// back of `todo` first.
void push_parts(const std::string& text, std::vector<std::string>& todo) {
  std::vector<std::string> parts;
  size_t from = 0;
  for (;;) {
    const size_t slash = text.find('/', from);
    parts.push_back(text.substr(from, slash == std::string::npos ? std::string::npos : slash - from));
    if (slash == std::string::npos) break;
    from = slash + 1;
  }
  for (auto part = parts.rbegin(); part != parts.rend(); ++part) todo.push_back(*part);
}

// The engine's own device for a host device, by its Linux numbers (1:3 null,
// 1:5 zero, 1:7 full, 1:8 random, 1:9 urandom); empty for any other.
std::string engine_device(dev_t rdev) {
  const unsigned major = (rdev >> 8) & 0xfff;
  const unsigned minor = (rdev & 0xff) | ((rdev >> 12) & 0xfff00);
  if (major != 1) return "";
  switch (minor) {
    case 3: return "/dev/null";
    case 5: return "/dev/zero";
    case 7: return "/dev/full";
    case 8: return "/dev/random";
    case 9: return "/dev/urandom";
    default: return "";
  }
}

// The devices of the engine's own /dev that behave as Linux's do.
bool stands_in(const std::string& path) {
  for (const char* device : {"/dev/null", "/dev/zero", "/dev/full", "/dev/random", "/dev/urandom",
                             "/dev/stdout", "/dev/stderr"}) {
    if (path == device) return true;
  }
  return false;
}

}  // namespace

std::string FolderFiles::resolve(const char* name, bool creating, int& error) {
  error = 0;
  const std::string text = name;
  if (text.empty()) {
    error = ENOENT;
    return "";
  }
  // A confined folder's absolute names are looked up in the engine's own
  // file system, where only its devices may be met.
  const std::string top = folder_.confined ? "" : folder_.host;
  const auto inside = [&](const std::string& path) {
    return path == folder_.start || starts_with(path, folder_.start + "/");
  };
  std::string path = text[0] == '/' ? top : folder_.start;
  bool left = folder_.confined && !inside(path);
  bool is_dir = true;
  bool missing = false;
  int links = 0;
  // A name that fails after it has left a confined folder is refused all the same: what
  // rulepaint would meet out there is not the call's to know.
  const auto fail = [&](int code) {
    error = code;
    if (left) escape(name, path);
    return std::string();
  };
  std::vector<std::string> todo;
  push_parts(text[0] == '/' ? text.substr(1) : text, todo);
  while (!todo.empty()) {
    const std::string part = todo.back();
    todo.pop_back();
    if (!is_dir) return fail(ENOTDIR);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (path != top) path.erase(path.rfind('/'));
      if (folder_.confined && !inside(path)) left = true;
      continue;
    }
    const std::string next = path + "/" + part;
    struct stat info {};
    if (::lstat(next.c_str(), &info) != 0) {
      error = errno;
      // A file that does not exist yet, the last part of the name: opening
      // it fails or creates it, as the inner files decide.
      if (error == ENOENT && todo.empty()) {
        error = 0;
        path = next;
        missing = true;
        break;
      }
      if (error == ENOENT && creating && todo.size() == 1 && todo.back().empty()) error = EISDIR;
      return fail(error);
    }
    if (S_ISLNK(info.st_mode)) {
      if (++links > kMaxLinks) return fail(ELOOP);
      char target[4096];
      const ssize_t length = ::readlink(next.c_str(), target, sizeof target - 1);
      if (length <= 0) return fail(length == 0 ? ENOENT : errno);
      const std::string to(target, static_cast<size_t>(length));
      if (to[0] == '/') {
        path = top;
        if (folder_.confined) left = true;
      }
      push_parts(to[0] == '/' ? to.substr(1) : to, todo);
      continue;
    }
    path = next;
    is_dir = S_ISDIR(info.st_mode);
    if (folder_.confined && !inside(path)) left = true;
  }
  if (path.empty()) path = "/";
  struct stat info {};
  const bool device = !missing && ::stat(path.c_str(), &info) == 0 && S_ISCHR(info.st_mode);
  if (left) {
    if (device && stands_in(path)) return path;
    return fail(EACCES);
  }
  if (device && !folder_.host.empty() && starts_with(path, folder_.host + "/")) {
    const std::string own = engine_device(info.st_rdev);
    if (own.empty()) {
      error = -1;
      last_.reason = "it is a device that is read here only by rulepaint itself, which may wait "
                     "for its input";
      last_.would_wait = true;
      last_.certain = false;
      return "";
    }
    return own;
  }
  return path == folder_.start + "/config.txt" ? folder_.config : path;
}

void FolderFiles::escape(const char* name, const std::string& path) {
  if (!escaped_.empty()) return;
  escaped_ = starts_with(path, "/dev/")
                 ? "the name " + std::string(name) +
                       " names a device that the engine cannot stand in for: it has /dev/null, "
                       "/dev/zero, /dev/full, /dev/random, /dev/urandom, /dev/stdout and /dev/stderr"
                 : "the name " + std::string(name) +
                       " leads out of the folder given to the call: the engine has only the files "
                       "it was given, and rulepaint would use a file outside them";
}

std::string FolderFiles::path_for(const char* name, bool creating) {
  own_reason_ = false;
  last_ = OpenRecord{};
  int error = 0;
  std::string path = resolve(name, creating, error);
  last_path_ = path;
  if (!path.empty()) return path;
  own_reason_ = true;
  if (error > 0) {
    // An output's missing folder is named as the checker names it on the real files.
    last_.reason = *name == '\0'                  ? "the name is empty"
                   : creating && error == ENOENT ? "its folder does not exist"
                                                 : std::strerror(error);
    errno = error;
  } else {
    errno = EACCES;
  }
  return "";
}

std::FILE* FolderFiles::open_for_reading(const char* name) {
  const std::string path = path_for(name, false);
  return path.empty() ? nullptr : inner_.open_for_reading(path.c_str());
}

bool FolderFiles::stat_name(const char* name, struct stat& info) {
  const std::string path = path_for(name, false);
  return !path.empty() && inner_.stat_name(path.c_str(), info);
}

ByteSink* FolderFiles::open_output(const char* name) {
  output_ = path_for(name, true);
  return output_.empty() ? nullptr : inner_.open_output(output_.c_str());
}

PixelResult FolderFiles::paint(const RuleTable& table, std::shared_ptr<const CompiledRules> rules,
                               ImageSize size, OutputBuffer& buffer, ByteSink& sink) {
  if (folder_.presize && !output_.empty()) {
    folder_.presize(output_, kHeaderBytes + 3 * static_cast<uint64_t>(size.width) * static_cast<uint64_t>(size.height));
  }
  return inner_.paint(table, std::move(rules), size, buffer, sink);
}

std::string FolderFiles::forecast_note(const char* name) {
  int error = 0;
  const std::string path = resolve(name, false, error);
  return inner_.forecast_note(path.empty() ? name : path.c_str());
}

void FolderFiles::describe_last_open(OpenRecord& open) {
  // A name of the real folder is said as the host's own path.
  const std::string& host = folder_.host;
  if (!host.empty() && last_path_.size() > host.size() && last_path_.compare(0, host.size(), host) == 0 &&
      last_path_[host.size()] == '/') {
    open.path = last_path_.substr(host.size());
  }
  if (!own_reason_) {
    inner_.describe_last_open(open);
    return;
  }
  open.reason = last_.reason;
  open.would_wait = last_.would_wait;
  open.certain = last_.certain;
  open.note = last_.certain ? "" : last_.reason;
}

}  // namespace rulepaint::engine
