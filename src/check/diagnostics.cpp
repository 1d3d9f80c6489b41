/*
 * Builds the pieces of text that findings are worded with, and fills in a finding that sits on one
 * line. The functions keep no state between calls, so their order does not matter. Quoting goes
 * through the escaping step, and the operator list is read from the operator table rather than
 * spelled out here.
 */
#include "check/diagnostics.h"

#include <cstdio>

#include "expr/operators.h"

namespace rulepaint::check {

const char* severity_name(Severity severity) {
  switch (severity) {
    case Severity::error:
      return "error";
    case Severity::warning:
      return "warning";
    default:
      return "note";
  }
}

std::string escaped(const std::string& bytes) {
  std::string out;
  for (const char c : bytes) {
    // Where char is signed, byte 0xE9 would reach %X as a negative int and come out cut to \xFF.
    const auto u = static_cast<unsigned char>(c);
    if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (u < 0x20 || u >= 0x7F) {
      // Backslash, x, two digits and the closing NUL.
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", u);
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

Diagnostic diagnostic_on(Kind kind, int line, int column, int end_column, std::string message) {
  Diagnostic d;
  d.kind = kind;
  d.line = d.end_line = line;
  d.column = column;
  // The end is inclusive, so column 7 with end 0 still marks column 7.
  d.end_column = end_column > column ? end_column : column;
  d.message = std::move(message);
  return d;
}

std::string operator_list(bool codes) {
  std::string out;
  auto add = [&](char c) {
    if (!out.empty()) out += ' ';
    out += c;
  };
  for (const OperatorClass kind : {kArithmetic, kComparison, kLogical}) {
    for (int code = 1; code <= kOperatorCount; ++code) {
      const OperatorRow& row = kOperatorRows[code];
      // A row whose fold starts with another character waits for the second pass.
      if (row.binary && row.kind == kind && (row.fold[0] == '\0' || row.fold[0] == row.character)) {
        add(row.character);
      }
    }
  }
  for (int code = 1; codes && code <= kOperatorCount; ++code) {
    const OperatorRow& row = kOperatorRows[code];
    if (row.binary && row.fold[0] != '\0' && row.fold[0] != row.character) add(row.character);
  }
  return out;
}

std::string quote(const std::string& bytes) {
  // Built by appending: GCC 12 warns (-Wrestrict, a false positive) on a
  // literal put before a temporary string.
  std::string out(1, '\'');
  return out.append(escaped(bytes)).append(1, '\'');
}

std::string plural(uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

const char* keyword_name(char keyword) {
  return keyword == 'i' ? "if" : keyword == 't' ? "then" : "else";
}

std::string bracket_fault(const char* text) {
  int depth = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c == '(') ++depth;
    // Depth is tested before it drops: in "(1))" the second ')' meets 0 and is reported.
    if (*c == ')' && depth-- == 0)
      return "a ')' without its '(' (remove it, or open the bracket it closes)";
    if (*c == '#') {
      if (depth > 0)
        return "a '#' inside an open bracket, which ends the expression there (close the "
               "bracket before the '#')";
      break;
    }
  }
  // An open bracket at '#' has already returned, so this one ran to the text's end.
  if (depth > 0) return "a '(' without its ')' (close it where the bracket ends)";
  return "a '(' without its ')', a ')' without its '(', or a '#' inside a bracket";
}

}  // namespace rulepaint::check
