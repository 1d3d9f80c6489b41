// What a run should do, worked out the plain way: every pixel in file order
// through the reference evaluator, and a whole run built on that. The pixel
// stage and the binary are compared against it. Header-only, so the fuzz
// targets share it without a library of their own.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "expr/evaluator.h"
#include "image/bitmap_header.h"
#include "rulepaint.h"
#include "rules/rule_reader.h"
#include "run_control.h"
#include "text_input.h"

namespace rulepaint::testing {

struct ReferenceImage {
  std::string pixels;  // the bytes of every pixel before the first faulting one
  std::string fault;   // that fault's message; empty when the image completed
  int fault_status = 0;
  FaultSite fault_site;  // the text that faulted
};

// Paints `size` pixel by pixel with evaluate_expression, up to the first
// fault, whose message ends the run with status 1.
inline ReferenceImage reference_pixels(const RuleTable& table, ImageSize size) {
  ReferenceImage image;
  expression_variables = {0, 0, size.width, size.height};
  const auto faulted = [&image](const ProgramValue& value, FaultSite site) {
    if (value.fault == nullptr) return false;
    image.fault = value.fault;
    image.fault_status = kFailureStatus;
    image.fault_site = site;
    return true;
  };
  for (int32_t y = 0; y < size.height; ++y) {
    for (int32_t x = 0; x < size.width; ++x) {
      expression_variables.x = x;
      expression_variables.y = y;
      const char(*texts)[kExpressionBytes] = nullptr;
      FaultSite branch;
      for (int k = 0; k <= table.last_rule && texts == nullptr; ++k) {
        const Rule& rule = table.rules[k];
        const ProgramValue condition = evaluate_expression(rule.condition);
        if (faulted(condition, FaultSite{k, TextRole::condition, 0})) return image;
        if (condition.value != 0) {
          texts = rule.then_expr;
          branch = FaultSite{k, TextRole::then_text, 0};
        } else if (rule.has_else != 0) {
          texts = rule.else_expr;
          branch = FaultSite{k, TextRole::else_text, 0};
        }
      }
      char pixel[3] = {0, 0, 0};
      for (int i = 0; texts != nullptr && i < 3; ++i) {
        const ProgramValue colour = evaluate_expression(texts[i]);
        if (faulted(colour, FaultSite{branch.rule, branch.role, i})) return image;
        pixel[i] = static_cast<char>(colour.value & 0xFF);
      }
      // Appended only once all three values exist: a fault keeps no part of its pixel.
      image.pixels.append(pixel, 3);
    }
  }
  return image;
}

// How a whole run ends and what it leaves in its output file.
struct RunOutcome {
  std::string out;             // standard output
  int status = 0;              // exit status
  std::string output_name;     // as read from config.txt ("" when not reached)
  bool output_opened = false;  // the output was created or truncated
  std::string output;          // its bytes afterwards, when opened
};

namespace detail {

inline std::string read_prefix(const std::string& path, size_t limit) {
  std::string bytes;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    char buffer[64];
    size_t n;
    while (bytes.size() < limit && (n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
      bytes.append(buffer, n);
    }
    std::fclose(f);
  }
  return bytes.substr(0, limit);
}

// A name line as run control reads it: at most 99 characters, its LF removed.
inline std::string read_name_line(TextInput& input) {
  char name[kNameLineBytes];
  if (!input.read_line(name, kNameLineBytes)) return "";
  size_t length = std::strlen(name);
  if (length > 0 && name[length - 1] == '\n') --length;
  return std::string(name, length);
}

inline bool stat_path(const std::string& path, struct stat& info) {
  return !path.empty() && ::stat(path.c_str(), &info) == 0;
}

}  // namespace detail

// What rulepaint would do in `dir`, judged from the files there before it
// runs; this only reads. Outside the model: names holding '/' and outputs
// whose writes fail.
inline RunOutcome reference_run(const std::string& dir) {
  RunOutcome r;
  r.status = 1;
  const std::string config_path = dir + "/config.txt";
  struct stat info {};
  std::FILE* config = nullptr;
  if (detail::stat_path(config_path, info) && !S_ISDIR(info.st_mode)) {
    config = std::fopen(config_path.c_str(), "rb");
  }
  if (config == nullptr) {
    r.out = "config.txt file open failed\n";
    return r;
  }
  TextInput input(config);
  auto finish = [&](const std::string& message) {
    r.out += message;
    std::fclose(config);
    return r;
  };

  const std::string template_name = detail::read_name_line(input);
  const std::string template_path = dir + "/" + template_name;
  struct stat template_info {};
  if (template_name.empty() || !detail::stat_path(template_path, template_info) ||
      S_ISDIR(template_info.st_mode)) {
    return finish("file " + template_name + " open failed\n");
  }
  std::string header = detail::read_prefix(template_path, kHeaderBytes);

  r.output_name = detail::read_name_line(input);
  const std::string output_path = dir + "/" + r.output_name;
  struct stat output_info {};
  const bool output_exists = detail::stat_path(output_path, output_info);
  // An output that is one of the inputs is left alone.
  auto same = [&](const struct stat& other) {
    return output_info.st_dev == other.st_dev && output_info.st_ino == other.st_ino;
  };
  if (output_exists && S_ISREG(output_info.st_mode)) {
    if (same(info)) return finish("file " + r.output_name + " is also config.txt\n");
    if (same(template_info)) return finish("file " + r.output_name + " is also the template\n");
  }
  if (r.output_name.empty() || (output_exists && S_ISDIR(output_info.st_mode))) {
    return finish("file " + r.output_name + " open failed\n");
  }
  r.output_opened = true;

  if (input.at_end()) return finish("no expression processed\n");
  RuleTable table;
  int bad_line = 0;
  if (!read_rule_file(input, table, &bad_line)) {
    return finish("error found in line " + std::to_string(bad_line) + "\n");
  }
  if (table.last_rule < 0) return finish("no expression processed\n");
  if (table.last_rule >= kMaxRules - 1) r.out += "too many lines\n";
  if (header.size() < kHeaderBytes) {
    return finish("file " + template_name + " too short for a bitmap header\n");
  }

  uint8_t bytes[kHeaderBytes];
  std::memcpy(bytes, header.data(), kHeaderBytes);
  const ReferenceImage image = reference_pixels(table, header_size(bytes));
  r.output = header + image.pixels;
  r.status = image.fault.empty() ? 0 : image.fault_status;
  return finish(image.fault);
}

}  // namespace rulepaint::testing
