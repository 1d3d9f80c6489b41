// How rulepaint reads config.txt, line for line, so that the page can put a
// run's line numbers back on the editor's lines: the two name lines are read
// in pieces of up to 99 characters, every later line in pieces of up to 49
// (the line feed included), and every piece counts as a line.
const NAME_PIECE = 99;
const RULE_PIECE = 49;

const utf8Length = (code) => (code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4);

// The offset (in UTF-16 units) in `line` of the character that holds byte
// `column` (from 1) of its UTF-8 form, as the checker counts columns; the
// line's length when the line has fewer bytes.
export function offsetOfByte(line, column) {
  let bytes = 0;
  for (let at = 0; at < line.length; ) {
    const code = line.codePointAt(at);
    bytes += utf8Length(code);
    if (bytes >= column) return at;
    at += code > 0xffff ? 2 : 1;
  }
  return line.length;
}

// The pieces of `text` (as the editor holds it, LF line ends): for each the
// editor line (from 1) it starts in, its offset there, and its text. A
// Ctrl-Z ends the file, as in text mode.
export function readPieces(text) {
  const end = text.indexOf('\x1a');
  if (end >= 0) text = text.slice(0, end);
  const pieces = [];
  let line = 1;
  let lineStart = 0;
  let at = 0;
  while (at < text.length) {
    const limit = pieces.length < 2 ? NAME_PIECE : RULE_PIECE;
    const start = at;
    let bytes = 0;
    while (at < text.length && bytes < limit) {
      const code = text.codePointAt(at);
      bytes += utf8Length(code);
      at += code > 0xffff ? 2 : 1;
      if (code === 10) break;
    }
    pieces.push({ line, column: start - lineStart, text: text.slice(start, at) });
    if (text[at - 1] === '\n') {
      line += 1;
      lineStart = at;
    }
  }
  return pieces;
}

// The template and output names as the run takes them: the first two
// pieces, each without its line feed; an absent line gives the empty name.
export function nameLines(text) {
  const pieces = readPieces(text);
  const name = (k) => (pieces[k] ? pieces[k].text.replace(/\n$/, '') : '');
  return { template: name(0), output: name(1) };
}

// The editor line that the run's line `number` (as in "error found in line
// N") starts in, or null past the end.
export function editorLineOfPiece(text, number) {
  const piece = readPieces(text)[number - 1];
  return piece ? piece.line : null;
}

// A name from config.txt as a name inside the folder ('./' parts and doubled
// slashes dropped), or null when it leaves the folder or names no file.
export function folderName(name) {
  if (name.startsWith('/')) return null;
  const segments = name.split('/').filter((s) => s !== '' && s !== '.');
  if (segments.length === 0 || segments.includes('..') || name.endsWith('/')) return null;
  return segments.join('/');
}
