// The page's pure parts in Node: byte columns, highlighting scopes, share
// fragments, uploads told apart, bands stitched, the folder contract's names.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { Text } from '@codemirror/state';
import { fixChanges, offsetOfByte } from '../src/editor_parts.js';
import { fixWords, placeWords, reportDiagnostics } from '../src/diagnostics.js';
import { lineColour, lineFacts } from '../src/explain.js';
import { manToHtml } from '../man.mjs';
import { lineTokens } from '../src/language.js';
import { decodeShare, encodeShare, MAX_FRAGMENT } from '../src/share.js';
import { folderEntries } from '../src/files.js';
import { sniffPicture, validSize } from '../src/template.js';
import { BandPainter, REFUSED, bandRows, pictureFile, pixelBytes, stitch } from '../src/bands.js';

test('a byte column is the editor offset of the character holding it', () => {
  const cases = [
    ['abc', 1, 0], ['abc', 3, 2], ['abc', 4, 3], ['abc', 99, 3],
    ['é<1', 1, 0], ['é<1', 2, 0], ['é<1', 3, 1], // é is two bytes
    ['€x', 4, 1], ['😀x', 4, 0], ['😀x', 5, 2], ['a😀😀b', 10, 5], // three and four bytes; the emoji two units
  ];
  for (const [line, column, offset] of cases) assert.equal(offsetOfByte(line, column), offset, `${line} column ${column}`);
});

test('a fix\'s edits (byte columns, end included) become the editor\'s changes', () => {
  const doc = Text.of(['template.bmp', 'out.bmp', 'if:é=<3', 'then:1;2;3']);
  const apply = (edits) => {
    let text = doc.toString();
    for (const c of [...fixChanges(doc, edits)].sort((a, b) => b.from - a.from)) text = text.slice(0, c.from) + c.insert + text.slice(c.to);
    return text.split('\n').slice(2).join('|');
  };
  const cases = [
    // [edit, the rule lines after it]
    [{ line: 3, column: 6, end_line: 3, end_column: 7, text: '<=' }, 'if:é<=3|then:1;2;3'], // after a two-byte character
    [{ line: 4, column: 1, end_line: 4, end_column: 0, text: 'if:1\n' }, 'if:é=<3|if:1|then:1;2;3'], // an insertion at a line's start
    [{ line: 4, column: 6, end_line: 4, end_column: 10, text: '1,2,3' }, 'if:é=<3|then:1,2,3'], // to the line's last byte
    [{ line: 3, column: 1, end_line: 3, end_column: 9, text: '' }, 'then:1;2;3'], // through the LF
    [{ line: 5, column: 1, end_line: 5, end_column: 0, text: '\nelse:0,0,0' }, 'if:é=<3|then:1;2;3|else:0,0,0'], // past the last line
  ];
  for (const [edit, after] of cases) assert.equal(apply([edit]), after, JSON.stringify(edit));
});

test('the checker\'s diagnostics on the page: stops-here folded into its error, the file for line 0, fixes kept', () => {
  const report = {
    diagnostics: [
      { line: 4, column: 6, end_line: 4, end_column: 8, severity: 'error', code: 'field-count', message: '2 expressions', fixes: [{ title: 'add one', edits: [] }, { title: 'guess', applicability: 'suggestion', edits: [] }] },
      { line: 4, column: 6, end_line: 4, end_column: 8, severity: 'note', code: 'stops-here', message: 'rulepaint stops here and prints "error found in line 4"' },
      { line: 0, column: 0, severity: 'error', code: 'no-rule', message: 'no if line is read' },
      { line: 0, column: 0, severity: 'note', code: 'stops-here', message: 'rulepaint stops here' },
      { line: 7, column: 1, severity: 'note', code: 'stops-here', message: 'rulepaint stops here, at a fault' },
    ],
  };
  const shown = reportDiagnostics(report);
  assert.deepEqual(shown.map((d) => [placeWords(d), d.code, d.stops]), [
    ['line 4:6', 'field-count', 'rulepaint stops here and prints "error found in line 4"'],
    ['the file', 'no-rule', 'rulepaint stops here'],
    ['line 7:1', 'stops-here', null], // no error of its own to fold into
  ]);
  assert.deepEqual(shown[0].fixes.map(fixWords), ['add one', 'perhaps: guess']);
});

test('a colour line\'s swatch: the painted bytes where the facts know one value, plain numbers where it paints nothing', () => {
  const fact = (line, column, value) => ({ line, column, end_column: column, constant: true, smallest: value, largest: value });
  const report = {
    rules: [
      { if: 3, then: 4, else: 5, then_facts: { colours: [fact(4, 6, -1), fact(4, 8, 2), fact(4, 10, 256)] }, else_facts: { colours: [null, null, null] } },
      { if: 6, then: 7, else: null, then_facts: { colours: [fact(7, 6, 1), { ...fact(7, 8, 0), constant: false, largest: 9 }, fact(7, 10, 3)] } },
    ],
  };
  const cases = [
    [4, 'then:-1,2,256', [255, 2, 0]], // wrapped to a byte
    [5, 'else: 9,8,7', [9, 8, 7]], // paints nothing: read as written
    [5, 'else:9,8', null],
    [7, 'then:1,y,3', null], // green varies
    [3, 'if:1', null],
  ];
  for (const [line, text, bytes] of cases) assert.deepEqual(lineColour(report, line, text)?.bytes ?? null, bytes, text);
});

test('a line\'s facts on hover: counts where every pixel was counted, shares of the picture where rows were sampled', () => {
  const rules = [{ if: 3, then: 4, else: null, condition: { pixels: 1000, constant: false, smallest: 0, largest: 1 }, then_facts: { pixels: 140, share: 0.14, colours: [null, null, null] } }];
  const exact = { rules, facts: { pixels: 1000, sampled: false } };
  assert.deepEqual(lineFacts(exact, 3).split('\n').slice(1), ['the condition runs from 0 to 1', '1,000 pixels reach it']);
  assert.equal(lineFacts(exact, 4).split('\n')[1], 'then paints 140 pixels (14.0%)');
  const sampled = { rules, facts: { pixels: 2000, sampled: true, rows_used: 200 } };
  assert.equal(lineFacts(sampled, 3).split('\n')[2], 'about 50.0% of the pixels reach it (from a sample of 200 rows)');
  assert.equal(lineFacts(sampled, 4).split('\n')[1], 'then paints about 14.0% of the picture (from a sample of 200 rows)');
});

test('a manual page as HTML: its macros and font escapes, and nothing in it becomes markup', () => {
  const page = manToHtml(
    ['.TH RULEPAINT\\-X 1', '.SH NAME', 'x \\- <script>alert(1)</script> & \\fBbold\\fR', '.TP', '.B \\-\\-flag', 'what it does', '.PP', 'see', '.BR rulepaint (1).', '.nf', 'a  b', '.fi', '.BR [ x [=\\c', '.IR y ]]'].join('\n'),
    { links: { rulepaint: 'rulepaint.1.html' } },
  );
  const main = page.slice(page.indexOf('<main>'));
  assert.ok(main.includes('<h1>RULEPAINT-X(1)</h1>'));
  assert.ok(main.includes('x - &lt;script&gt;alert(1)&lt;/script&gt; &amp; <b>bold</b>'));
  assert.ok(main.includes('<dt><b>--flag</b></dt>'));
  assert.ok(main.includes('<a href="rulepaint.1.html"><b>rulepaint</b>(1).</a>'));
  assert.ok(main.includes('a  b'), 'no filling inside .nf');
  assert.ok(main.includes('<b>[</b>x<b>[=</b><i>y</i>]]'), '\\c joins the next line with no blank');
  assert.ok(!/<script/.test(main));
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

describe('share fragments', () => {
  const fallback = { name: 'template.bmp', width: 256, height: 256, upload: null };
  test('a fragment round-trips any text, name and uploaded header', () => {
    const template = { name: 'in <b>.bmp', width: 40, height: 65535, upload: { fileName: 'mine.bmp', size: 54, header: new Uint8Array(54).fill(7) } };
    const text = 'in.bmp\nout.bmp\nif:x<y|y>h-1 # é\n';
    const back = decodeShare(encodeShare({ text, template }), fallback);
    assert.deepEqual(back, { text, template, problems: [] });
    assert.equal(decodeShare('w=1&h=2', fallback), null, 'no rules: nothing shared');
  });
  test('what does not decode is said, and the rest is used', () => {
    const rules = Buffer.from('t.bmp\n').toString('base64url');
    const cases = [
      ['rules=%%%', /rules do not decode/],
      [`rules=${Buffer.from([0xff, 0xfe]).toString('base64url')}`, /rules do not decode/],
      [`w=0&h=65536&rules=${rules}`, /width "0".*height "65536"/],
      [`w=1e3&rules=${rules}`, /width "1e3"/],
      [`t=!!&rules=${rules}`, /template bytes do not decode/],
    ];
    for (const [fragment, problem] of cases) {
      const shared = decodeShare(fragment, fallback);
      assert.match(shared.problems.join(' '), problem, fragment);
      assert.ok(validSize(shared.template.width) && validSize(shared.template.height), fragment);
    }
    assert.match(decodeShare(`rules=${'A'.repeat(MAX_FRAGMENT + 1)}`, fallback).problems[0], /was not opened/);
  });
});

test('uploads: PNG, GIF and JPEG are told by their first bytes, with their size', () => {
  const cases = [
    ['89504e470d0a1a0a0000000d4948445200000280000001e0', { kind: 'PNG', width: 640, height: 480 }],
    ['4749463839614001c800', { kind: 'GIF', width: 320, height: 200 }],
    // APP0 first, then the frame: the size is found past the first segment.
    ['ffd8ffe000104a46494600010100000100010000ffc0001108007800a0030122000211010311', { kind: 'JPEG', width: 160, height: 120 }],
    ['ffd8ffe1', { kind: 'JPEG', width: null, height: null }],
    ['424d3600', null],
    ['', null],
  ];
  for (const [hex, picture] of cases) assert.deepEqual(sniffPicture(Buffer.from(hex, 'hex')), picture, hex);
});

describe('bands stitched in file order', () => {
  // Band results as a worker gives them, for a w x h picture whose first
  // fault is at pixel `fault` (none: w * h), each band's RGBA its band number.
  const results = (w, h, n, fault) =>
    Array.from({ length: n }, (_, k) => {
      const [first, end] = bandRows(k, n, h);
      const inBand = fault >= first * w && fault < end * w;
      const rgba = new Uint8Array(4 * w * (end - first));
      const finished = inBand ? fault - first * w : (end - first) * w;
      // Rows top first within the band: pixel q of the band is at row end-1-y.
      for (let q = 0; q < finished; ++q) {
        const y = first + Math.floor(q / w);
        const at = 4 * ((end - 1 - y) * w + (q % w));
        rgba.set([k, first + Math.floor(q / w), q % w, 255], at);
      }
      const faults = fault < w * h && fault < end * w && (inBand || fault < first * w);
      return { band: k, bands: n, status: faults ? 1 : 0, ending: 0, width: w, height: h, finished, header: new Uint8Array(54).fill(9), outputOpened: true, printed: faults ? 'boom\n' : '', fault: faults ? 'boom\n' : '', rgba, output: 'out.bmp' };
    });
  test('the first fault in file order wins; exactly the pixels before it are kept', () => {
    const [w, h, n] = [5, 11, 4];
    for (const fault of [0, 4, 5, 14, 15, 19, 20, 54, 55]) {
      const picture = stitch(results(w, h, n, fault));
      assert.equal(picture.written, Math.min(fault, w * h), `fault at ${fault}`);
      assert.equal(picture.status, fault < w * h ? 1 : 0);
      assert.deepEqual(picture.fault && [picture.fault.index, picture.fault.x, picture.fault.y], fault < w * h ? [fault, fault % w, Math.floor(fault / w)] : null);
      const file = pictureFile(picture);
      assert.equal(file.length, 54 + 3 * picture.written);
      for (let q = 0; q < picture.written; ++q) {
        const [x, y] = [q % w, Math.floor(q / w)];
        const k = [...Array(n).keys()].find((b) => y >= bandRows(b, n, h)[0] && y < bandRows(b, n, h)[1]);
        // Blue, green, red from the RGBA's red, green, blue.
        assert.deepEqual(Array.from(file.subarray(54 + 3 * q, 57 + 3 * q)), [x, y, k], `pixel ${q}`);
        assert.deepEqual(pixelBytes(picture, x, y), [x, y, k]);
      }
      if (picture.written < w * h) assert.equal(pixelBytes(picture, picture.written % w, Math.floor(picture.written / w)), null);
    }
  });
  test('a refused or unpainted run keeps no picture', () => {
    const refused = results(3, 3, 2, 9).map((r) => ({ ...r, status: REFUSED }));
    assert.deepEqual([stitch(refused).painted, stitch(refused).refused, pictureFile(stitch(refused))], [false, true, null]);
    const none = results(3, 3, 2, 9).map((r) => ({ ...r, header: null, status: 1, printed: 'error found in line 3\n' }));
    assert.deepEqual([stitch(none).painted, stitch(none).printed], [false, 'error found in line 3\n']);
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

test('the template read without a worker only where it is certain: line 1 names a file of the folder whose header was read', () => {
  const header = Uint8Array.from({ length: 54 }, (_, i) => i);
  const read = { opened: true, regular: true, width: 7, height: 9, header };
  const painter = { sizes: new Map([[String.fromCharCode(...header), read]]) };
  const known = (line1, files) => BandPainter.prototype.known.call(painter, { 'config.txt': new TextEncoder().encode(`${line1}\nout.bmp\nif:1\n`), ...files });
  const long = Uint8Array.from({ length: 200 }, (_, i) => (i < 54 ? i : 255));
  const cases = [
    ['t.bmp', { 't.bmp': header }, read],
    ['sub/t.bmp', { 'sub/t.bmp': long }, read], // only its first 54 bytes are read
    ['t.bmp', { 't.bmp': header.map((b) => b ^ 1) }, null], // other bytes: not read before
    ['t.bmp\r', { 't.bmp': header }, null], // a CR: left to the engine's reading
    ['/dev/urandom', { 't.bmp': header }, null],
    ['config.txt', { 't.bmp': header }, null],
    ['other.bmp', { 't.bmp': header }, null],
  ];
  for (const [line1, files, expected] of cases) assert.equal(known(line1, files), expected, line1);
});
