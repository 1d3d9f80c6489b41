// The record of a run as one JSON object, for the page's engine, the npm
// package and the language server: what the run saw, never walked again.
#pragma once

#include <string>

#include "run_trace.h"

namespace rulepaint {

// The trace as JSON (and a line feed). Lines and byte columns count from 1 as
// in diagnostics; "rulepaint_line" is the reader's count. Fields:
//   mode, ending, stdout, status, certain, output_opened, output_bytes;
//   names[2]: {line, column, read, bytes, name};
//   opens[]: {role: config|template|output, name, ok, reason, would_wait, certain};
//   pieces[]: {rulepaint_line, line, column, end_column (its last byte), read} for
//     every read of the file (the reader's lines and pieces; `read` is false
//     for those past the tenth if line, which rulepaint never reads);
//   rule_lines[]: {rulepaint_line, line, column, keyword, rule, fault, fault_column,
//     fault_end_column, texts: [{column, end_column}]};
//   rules[]: {if, then, else (file lines or null), has_else, condition, then_texts, else_texts
//     (the texts as read, normalised)};
//   header: {read, got, bytes (hex), signature, file_size, pixel_offset, info_size,
//     width_field, height_field, planes, bit_count, compression, image_size, faults[]};
//   size: {width, height};
//   paint: {painted, after_stop, fault, pixel, x, y, rule, text: condition|then|else,
//     index, bytes}.
std::string run_trace_json(const RunTrace& trace);

// The trace of a look at the run of the current folder as run_trace_json writes it.
std::string look_json();

}  // namespace rulepaint
