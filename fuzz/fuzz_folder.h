// The folder a whole-run fuzz target works in, and how its input becomes that
// folder's files. Input: one control byte (bit 7: no template file; bit 6: a
// template shorter than a header, of (byte & 63) % 54 bytes), the 54 template
// bytes with width and height cut to at most 31, then config.txt, byte for byte.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz_check.h"
#include "image/bitmap_header.h"
#include "run_control.h"
#include "text_input.h"

namespace rulepaint::fuzzing {

// One folder under $TMPDIR (or /tmp) for every input of a process, made on
// first use and removed at exit; the current folder, where libFuzzer writes,
// is left alone between runs.
class WorkFolder {
 public:
  explicit WorkFolder(const char* stem) : stem_(stem) {}

  const std::string& path() {
    set_up();
    return path_;
  }
  // Empties the folder for the next input.
  void clear() {
    for (const auto& entry : std::filesystem::directory_iterator(path())) {
      std::filesystem::remove_all(entry.path());
    }
  }
  void enter() { check(chdir(path().c_str()) == 0, "chdir " + path_); }
  void leave() { check(fchdir(home_fd_) == 0, "fchdir"); }

 private:
  void set_up() {
    if (!path_.empty()) return;
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/" + stem_ + "-XXXXXX";
    check(mkdtemp(pattern.data()) != nullptr, "mkdtemp " + pattern);
    path_ = pattern;
    home_fd_ = open(".", O_RDONLY | O_DIRECTORY);
    check(home_fd_ >= 0, "open .");
    removed_at_exit() = path_;
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(removed_at_exit(), ignored);
    });
  }
  static std::string& removed_at_exit() {
    static std::string path;
    return path;
  }

  const char* stem_;
  std::string path_;
  int home_fd_ = -1;
};

inline std::string read_whole(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

inline void write_whole(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  check(f.good(), "write " + path);
}

// One input, taken apart, with config.txt written into the folder and its two
// name lines as run control reads them.
struct FolderInput {
  bool no_template = false;
  std::string template_bytes;
  std::string config;
  std::string template_name;
  std::string output_name;
};

inline FolderInput lay_out(const uint8_t* data, size_t size, const std::string& folder) {
  FolderInput in;
  const uint8_t control = size > 0 ? data[0] : 0;
  std::string header(kHeaderBytes, '\0');
  for (size_t i = 0; i < kHeaderBytes && 1 + i < size; ++i) {
    header[i] = static_cast<char>(data[1 + i]);
  }
  header[18] = static_cast<char>(header[18] & 31);
  header[19] = 0;
  header[22] = static_cast<char>(header[22] & 31);
  header[23] = 0;
  in.no_template = (control & 0x80) != 0;
  in.template_bytes =
      (control & 0x40) != 0 ? header.substr(0, (control & 63) % kHeaderBytes) : header;
  if (size > 1 + kHeaderBytes) {
    in.config.assign(reinterpret_cast<const char*>(data) + 1 + kHeaderBytes,
                     size - 1 - kHeaderBytes);
  }
  const std::string config_path = folder + "/config.txt";
  write_whole(config_path, in.config);

  std::FILE* f = std::fopen(config_path.c_str(), "rb");
  check(f != nullptr, "open config.txt");
  TextInput input(f);
  char name[kNameLineBytes];
  read_name(input, name);
  in.template_name = name;
  read_name(input, name);
  in.output_name = name;
  std::fclose(f);
  return in;
}

// Whether a name line names a file inside the folder, never a folder above it.
inline bool stays_inside(const std::string& name) {
  return name.find('/') == std::string::npos;
}

}  // namespace rulepaint::fuzzing
