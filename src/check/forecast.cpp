#include "check/forecast.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "expr/program.h"

namespace rulepaint::check {

ForecastFiles::ForecastFiles(const std::string& config_path) : config_path_(config_path) {
  const size_t slash = config_path.rfind('/');
  if (slash != std::string::npos) folder_ = config_path.substr(0, slash + 1);
}

std::string ForecastFiles::resolve(const char* name) const {
  if (*name == '\0') return "";
  if (*name == '/') return name;
  return folder_ + name;
}

// config.txt of the folder, however written (./config.txt, sub/../config.txt,
// a link to the folder), is the rule file itself. The name's folder is looked
// up as the system looks it up: through a folder that does not exist, or a
// link that leads elsewhere, the name is not the folder's config.txt.
std::string ForecastFiles::path_of(const char* name) const {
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

bool ForecastFiles::names_a_file(const std::string& path) {
  reason_ = path.empty() ? "the name is empty" : "";
  return !path.empty();
}

std::FILE* ForecastFiles::open_for_reading(const char* name) {
  const std::string path = path_of(name);
  if (!names_a_file(path)) return nullptr;
  std::FILE* stream = std::fopen(path.c_str(), "rb");
  if (stream == nullptr) {
    reason_ = std::strerror(errno);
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

bool ForecastFiles::stat_name(const char* name, struct stat& info) {
  const std::string path = path_of(name);
  return !path.empty() && ::stat(path.c_str(), &info) == 0;
}

// What opening for writing, creating or truncating, would meet: an existing
// file must be no folder and writable; a new one needs a folder to be
// written into.
ByteSink* ForecastFiles::open_output(const char* name) {
  const std::string path = path_of(name);
  if (!names_a_file(path)) return nullptr;
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) {
      reason_ = "it is a folder";
      return nullptr;
    }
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

bool table_can_fault(const RuleTable& table) {
  // One program at a time: they are large, and only the verdict is kept.
  const std::unique_ptr<Program> program(new Program);
  auto faults = [&](const char* text) { return !compile_expression(text, *program); };
  for (int k = 0; k <= table.last_rule; ++k) {
    const Rule& rule = table.rules[k];
    if (faults(rule.condition)) return true;
    for (int i = 0; i < 3; ++i) {
      if (faults(rule.then_expr[i])) return true;
      if (rule.has_else != 0 && faults(rule.else_expr[i])) return true;
    }
  }
  return false;
}

PixelResult ForecastFiles::paint(const RuleTable& table, ImageSize size, OutputBuffer& buffer,
                                 ByteSink& sink) {
  if (table_can_fault(table)) return generate_pixels(table, size, buffer, sink);
  const uint64_t pixels = static_cast<uint64_t>(size.width) * static_cast<uint64_t>(size.height);
  sink_.count += buffer.fill + 3 * pixels;
  buffer.fill = 0;
  return {};
}

}  // namespace rulepaint::check
