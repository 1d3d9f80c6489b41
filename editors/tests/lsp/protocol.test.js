'use strict';
// The language server through the protocol, as an editor drives it.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { start, folderWith } = require('./support');
const { pathToFileURL } = require('node:url');

const TEXT = [
  'template.bmp',
  'out.bmp',
  'if:x≤3',
  'then:0,255',
  '# ≤ is no operator of rulepaint, and this runs long then:1,2,3',
  'if:1',
  'then:255,0,0',
  '',
].join('\n');

const range = (l1, c1, l2, c2) => ({ start: { line: l1, character: c1 }, end: { line: l2, character: c2 } });
const byCode = (diagnostics) => Object.fromEntries(diagnostics.map((d) => [d.code, d]));

test('a session: diagnostics, changes, colours, hover, hints, completion, tokens, shutdown', async (t) => {
  const { dir, uri } = folderWith(TEXT);
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const server = start();
  t.after(() => server.child.kill());
  const { capabilities } = await server.initialize({ workspace: { semanticTokens: { refreshSupport: true }, inlayHint: { refreshSupport: true } } });
  assert.equal(capabilities.textDocumentSync.change, 2);
  assert.ok(capabilities.codeActionProvider && capabilities.colorProvider && capabilities.hoverProvider && capabilities.inlayHintProvider);

  server.connection.sendNotification('textDocument/didOpen', { textDocument: { uri, languageId: 'rulepaint', version: 1, text: TEXT } });
  const first = byCode((await server.diagnostics(uri, (p) => p.version === 1)).diagnostics);
  // With the text's record in, the client is asked to draw highlighting and hints again.
  for (let wait = 0; wait < 500 && new Set(server.asked).size < 2; wait++) await new Promise((resolve) => setTimeout(resolve, 10));
  assert.deepEqual([...new Set(server.asked)].sort(), ['workspace/inlayHint/refresh', 'workspace/semanticTokens/refresh']);
  // Byte columns become UTF-16 characters: '≤' is three bytes and one character.
  assert.deepEqual(first['bad-character'].range, range(2, 4, 2, 5));
  assert.equal(first['bad-character'].severity, 1);
  assert.deepEqual(first['field-count'].range, range(3, 5, 3, 10));
  assert.deepEqual(first['long-line'].range, range(4, 47, 4, 62));
  assert.equal(first['long-line'].severity, 3);

  // Typed, not saved: the diagnostics follow the buffer.
  server.connection.sendNotification('textDocument/didChange', {
    textDocument: { uri, version: 2 },
    contentChanges: [{ range: range(2, 4, 2, 5), text: '<=' }, { range: range(3, 10, 3, 10), text: ',0' }],
  });
  const second = byCode((await server.diagnostics(uri, (p) => p.version === 2)).diagnostics);
  assert.deepEqual(Object.keys(second), ['long-line']);
  assert.equal(fs.readFileSync(`${dir}/config.txt`, 'utf8'), TEXT, 'nothing written to disk');

  const colours = await server.connection.sendRequest('textDocument/documentColor', { textDocument: { uri } });
  assert.deepEqual(colours.map((c) => [c.range, c.color]), [
    [range(3, 5, 3, 12), { red: 0, green: 1, blue: 0, alpha: 1 }],
    [range(6, 5, 6, 12), { red: 0, green: 0, blue: 1, alpha: 1 }],
  ]);
  // A constant expression takes its value from the checker's facts; one of x is no colour.
  server.connection.sendNotification('textDocument/didChange', {
    textDocument: { uri, version: 3 },
    contentChanges: [{ range: range(3, 5, 3, 12), text: '0,200+55,(0-1)' }, { range: range(6, 5, 6, 12), text: 'x,0,0' }],
  });
  await server.diagnostics(uri, (p) => p.version === 3);
  assert.deepEqual((await server.connection.sendRequest('textDocument/documentColor', { textDocument: { uri } })).map((c) => [c.range, c.color]),
    [[range(3, 5, 3, 19), { red: 1, green: 1, blue: 0, alpha: 1 }]]);
  server.connection.sendNotification('textDocument/didChange', {
    textDocument: { uri, version: 4 },
    contentChanges: [{ range: range(3, 5, 3, 19), text: '0,255,0' }, { range: range(6, 5, 6, 10), text: '255,0,0' }],
  });
  await server.diagnostics(uri, (p) => p.version === 4);
  const [presentation] = await server.connection.sendRequest('textDocument/colorPresentation', {
    textDocument: { uri }, color: { red: 1, green: 0.5, blue: 0, alpha: 1 }, range: range(6, 5, 6, 12),
  });
  assert.deepEqual(presentation.textEdit, { range: range(6, 5, 6, 12), newText: '0,128,255' });

  const hover = async (line) => (await server.connection.sendRequest('textDocument/hover', { textDocument: { uri }, position: { line, character: 1 } }))?.contents.value;
  assert.match(await hover(6), /Rule 2\*\*: if line 6, then line 7/);
  assert.match(await hover(6), /then: blue `255`, green `0`, red `0`/);
  // The facts of --explain: x<=3 serves four columns of 256, rule 2 the rest.
  assert.match(await hover(6), /then paints 64512 pixels \(98\.4% of the picture\): blue 255, green 0, red 0/);
  assert.match(await hover(3), /then paints 1024 pixels \(1\.6% of the picture\): blue 0, green 255, red 0/);
  assert.match(await hover(6), /The three values are blue, green, red/);
  assert.match(await hover(2), /Rule 1\*\*: .*\n- condition, as read: `x@3`/);
  assert.match(await hover(0), new RegExp(`rulepaint opens \`${dir}/template.bmp\`.*256 x 256, 196662 bytes`));
  assert.match(await hover(1), /creates `.*\/out.bmp`/);
  assert.equal(await hover(4), undefined);

  // The 64-byte line is two of rulepaint's lines: every later line's number moves by one.
  const hints = await server.connection.sendRequest('textDocument/inlayHint', { textDocument: { uri }, range: range(0, 0, 8, 0) });
  assert.deepEqual(hints.map((h) => [h.position.line, h.label]), [[5, 'rulepaint: line 7'], [6, 'rulepaint: line 8']]);

  const complete = (line, character) => server.connection.sendRequest('textDocument/completion', { textDocument: { uri }, position: { line, character } });
  assert.deepEqual((await complete(7, 0)).map((c) => c.label), ['if:', 'then:', 'else:']);
  assert.deepEqual((await complete(2, 3)).map((c) => c.label), ['x', 'y', 'w', 'h']);
  assert.deepEqual((await complete(0, 0)).map((c) => c.label), ['template.bmp'], 'the name lines complete file names');

  const { legend } = capabilities.semanticTokensProvider;
  const { data } = await server.connection.sendRequest('textDocument/semanticTokens/full', { textDocument: { uri } });
  const tokens = [];
  for (let i = 0, line = 0, start = 0; i < data.length; i += 5) {
    line += data[i];
    start = data[i] ? data[i + 1] : start + data[i + 1];
    tokens.push([line, start, data[i + 2], legend.tokenTypes[data[i + 3]]]);
  }
  const at = (line, character) => tokens.find(([l, s, n]) => l === line && s <= character && character < s + n)?.[3];
  // A comment cut into pieces that are all ignored loses nothing: it stays a comment.
  assert.deepEqual([at(0, 0), at(2, 0), at(2, 3), at(2, 4), at(2, 6), at(4, 0), at(4, 45), at(4, 46)],
    ['string', 'keyword', 'variable', 'operator', 'number', 'comment', 'comment', 'comment']);

  // As the reader cut them: a condition's rest is lost, a piece that begins with then: is a
  // rule line of its own, and the byte that no expression holds is rejected.
  const cut = `t.bmp\no.bmp\nif:${'1'.repeat(46)}x<5\nthen:0,0,255 ${'#'.repeat(36)}then:255,0,0\nif:1!\n`;
  const cutUri = uri.replace('config.txt', 'cut/config.txt');
  server.connection.sendNotification('textDocument/didOpen', { textDocument: { uri: cutUri, languageId: 'rulepaint', version: 1, text: cut } });
  await server.diagnostics(cutUri, (p) => p.version === 1);
  const cutData = (await server.connection.sendRequest('textDocument/semanticTokens/full', { textDocument: { uri: cutUri } })).data;
  const cutTokens = [];
  for (let i = 0, line = 0, start = 0; i < cutData.length; i += 5) {
    line += cutData[i];
    start = cutData[i] ? cutData[i + 1] : start + cutData[i + 1];
    cutTokens.push([line, start, cutData[i + 2], legend.tokenTypes[cutData[i + 3]]]);
  }
  const cutAt = (line, character) => cutTokens.find(([l, s, n]) => l === line && s <= character && character < s + n)?.[3];
  assert.deepEqual([cutAt(2, 48), cutAt(2, 49), cutAt(3, 48), cutAt(3, 49), cutAt(3, 53), cutAt(3, 54), cutAt(4, 3), cutAt(4, 4)],
    ['number', 'invalid', 'comment', 'keyword', undefined, 'number', 'number', 'invalid']);

  assert.deepEqual(await server.stop(), { code: 0, signal: null });
});

test('a check of a 4096 x 4096 picture does not hold up the next text\'s', async (t) => {
  const big = 'big.bmp\nout.bmp\nif:(x*x+y*y)/7%3=1\nthen:x,y,x+y\nelse:1,2,3\n';
  const { dir, uri } = folderWith(big);
  fs.copyFileSync(`${__dirname}/../../../examples/templates/4096x4096.bmp`, `${dir}/big.bmp`);
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const server = start();
  t.after(() => server.child.kill());
  await server.initialize();
  server.connection.sendNotification('textDocument/didOpen', { textDocument: { uri, languageId: 'rulepaint', version: 1, text: big } });
  // The next versions come at once; only the last one's diagnostics matter, and they come.
  for (let version = 2; version <= 6; version++) {
    server.connection.sendNotification('textDocument/didChange', {
      textDocument: { uri, version }, contentChanges: [{ text: version < 6 ? big : big.replace('else:1,2,3', 'else:1,2') }],
    });
  }
  const last = await server.diagnostics(uri, (p) => p.version === 6);
  assert.deepEqual(last.diagnostics.map((d) => d.code), ['field-count', 'stops-here']);
  assert.ok(server.published.every((p) => p.version === 6 || p.version === 1), 'superseded versions publish nothing');
  assert.deepEqual(await server.stop(), { code: 0, signal: null });
});

// Applies protocol text edits to `text`.
function applyEdits(text, edits) {
  const lines = text.split('\n');
  const offset = ({ line, character }) => lines.slice(0, line).reduce((n, l) => n + l.length + 1, 0) + character;
  const sorted = [...edits].sort((a, b) => offset(b.range.start) - offset(a.range.start));
  for (const e of sorted) text = text.slice(0, offset(e.range.start)) + e.newText + text.slice(offset(e.range.end));
  return text;
}

test('a quick fix applied takes its diagnostic away', async (t) => {
  const text = 'template.bmp\nout.bmp\nIf:x<5\nthen:0,0,255\nif:x>5|x<5\nthne:255,0,0\nif:1\nthen:0,255\n';
  const { dir, uri } = folderWith(text);
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const server = start();
  t.after(() => server.child.kill());
  await server.initialize();
  server.connection.sendNotification('textDocument/didOpen', { textDocument: { uri, languageId: 'rulepaint', version: 1, text } });
  const { diagnostics } = await server.diagnostics(uri, (p) => p.version === 1);
  const actions = await server.connection.sendRequest('textDocument/codeAction', {
    textDocument: { uri }, range: range(0, 0, 8, 0), context: { diagnostics, only: ['quickfix'] },
  });
  // Every fix offered, applied by itself, takes its diagnostic away.
  assert.ok(actions.length >= 2, JSON.stringify(actions.map((a) => a.title)));
  let version = 1;
  for (const action of actions) {
    const fixed = applyEdits(text, action.edit.changes[uri]);
    server.connection.sendNotification('textDocument/didChange', { textDocument: { uri, version: ++version }, contentChanges: [{ text: fixed }] });
    const after = await server.diagnostics(uri, (p) => p.version === version);
    const gone = action.diagnostics[0];
    assert.ok(!after.diagnostics.some((d) => d.code === gone.code && d.range.start.line === gone.range.start.line), `${action.title} fixes ${gone.code}`);
  }
  assert.deepEqual(await server.stop(), { code: 0, signal: null });
});

test('the outline, folding, links, signature help, file names, and paint with its code lens', async (t) => {
  const text = 'template.bmp\nout.bmp\nif:x<128\nthen:0,0,255\nelse:255,0,x%2\nif:1\nthen:9,9,9\n';
  const { dir, uri } = folderWith(text);
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  fs.mkdirSync(`${dir}/pictures`);
  fs.writeFileSync(`${dir}/notes.txt`, '');
  const server = start();
  t.after(() => server.child.kill());
  const { capabilities } = await server.initialize();
  assert.deepEqual(capabilities.executeCommandProvider.commands, ['rulepaint.paint']);
  const c = server.connection;
  c.sendNotification('textDocument/didOpen', { textDocument: { uri, languageId: 'rulepaint', version: 1, text } });
  await server.diagnostics(uri, (p) => p.version === 1);
  const doc = { textDocument: { uri } };

  const symbols = await c.sendRequest('textDocument/documentSymbol', doc);
  assert.deepEqual(symbols.map((s) => [s.name, s.range.start.line, s.range.end.line, (s.children ?? []).map((k) => k.name)]), [
    ['template: template.bmp', 0, 0, []],
    ['output: out.bmp', 1, 1, []],
    ['rule 1', 2, 4, ['if:x<128', 'then:0,0,255', 'else:255,0,x%2']],
    ['rule 2', 5, 6, ['if:1', 'then:9,9,9']],
  ]);
  assert.deepEqual((await c.sendRequest('textDocument/foldingRange', doc)).map((f) => [f.startLine, f.endLine]), [[2, 4], [5, 6]]);

  // The template is linked; the output only once it exists.
  const links = async () => (await c.sendRequest('textDocument/documentLink', doc)).map((l) => [l.range.start.line, l.target]);
  assert.deepEqual(await links(), [[0, pathToFileURL(`${dir}/template.bmp`).href]]);

  // In the else line's third value (x%2), which takes 0 to 1.
  const help = await c.sendRequest('textDocument/signatureHelp', { ...doc, position: { line: 4, character: 13 } });
  assert.equal(help.activeParameter, 2);
  assert.equal(help.signatures[0].label, 'else:blue,green,red');
  assert.match(help.signatures[0].parameters[2].documentation, /takes 0 to 1 over the \d+ pixels/);
  assert.equal((await c.sendRequest('textDocument/signatureHelp', { ...doc, position: { line: 3, character: 6 } })).activeParameter, 0);
  assert.equal(await c.sendRequest('textDocument/signatureHelp', { ...doc, position: { line: 2, character: 4 } }), null);

  const names = async (line) => (await c.sendRequest('textDocument/completion', { ...doc, position: { line, character: 0 } })).map((i) => i.label).sort();
  assert.deepEqual(await names(0), ['pictures/', 'template.bmp']);
  assert.deepEqual(await names(1), ['config.txt', 'notes.txt', 'pictures/', 'template.bmp']);

  const lenses = await c.sendRequest('textDocument/codeLens', doc);
  assert.deepEqual(lenses.map((l) => [l.range.start.line, l.command.title, l.command.command]), [[0, 'paint', 'rulepaint.paint']]);
  const shown = new Promise((resolve) => c.onNotification('window/showMessage', resolve));
  const painted = await c.sendRequest('workspace/executeCommand', lenses[0].command);
  assert.equal(painted.status, 0);
  assert.match((await shown).message, new RegExp(`rulepaint painted ${dir}/out.bmp`));
  assert.equal(fs.statSync(`${dir}/out.bmp`).size, 196662);
  assert.deepEqual(await links(), [[0, pathToFileURL(`${dir}/template.bmp`).href], [1, pathToFileURL(`${dir}/out.bmp`).href]]);
  assert.deepEqual(await server.stop(), { code: 0, signal: null });
});

test('links and hover lead where the engine resolved the name, not where its text points', async (t) => {
  const { dir, uri } = folderWith('template.bmp\nout.bmp\nif:1\nthen:1,2,3\n');
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  // link/.. is deep, where another template lies; with no sub, sub/.. leads nowhere.
  fs.mkdirSync(`${dir}/deep/inner`, { recursive: true });
  fs.copyFileSync(`${dir}/template.bmp`, `${dir}/deep/template.bmp`);
  fs.symlinkSync('deep/inner', `${dir}/link`);
  const server = start();
  t.after(() => server.child.kill());
  await server.initialize();
  const c = server.connection;
  const cases = [
    ['./template.bmp', `${dir}/template.bmp`],
    ['link/../template.bmp', `${dir}/deep/template.bmp`],
    ['sub/../template.bmp', null],
    ['deep/inner/../template.bmp', `${dir}/deep/template.bmp`],
  ];
  let version = 1;
  c.sendNotification('textDocument/didOpen', { textDocument: { uri, languageId: 'rulepaint', version, text: 'x\n' } });
  for (const [name, where] of cases) {
    version += 1;
    c.sendNotification('textDocument/didChange', { textDocument: { uri, version }, contentChanges: [{ text: `${name}\nout.bmp\nif:1\nthen:1,2,3\n` }] });
    const links = await c.sendRequest('textDocument/documentLink', { textDocument: { uri } });
    assert.deepEqual(links.filter((l) => l.range.start.line === 0).map((l) => l.target), where ? [pathToFileURL(where).href] : [], name);
    const hover = (await c.sendRequest('textDocument/hover', { textDocument: { uri }, position: { line: 0, character: 0 } })).contents.value;
    if (where) assert.ok(hover.includes(`rulepaint opens \`${where}\``), `${name}: ${hover}`);
    else assert.match(hover, /cannot open it \(/, name);
    assert.ok(!hover.includes(`${dir}/template.bmp`) || where === `${dir}/template.bmp`, `${name}: ${hover}`);
  }
  assert.deepEqual(await server.stop(), { code: 0, signal: null });
});
