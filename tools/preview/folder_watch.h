// Waits for a change to named files, the way editors save them: written in
// place, written to a new file renamed over the old, or deleted and made
// again. One wait ends once a burst of changes has gone quiet.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace rulepaint::preview {

class FolderWatch {
 public:
  FolderWatch();
  ~FolderWatch();
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  // False when the system gave no way to watch.
  bool ok() const { return fd_ >= 0; }
  // Watches `paths` (files, by their folder) from now on, instead of the
  // files watched before.
  void watch(const std::vector<std::string>& paths);

  enum class Wake { changed, interrupted, failed };
  // Blocks until a watched file changes and no further change comes for
  // `quiet`, or until `interrupt_fd` becomes readable.
  Wake wait(std::chrono::milliseconds quiet, int interrupt_fd);

 private:
  struct Folder {
    int wd = -1;
    std::string path;
    std::vector<std::string> names;
  };
  // Whether the events read now name a watched file; false when none were read.
  bool read_events(bool& named);

  int fd_ = -1;
  std::vector<Folder> folders_;
};

}  // namespace rulepaint::preview
