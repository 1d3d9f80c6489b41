// The editor's looks and marks: colours for the grammar's scopes, the mark
// after byte 48 of a rule line, and diagnostics in the gutter and the text.
import { Decoration, EditorView, ViewPlugin, WidgetType } from '@codemirror/view';
import { RangeSetBuilder } from '@codemirror/state';
import { HighlightStyle } from '@codemirror/language';
import { setDiagnostics } from '@codemirror/lint';
import { tags } from '@lezer/highlight';
import { LINE_LIMIT } from './language.js';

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

export const highlightStyle = HighlightStyle.define([
  { tag: tags.string, color: 'var(--hl-name)' },
  { tag: tags.controlKeyword, color: 'var(--hl-keyword)', fontWeight: 'bold' },
  { tag: tags.separator, color: 'var(--hl-punctuation)' },
  { tag: [tags.compareOperator, tags.logicOperator, tags.arithmeticOperator, tags.operator], color: 'var(--hl-operator)' },
  { tag: tags.paren, color: 'var(--hl-operator)' },
  { tag: tags.number, color: 'var(--hl-number)' },
  { tag: tags.variableName, color: 'var(--hl-variable)' },
  { tag: tags.special(tags.variableName), color: 'var(--hl-size)' },
  { tag: [tags.lineComment, tags.comment], color: 'var(--hl-comment)', fontStyle: 'italic' },
  { tag: tags.invalid, color: 'var(--hl-invalid)', textDecoration: 'underline wavy' },
]);

export const editorTheme = EditorView.theme({
  '&': { color: 'var(--fg)', backgroundColor: 'var(--editor-bg)', height: '100%' },
  '.cm-content': { fontFamily: 'var(--mono)', caretColor: 'var(--fg)' },
  '.cm-gutters': { backgroundColor: 'var(--gutter-bg)', color: 'var(--muted)', borderRight: '1px solid var(--line)' },
  '.cm-activeLine': { backgroundColor: 'var(--active-line)' },
  '.cm-activeLineGutter': { backgroundColor: 'var(--active-line)' },
  '&.cm-focused .cm-selectionBackground, .cm-selectionBackground': { backgroundColor: 'var(--selection) !important' },
  '&.cm-focused': { outline: '2px solid var(--focus)' },
  '.cm-cut-mark': {
    display: 'inline-block',
    width: '0',
    height: '1.2em',
    verticalAlign: 'text-bottom',
    borderLeft: '2px solid var(--hl-invalid)',
  },
  '.cm-over-limit': { backgroundColor: 'var(--over-limit)' },
  '.cm-swatch': {
    display: 'inline-block',
    width: '1.1em',
    height: '1.1em',
    marginLeft: '0.6em',
    verticalAlign: 'text-bottom',
    borderRadius: '3px',
    border: '1px solid var(--line)',
    cursor: 'pointer',
    position: 'relative',
  },
  '.cm-swatch input': { position: 'absolute', inset: '0', width: '100%', height: '100%', opacity: '0', cursor: 'pointer', border: '0', padding: '0' },
  '.cm-facts': { margin: '0', padding: '4px 8px', fontFamily: 'var(--mono)', fontSize: '0.85rem' },
});

class CutMark extends WidgetType {
  toDOM() {
    const mark = document.createElement('span');
    mark.className = 'cm-cut-mark';
    mark.title = `rulepaint reads ${LINE_LIMIT} characters of a line; what follows is cut off into pieces`;
    mark.setAttribute('aria-hidden', 'true');
    return mark;
  }
  eq() {
    return true;
  }
}

function limitDecorations(view) {
  const builder = new RangeSetBuilder();
  for (const { from, to } of view.visibleRanges) {
    for (let pos = from; pos <= to; ) {
      const line = view.state.doc.lineAt(pos);
      if (line.number > 2) {
        const cut = offsetOfByte(line.text, LINE_LIMIT + 1);
        if (cut < line.length) {
          builder.add(line.from + cut, line.from + cut, Decoration.widget({ widget: new CutMark(), side: -1 }));
          builder.add(line.from + cut, line.to, Decoration.mark({ class: 'cm-over-limit' }));
        }
      }
      pos = line.to + 1;
    }
  }
  return builder.finish();
}

export const lineLimitMarks = ViewPlugin.fromClass(
  class {
    constructor(view) {
      this.decorations = limitDecorations(view);
    }
    update(update) {
      if (update.docChanged || update.viewportChanged) this.decorations = limitDecorations(update.view);
    }
  },
  { decorations: (plugin) => plugin.decorations },
);

const byteLength = (text) => {
  let bytes = 0;
  for (const c of text) bytes += utf8Length(c.codePointAt(0));
  return bytes;
};

// The editor position of byte `column` (from 1) of line `number` of `doc`;
// a column past the line's bytes is its line end, one further the start of
// the next line (the LF is the line's last byte); a line past the end is the
// end of the text.
function positionOf(doc, number, column) {
  if (number > doc.lines) return doc.length;
  const line = doc.line(Math.max(1, number));
  const bytes = byteLength(line.text);
  if (column <= bytes) return line.from + offsetOfByte(line.text, Math.max(1, column));
  return column === bytes + 1 ? line.to : Math.min(line.to + 1, doc.length);
}

// A checker's fix as the editor's changes to `doc`: each edit replaces bytes
// column to end_column (inclusive; end_column = column - 1 inserts) of its
// lines with its text.
export function fixChanges(doc, edits) {
  return edits.map((e) => {
    const from = positionOf(doc, e.line, e.column);
    const to = Math.max(from, positionOf(doc, e.end_line ?? e.line, e.end_column + 1));
    return { from, to, insert: e.text };
  });
}

// Shows `diagnostics` ({line, column?, severity, message, fixes}) in the
// gutter and as underlines, the message and the fixes in the underline's
// tooltip; `applyFix(fix)` applies one.
export function showDiagnostics(view, diagnostics, applyFix = null) {
  const doc = view.state.doc;
  const marks = [];
  for (const d of diagnostics) {
    const line = doc.line(Math.min(Math.max(d.line, 1), doc.lines));
    // Columns count bytes; the editor counts UTF-16 units.
    const from = d.column ? line.from + offsetOfByte(line.text, d.column) : line.from;
    let to = line.to;
    if (d.endColumn && (d.endLine ?? d.line) <= doc.lines) {
      const end = doc.line(Math.max(d.endLine ?? d.line, line.number));
      to = Math.max(from, end.from + offsetOfByte(end.text, d.endColumn + 1));
    }
    const actions = applyFix ? (d.fixes ?? []).map((fix) => ({ name: fix.suggestion ? `perhaps: ${fix.title}` : fix.title, apply: () => applyFix(fix) })) : [];
    const message = `${d.message}${d.stops ? `. ${d.stops}` : ''}${d.code ? ` [${d.code}]` : ''}`;
    marks.push({ from, to, severity: d.severity === 'note' ? 'info' : d.severity, message, actions });
  }
  view.dispatch(setDiagnostics(view.state, marks));
}
