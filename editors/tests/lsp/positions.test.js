'use strict';
// The one conversion from the checker's places (byte columns from 1, end inclusive) to the
// protocol's (UTF-16 characters from 0), and quick fixes built on it from the report's
// contract: {"fixes": [{"title", "edits": [{"line", "column", "end_line", "end_column", "text"}]}]}.
const test = require('node:test');
const assert = require('node:assert/strict');
const { checkerRange, utf16Offset } = require('../../lsp/positions');
const { codeActions, fixAll } = require('../../lsp/actions');

const range = (l1, c1, l2, c2) => ({ start: { line: l1, character: c1 }, end: { line: l2, character: c2 } });

test('byte columns become UTF-16 characters', () => {
  const cases = [
    // [line, byte column, end column, start, end]
    ['if:x<5', 4, 4, 3, 4],
    ['if:x≤3', 5, 5, 4, 5], // the first byte of the three of '≤'
    ['if:x≤3', 5, 7, 4, 5],
    ['if:x≤3', 8, 8, 5, 6],
    ['if:x≤3', 6, 6, 4, 5], // a byte inside '≤' names all of it
    ['é=1é', 3, 3, 1, 2],
    ['#😀x', 2, 5, 1, 3], // four bytes, two UTF-16 units
    ['#😀x', 6, 6, 3, 4],
    ['if:1', 5, 4, 4, 4], // an insertion at the end: end_column = column - 1
    ['if:1', 9, 9, 4, 4], // past the end: the end
  ];
  for (const [text, column, endColumn, start, end] of cases) {
    assert.deepEqual(checkerRange(['a', 'b', text], { line: 3, column, end_line: 3, end_column: endColumn }), range(2, start, 2, end),
      `${text} ${column}-${endColumn}`);
  }
  assert.equal(utf16Offset('≤≤', 3), 1);
  assert.deepEqual(checkerRange(['a'], { line: 0, column: 0 }), range(0, 0, 0, 0), 'a diagnostic of no place');
  assert.deepEqual(checkerRange(['ab', 'cd'], { line: 1, column: 2, end_line: 2, end_column: 1 }), range(0, 1, 1, 1), 'over two lines');
});

test('every fix of a diagnostic at the range is a code action with its edits', () => {
  const lines = ['t.bmp', 'o.bmp', 'If:x≤3', 'then:1,2', ''];
  const report = {
    diagnostics: [
      { line: 3, column: 1, end_line: 3, end_column: 2, severity: 'warning', code: 'ignored-keyword', message: 'm',
        fixes: [{ title: "write 'if:'", edits: [{ line: 3, column: 1, end_line: 3, end_column: 1, text: 'i' }] },
          { title: "write '<='", edits: [{ line: 3, column: 5, end_line: 3, end_column: 7, text: '<=' }] }] },
      { line: 4, column: 6, end_line: 4, end_column: 8, severity: 'error', code: 'field-count', message: 'n',
        fixes: [{ title: 'add a third', edits: [{ line: 4, column: 9, end_line: 4, end_column: 8, text: ',0' }] }] },
      { line: 4, column: 1, end_line: 4, end_column: 4, severity: 'note', code: 'plain', message: 'no fix' },
    ],
  };
  const uri = 'file:///f/config.txt';
  const all = codeActions(report, lines, uri, range(0, 0, 4, 0));
  assert.deepEqual(all.map((a) => [a.title, a.kind, a.isPreferred, a.diagnostics[0].code, a.edit.changes[uri]]), [
    ["write 'if:'", 'quickfix', false, 'ignored-keyword', [{ range: range(2, 0, 2, 1), newText: 'i' }]],
    ["write '<='", 'quickfix', false, 'ignored-keyword', [{ range: range(2, 4, 2, 5), newText: '<=' }]],
    ['add a third', 'quickfix', true, 'field-count', [{ range: range(3, 8, 3, 8), newText: ',0' }]],
  ]);
  assert.deepEqual(codeActions(report, lines, uri, range(3, 0, 3, 0)).map((a) => a.title), []);
  assert.deepEqual(codeActions(report, lines, uri, range(3, 7, 3, 7)).map((a) => a.title), ['add a third']);
  // A cursor elsewhere on the line, with the line's diagnostics in the context (as Neovim asks).
  const [fieldCount] = all.filter((a) => a.diagnostics[0].code === 'field-count').map((a) => a.diagnostics[0]);
  assert.deepEqual(codeActions(report, lines, uri, range(3, 0, 3, 0), [fieldCount]).map((a) => a.title), ['add a third']);
  assert.deepEqual(codeActions(report, lines, uri, range(3, 0, 3, 0), [{ ...fieldCount, message: 'another' }]).map((a) => a.title), []);
});

test('fix-all takes the only fix of each diagnostic, never a suggestion nor two on one line', () => {
  const lines = ['t.bmp', 'o.bmp', 'if:1', 'then:1,2', 'then 1,2,3', ''];
  const edit = (line, text) => ({ line, column: 1, end_line: line, end_column: 1, text });
  const report = {
    diagnostics: [
      { line: 4, column: 1, code: 'a', message: 'one sure fix', fixes: [{ title: 'a', edits: [edit(4, 'A')] }] },
      { line: 4, column: 2, code: 'b', message: 'a second fix of line 4', fixes: [{ title: 'b', edits: [edit(4, 'B')] }] },
      { line: 5, column: 1, code: 'c', message: 'a choice', fixes: [{ title: 'c1', edits: [edit(5, 'C')] }, { title: 'c2', edits: [edit(5, 'D')] }] },
      { line: 3, column: 1, code: 'd', message: 'a suggestion', fixes: [{ title: 'd', applicability: 'suggestion', edits: [edit(3, 'E')] }] },
      { line: 6, column: 1, code: 'e', message: 'another sure fix', fixes: [{ title: 'e', edits: [edit(6, 'F')] }] },
    ],
  };
  const uri = 'file:///f/config.txt';
  const all = fixAll(report, lines, uri);
  assert.equal(all.kind, 'source.fixAll');
  assert.deepEqual(all.edit.changes[uri].map((e) => e.newText), ['A', 'F']);
  assert.equal(fixAll({ diagnostics: [report.diagnostics[3]] }, lines, uri), null);
  assert.equal(codeActions({ diagnostics: [report.diagnostics[3]] }, lines, uri, range(0, 0, 9, 0))[0].isPreferred, false);
});
