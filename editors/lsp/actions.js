'use strict';
// Quick fixes from the checker's report: a code action for every fix of a diagnostic that
// touches the asked range or that the client names in the request's context. A fix is
// {title, edits: [{line, column, end_line, end_column, text}], applicability?} in the checker's
// places (lines and byte columns from 1, end_column inclusive).
const { checkerRange } = require('./positions');

const QUICK_FIX = 'quickfix';
const FIX_ALL = 'source.fixAll';
const before = (a, b) => a.line < b.line || (a.line === b.line && a.character < b.character);
const overlaps = (a, b) => !before(a.end, b.start) && !before(b.end, a.start);
const sameRange = (a, b) => a && b && !before(a.start, b.start) && !before(b.start, a.start) && !before(a.end, b.end) && !before(b.end, a.end);

function toDiagnostic(lines, d) {
  const severity = { error: 1, warning: 2, note: 3 }[d.severity] ?? 3;
  return { range: checkerRange(lines, d), severity, code: d.code, source: 'rulepaint', message: d.message };
}

const editsOf = (lines, fix) => fix.edits.map((e) => ({ range: checkerRange(lines, e), newText: e.text }));

// `asked` are the diagnostics of the request's context: a cursor anywhere on the line of one
// of them gets its fixes, as editors that send the cursor's place alone expect.
function codeActions(report, lines, uri, range, asked = []) {
  const actions = [];
  const named = (diagnostic) => (asked ?? []).some((a) => a && a.code === diagnostic.code && a.message === diagnostic.message && sameRange(a.range, diagnostic.range));
  for (const d of report.diagnostics) {
    if (!Array.isArray(d.fixes) || d.fixes.length === 0) continue;
    const diagnostic = toDiagnostic(lines, d);
    if (!(range && overlaps(diagnostic.range, range)) && !named(diagnostic)) continue;
    for (const fix of d.fixes) {
      actions.push({
        title: fix.title,
        kind: QUICK_FIX,
        diagnostics: [diagnostic],
        isPreferred: d.fixes.length === 1 && fix.applicability !== 'suggestion',
        edit: { changes: { [uri]: editsOf(lines, fix) } },
      });
    }
  }
  return actions;
}

// One action with every fix that is sure to be meant: the only fix of its diagnostic, not a
// suggestion, and touching no line another such fix touches (the checker proves each fix on
// its own text, not several together).
function fixAll(report, lines, uri) {
  const taken = [];
  const touched = new Set();
  for (const d of report.diagnostics) {
    if (!Array.isArray(d.fixes) || d.fixes.length !== 1) continue;
    const [fix] = d.fixes;
    if (fix.applicability === 'suggestion') continue;
    const spans = fix.edits.flatMap((e) => Array.from({ length: (e.end_line ?? e.line) - e.line + 1 }, (_, k) => e.line + k));
    if (spans.some((l) => touched.has(l))) continue;
    spans.forEach((l) => touched.add(l));
    taken.push(...editsOf(lines, fix));
  }
  if (taken.length === 0) return null;
  return { title: 'rulepaint: apply every sure fix', kind: FIX_ALL, edit: { changes: { [uri]: taken } } };
}

module.exports = { codeActions, fixAll, toDiagnostic };
