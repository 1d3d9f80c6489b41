'use strict';
// Quick fixes from the checker's report: a code action for every fix of a diagnostic that
// touches the asked range. A fix is {title, edits: [{line, column, end_line, end_column, text}]}
// in the checker's places (lines and byte columns from 1, end_column inclusive).
const { checkerRange } = require('./positions');

const QUICK_FIX = 'quickfix';
const before = (a, b) => a.line < b.line || (a.line === b.line && a.character < b.character);
const overlaps = (a, b) => !before(a.end, b.start) && !before(b.end, a.start);

function toDiagnostic(lines, d) {
  const severity = { error: 1, warning: 2, note: 3 }[d.severity] ?? 3;
  return { range: checkerRange(lines, d), severity, code: d.code, source: 'rulepaint', message: d.message };
}

function codeActions(report, lines, uri, range) {
  const actions = [];
  for (const d of report.diagnostics) {
    const diagnostic = toDiagnostic(lines, d);
    if (!Array.isArray(d.fixes) || d.fixes.length === 0 || !overlaps(diagnostic.range, range)) continue;
    for (const fix of d.fixes) {
      actions.push({
        title: fix.title,
        kind: QUICK_FIX,
        diagnostics: [diagnostic],
        isPreferred: d.fixes.length === 1,
        edit: { changes: { [uri]: fix.edits.map((e) => ({ range: checkerRange(lines, e), newText: e.text })) } },
      });
    }
  }
  return actions;
}

module.exports = { codeActions, toDiagnostic };
