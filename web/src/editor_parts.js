// The editor's looks and marks: colours for the grammar's scopes, the mark
// after byte 48 of a rule line, and diagnostics in the gutter and under the text.
import { Decoration, EditorView, ViewPlugin, WidgetType } from '@codemirror/view';
import { StateEffect, StateField, RangeSetBuilder } from '@codemirror/state';
import { HighlightStyle } from '@codemirror/language';
import { setDiagnostics } from '@codemirror/lint';
import { tags } from '@lezer/highlight';
import { offsetOfByte } from './config_lines.js';
import { LINE_LIMIT } from './language.js';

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
  '.cm-diagnostic-below': {
    userSelect: 'none',
    fontFamily: 'var(--sans)',
    fontSize: '0.85em',
    padding: '0 0 2px 1ch',
    whiteSpace: 'pre-wrap',
  },
  '.cm-diagnostic-below::selection': { background: 'transparent' },
  '.cm-diagnostic-below.error': { color: 'var(--error)' },
  '.cm-diagnostic-below.warning': { color: 'var(--warning)' },
  '.cm-diagnostic-below.note': { color: 'var(--muted)' },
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

class DiagnosticBelow extends WidgetType {
  constructor(diagnostics) {
    super();
    this.diagnostics = diagnostics;
  }
  toDOM() {
    const box = document.createElement('div');
    for (const d of this.diagnostics) {
      const line = document.createElement('div');
      line.className = `cm-diagnostic-below ${d.severity}`;
      line.textContent = `${d.severity === 'error' ? '✖' : d.severity === 'warning' ? '▲' : 'ℹ'} ${d.message}`;
      box.append(line);
    }
    return box;
  }
  eq(other) {
    return JSON.stringify(other.diagnostics) === JSON.stringify(this.diagnostics);
  }
}

const setBelow = StateEffect.define();

// Messages shown under their lines, as block widgets; mapped through edits
// until the next report replaces them.
export const diagnosticsBelow = StateField.define({
  create: () => Decoration.none,
  update(value, transaction) {
    value = value.map(transaction.changes);
    for (const effect of transaction.effects) if (effect.is(setBelow)) value = effect.value;
    return value;
  },
  provide: (field) => EditorView.decorations.from(field),
});

// Shows `diagnostics` ({line, column?, severity, message}) in the gutter, as
// underlines and under their lines.
export function showDiagnostics(view, diagnostics) {
  const doc = view.state.doc;
  const byLine = new Map();
  const marks = [];
  for (const d of diagnostics) {
    const line = doc.line(Math.min(Math.max(d.line, 1), doc.lines));
    if (!byLine.has(line.number)) byLine.set(line.number, []);
    byLine.get(line.number).push(d);
    // Columns count bytes; the editor counts UTF-16 units.
    const from = d.column ? line.from + offsetOfByte(line.text, d.column) : line.from;
    let to = line.to;
    if (d.endColumn && (d.endLine ?? d.line) <= doc.lines) {
      const end = doc.line(Math.max(d.endLine ?? d.line, line.number));
      to = Math.max(from, end.from + offsetOfByte(end.text, d.endColumn + 1));
    }
    marks.push({ from, to, severity: d.severity === 'note' ? 'info' : d.severity, message: d.message });
  }
  const builder = new RangeSetBuilder();
  for (const number of [...byLine.keys()].sort((a, b) => a - b)) {
    const line = doc.line(number);
    builder.add(line.to, line.to, Decoration.widget({ widget: new DiagnosticBelow(byLine.get(number)), block: true, side: 1 }));
  }
  view.dispatch(setDiagnostics(view.state, marks), { effects: setBelow.of(builder.finish()) });
}
