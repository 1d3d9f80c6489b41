#include "preview/folder_watch.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace rulepaint::preview {
namespace {

// The folder and the name of `path` as the system resolves it from here.
std::pair<std::string, std::string> split(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// Every way a name's bytes change under it: a write that ends (not each
// write, so that a file is read once it is whole), a file renamed onto it or
// away, its removal, and the folder itself going.
constexpr uint32_t kEvents =
    IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF;

}  // namespace

FolderWatch::FolderWatch() : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

FolderWatch::~FolderWatch() {
  if (fd_ >= 0) close(fd_);
}

void FolderWatch::watch(const std::vector<std::string>& paths) {
  if (fd_ < 0) return;
  std::vector<Folder> folders;
  for (const std::string& path : paths) {
    if (path.empty()) continue;
    auto [folder, name] = split(path);
    // clang (before C++20's rule was taken up) captures no structured binding.
    auto known = std::find_if(folders.begin(), folders.end(),
                              [&folder = folder](const Folder& f) { return f.path == folder; });
    if (known == folders.end()) {
      folders.push_back({-1, folder, {}});
      known = folders.end() - 1;
    }
    known->names.push_back(name);
  }
  // inotify gives one descriptor per folder, so a folder watched before and
  // now keeps it.
  for (Folder& folder : folders) folder.wd = inotify_add_watch(fd_, folder.path.c_str(), kEvents);
  for (const Folder& old : folders_) {
    const bool kept = std::any_of(folders.begin(), folders.end(),
                                  [&](const Folder& f) { return f.wd == old.wd; });
    if (!kept && old.wd >= 0) inotify_rm_watch(fd_, old.wd);
  }
  folders_ = std::move(folders);
}

bool FolderWatch::read_events(bool& named) {
  alignas(inotify_event) char buffer[64 * (sizeof(inotify_event) + NAME_MAX + 1)];
  bool any = false;
  for (;;) {
    const ssize_t got = read(fd_, buffer, sizeof buffer);
    if (got <= 0) return any;
    any = true;
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      for (const Folder& folder : folders_) {
        if (folder.wd != event->wd) continue;
        if ((event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_Q_OVERFLOW)) != 0) named = true;
        if (event->len == 0) continue;
        const std::string name = event->name;
        if (std::find(folder.names.begin(), folder.names.end(), name) != folder.names.end()) {
          named = true;
        }
      }
      if ((event->mask & IN_Q_OVERFLOW) != 0) named = true;
    }
  }
}

FolderWatch::Wake FolderWatch::wait(std::chrono::milliseconds quiet, int interrupt_fd) {
  using Clock = std::chrono::steady_clock;
  bool changed = false;
  Clock::time_point last{};  // of the latest change to a watched name
  for (;;) {
    // Before a change: wait for ever; after one, until the burst is over.
    int timeout = -1;
    if (changed) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(last + quiet - Clock::now());
      if (left.count() <= 0) return Wake::changed;
      timeout = static_cast<int>(left.count());
    }
    pollfd fds[2] = {{fd_, POLLIN, 0}, {interrupt_fd, POLLIN, 0}};
    const int got = poll(fds, 2, timeout);
    if (got < 0) {
      if (errno == EINTR) continue;
      return Wake::failed;
    }
    if ((fds[1].revents & POLLIN) != 0) return Wake::interrupted;
    bool named = false;
    if (got > 0) read_events(named);
    if (named) {
      changed = true;
      last = Clock::now();
    }
  }
}

}  // namespace rulepaint::preview
