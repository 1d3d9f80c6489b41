'use strict';
// The checker counts lines and byte columns of the file's UTF-8 bytes from 1; the protocol counts
// lines from 0 and characters in UTF-16 code units. One function converts between them.

// The UTF-16 offset in `lineText` of byte offset `byte` (from 0) of its UTF-8 encoding. A byte
// inside a character gives that character's start, or its end when `roundUp`.
function utf16Offset(lineText, byte, roundUp = false) {
  let bytes = 0;
  let offset = 0;
  for (const ch of lineText) {
    if (bytes >= byte) return offset;
    const code = ch.codePointAt(0);
    const size = code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
    if (bytes + size > byte) return roundUp ? offset + ch.length : offset;
    bytes += size;
    offset += ch.length;
  }
  return offset;
}

// The byte offset (from 0) of UTF-16 offset `offset` in `lineText`.
function byteOffset(lineText, offset) {
  return Buffer.byteLength(lineText.slice(0, offset), 'utf8');
}

// A protocol range for the checker's place: lines from 1, byte columns from 1, end_column
// inclusive (an insertion has end_column = column - 1). `lines` are the document's lines.
function checkerRange(lines, { line, column, end_line: endLine = line, end_column: endColumn = column }) {
  if (!line) return { start: { line: 0, character: 0 }, end: { line: 0, character: 0 } };
  const at = (n) => lines[Math.min(Math.max(n - 1, 0), lines.length - 1)] ?? '';
  const start = { line: line - 1, character: utf16Offset(at(line), Math.max(column - 1, 0)) };
  const end = { line: endLine - 1, character: utf16Offset(at(endLine), Math.max(endColumn, 0), true) };
  if (end.line < start.line || (end.line === start.line && end.character < start.character)) return { start, end: start };
  return { start, end };
}

module.exports = { utf16Offset, byteOffset, checkerRange };
