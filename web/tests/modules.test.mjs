// The page's pure parts in Node: how config.txt's lines map to the run's line
// numbers, the names it takes from lines 1 and 2, highlighting scopes, share
// fragments and the folder contract's names.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { editorLineOfPiece, folderName, nameLines, offsetOfByte, readPieces } from '../src/config_lines.js';
import { lineTokens } from '../src/language.js';
import { decodeShare, encodeShare } from '../src/share.js';
import { folderEntries } from '../src/files.js';
import { pixelsToRGBA, viewerWarnings, templateHeader } from '../src/bmp.js';

describe('config.txt lines as rulepaint counts them', () => {
  const long = 'x'.repeat(120); // three pieces of a rule line: 49 + 49 + 23
  const text = `t.bmp\nout.bmp\n${long}\nif:1\n${'y'.repeat(49)}\nthen:1,2,3`;
  test('every piece is a line: long lines move the numbers', () => {
    const lines = readPieces(text).map((p) => p.line);
    assert.deepEqual(lines, [1, 2, 3, 3, 3, 4, 5, 5, 6]);
    for (const [piece, line] of [[1, 1], [3, 3], [5, 3], [6, 4], [8, 5], [9, 6], [10, null]]) {
      assert.equal(editorLineOfPiece(text, piece), line, `piece ${piece}`);
    }
  });
  test('name lines take up to 99 characters; a Ctrl-Z ends the file', () => {
    assert.deepEqual(nameLines(`${'n'.repeat(98)}\nout.bmp\n`), { template: 'n'.repeat(98), output: 'out.bmp' });
    assert.deepEqual(nameLines(`${'n'.repeat(100)}\nout.bmp\n`), { template: 'n'.repeat(99), output: 'n' });
    assert.deepEqual(nameLines('a.bmp\x1a\nb.bmp\n'), { template: 'a.bmp', output: '' });
    assert.deepEqual(nameLines(''), { template: '', output: '' });
  });
  test('a byte column is the editor offset of the character holding it', () => {
    const cases = [
      ['abc', 1, 0], ['abc', 3, 2], ['abc', 4, 3], ['abc', 99, 3],
      ['é<1', 1, 0], ['é<1', 2, 0], ['é<1', 3, 1], // é is two bytes
      ['€x', 4, 1], ['😀x', 4, 0], ['😀x', 5, 2], ['a😀😀b', 10, 5], // three and four bytes; the emoji two units
    ];
    for (const [line, column, offset] of cases) assert.equal(offsetOfByte(line, column), offset, `${line} column ${column}`);
  });
  test('names inside the folder', () => {
    const cases = [['t.bmp', 't.bmp'], ['./a//t.bmp', 'a/t.bmp'], ['../t.bmp', null], ['/t.bmp', null], ['', null], ['a/', null], ['t .bmp ', 't .bmp ']];
    for (const [name, inside] of cases) assert.equal(folderName(name), inside, name);
  });
});

describe('highlighting', () => {
  const scopes = (line, n = 3) => lineTokens(line, n).map(([a, b, s]) => `${line.slice(a, b)}=${s.split('.').slice(0, 2).join('.')}`);
  test('rule lines field by field, ignored lines, name lines', () => {
    assert.deepEqual(scopes('::if:x<=w/2#(!'), [
      '::=punctuation.separator', 'if=keyword.control', ':=punctuation.separator', 'x=variable.language',
      '<==keyword.operator', 'w=variable.language', '/=keyword.operator', '2=constant.numeric', '#=keyword.operator',
      '(=comment.unevaluated', '!=invalid.illegal',
    ]);
    assert.deepEqual(scopes('then:,1,,y,h,9'), [
      'then=keyword.control', ':=punctuation.separator', ',=punctuation.separator', '1=constant.numeric',
      ',,=punctuation.separator', 'y=variable.language', ',=punctuation.separator', 'h=variable.language',
      ',=punctuation.separator', '9=invalid.illegal',
    ]);
    assert.deepEqual(scopes(' if:x'), [' if:x=comment.line']);
    assert.deepEqual(scopes('if:x', 1), ['if:x=string.unquoted']);
  });
  test('everything after byte 48 is marked', () => {
    const tokens = lineTokens(`# ${'c'.repeat(60)}`, 4);
    assert.deepEqual(tokens.at(-1), [48, 62, 'invalid.illegal.long-line']);
    assert.equal(tokens[0][1], 48, 'the comment ends at byte 48');
  });
});

describe('share fragments and headers', () => {
  test('a fragment round-trips any text; a broken one gives nothing', () => {
    const state = { text: 'in.bmp\nout.bmp\nif:x<y|y>h-1 # é\n', width: 40, height: 65535 };
    assert.deepEqual(decodeShare(encodeShare(state)), state);
    assert.equal(decodeShare('w=1&h=2'), null);
    assert.equal(decodeShare('rules=%%%'), null);
  });
  test('bottom row first, blue-green-red bytes; unwritten pixels stay clear', () => {
    const file = new Uint8Array([...templateHeader(2, 2).header, 1, 2, 3, 4, 5, 6, 7, 8, 9]);
    assert.deepEqual(Array.from(pixelsToRGBA(file, 2, 2)), [9, 8, 7, 255, 0, 0, 0, 0, 3, 2, 1, 255, 6, 5, 4, 255]);
  });
  test('what a viewer would show otherwise', () => {
    assert.deepEqual(viewerWarnings(templateHeader(256, 16).header), []);
    assert.match(viewerWarnings(templateHeader(6, 2).header).join(' '), /width 6 is not a multiple of 4/);
    const topDown = templateHeader(4, 2).header;
    topDown.set([0xfe, 0xff, 0xff, 0xff], 22);
    assert.match(viewerWarnings(topDown).join(' '), /upside down, and rulepaint paints 65534 rows/);
  });
});

test('folder names: relative, no empty, . or .. segment, files and folders apart', () => {
  assert.equal(folderEntries(new Map([['a/b', new Uint8Array(1)]])).length, 1);
  for (const files of [{ '': new Uint8Array() }, { 'a/./b': new Uint8Array() }, { 'a/..': new Uint8Array() }, { '/a': new Uint8Array() }, { a: 'text' }, { a: new Uint8Array(), 'a/b': new Uint8Array() }, null]) {
    assert.throws(() => folderEntries(files), TypeError, JSON.stringify(files));
  }
});

// The editors' token snapshots: for every character, the innermost scope the
// TextMate grammar gives it (meta scopes aside) is the page's token.
test('highlighting gives the TextMate grammar\'s scopes on the editors\' snapshots', async () => {
  const { readdirSync, readFileSync } = await import('node:fs');
  const folder = new URL('../../editors/tests/snap/', import.meta.url);
  const snaps = readdirSync(folder).filter((name) => name.endsWith('.snap'));
  assert.ok(snaps.length > 0, 'snapshots are found');
  let checked = 0;
  for (const name of snaps) {
    let lineNumber = 0;
    let line = null;
    let expected = [];
    const compare = () => {
      if (line === null) return;
      const actual = new Array(line.length).fill(null);
      for (const [a, b, scope] of lineTokens(line, lineNumber)) actual.fill(scope, a, b);
      assert.deepEqual(actual, expected, `${name} line ${lineNumber}: ${line}`);
      checked += 1;
    };
    for (const row of readFileSync(new URL(name, folder), 'utf8').split('\n')) {
      if (row.startsWith('>')) {
        compare();
        line = row.slice(1);
        lineNumber += 1;
        expected = new Array(line.length).fill(null);
      } else if (row.startsWith('#') && line !== null) {
        const marks = /^#( *)(\^+) (.*)$/.exec(row);
        if (!marks) continue;
        const scope = marks[3].split(' ').filter((s) => !s.startsWith('meta.') && !s.startsWith('source.')).at(-1);
        expected.fill(scope ? scope.replace(/\.rulepaint$/, '') : null, marks[1].length, marks[1].length + marks[2].length);
      }
    }
    compare();
  }
  assert.ok(checked > 5, `${checked} lines compared`);
});

// The editors' grammar tests: every assertion about a scope (meta scopes
// aside, which the page does not show) holds for the page's tokens.
test('highlighting passes the editors\' grammar tests', async () => {
  const { readdirSync, readFileSync } = await import('node:fs');
  const folder = new URL('../../editors/tests/', import.meta.url);
  const files = readdirSync(folder).filter((name) => name.endsWith('.rules'));
  assert.ok(files.length > 0, 'grammar tests are found');
  let checked = 0;
  for (const name of files) {
    const rows = readFileSync(new URL(name, folder), 'utf8').split('\n').slice(1); // after the header
    let line = null;
    let scopes = [];
    let number = 0; // assertion lines are not lines of the tested text
    rows.forEach((row) => {
      // '#   ^^^ scopes - not these' under a line, or '# <--- scopes' from its start
      const assertion = /^#( *)(\^+) (.*)$/.exec(row) ?? /^#( *)<(~*)(-+) (.*)$/.exec(row);
      if (!assertion) {
        line = row;
        scopes = new Array(row.length).fill(null);
        for (const [a, b, scope] of lineTokens(row, ++number)) scopes.fill(scope, a, b);
        return;
      }
      const arrow = assertion.length === 5;
      const from = arrow ? assertion[2].length : 1 + assertion[1].length;
      const length = arrow ? assertion[3].length : assertion[2].length;
      const [wanted, unwanted = ''] = ` ${assertion[arrow ? 4 : 3]}`.split(' - ');
      const shown = (list) => list.split(' ').filter((s) => s && !s.startsWith('meta.')).map((s) => s.replace(/\.rulepaint$/, ''));
      const innermost = shown(wanted).at(-1) ?? null;
      for (let at = from; at < from + length; ++at) {
        const label = `${name}: ${JSON.stringify(line)} at ${at}`;
        if (innermost) assert.equal(scopes[at], innermost, label);
        for (const not of shown(unwanted)) assert.notEqual(scopes[at], not, label);
        checked += 1;
      }
    });
  }
  assert.ok(checked > 100, `${checked} characters checked`);
});
