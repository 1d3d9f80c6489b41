'use strict';
// The server under hostile or careless clients, and the folder as the engine reads it: the
// lifecycle's errors, framing errors that cost one message, a FIFO that stalls nothing, a file
// too large to check, the template watched on disk, and requests that answer for the newest text.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { execFileSync, spawn } = require('node:child_process');
const { pathToFileURL } = require('node:url');
const { start, folderWith, server: serverPath } = require('./support');

const range = (l1, c1, l2, c2) => ({ start: { line: l1, character: c1 }, end: { line: l2, character: c2 } });
const frame = (message) => {
  const body = Buffer.from(JSON.stringify(message), 'utf8');
  return Buffer.concat([Buffer.from(`Content-Length: ${body.length}\r\n\r\n`), body]);
};

// The server on raw pipes: what it answers, frame by frame.
function raw() {
  const child = spawn(serverPath, ['--stdio'], { stdio: ['pipe', 'pipe', 'pipe'] });
  let out = Buffer.alloc(0);
  let stderr = '';
  const answers = [];
  const waiters = [];
  child.stderr.on('data', (c) => { stderr += c; });
  child.stdout.on('data', (chunk) => {
    out = Buffer.concat([out, chunk]);
    for (;;) {
      const end = out.indexOf('\r\n\r\n');
      if (end < 0) return;
      const length = Number(/Content-Length: (\d+)/.exec(out.subarray(0, end).toString())[1]);
      if (out.length < end + 4 + length) return;
      const message = JSON.parse(out.subarray(end + 4, end + 4 + length).toString());
      out = out.subarray(end + 4 + length);
      answers.push(message);
      for (const w of [...waiters]) if (w.test(message)) { waiters.splice(waiters.indexOf(w), 1); w.resolve(message); }
    }
  });
  return {
    child,
    stderr: () => stderr,
    send: (bytes) => child.stdin.write(bytes),
    answer: (test) => {
      const old = answers.find(test);
      return old ? Promise.resolve(old) : new Promise((resolve) => waiters.push({ test, resolve }));
    },
  };
}

test('the lifecycle and the framing: errors answered, bad frames cost one message, none stalls the server', async (t) => {
  const s = raw();
  t.after(() => s.child.kill());
  s.send(frame({ jsonrpc: '2.0', id: 1, method: 'textDocument/hover', params: { textDocument: { uri: 'file:///x' }, position: { line: 0, character: 0 } } }));
  assert.equal((await s.answer((m) => m.id === 1)).error.code, -32002, 'a request before initialize');
  s.send(frame({ jsonrpc: '2.0', id: 2, method: 'initialize', params: { processId: null, rootUri: null, capabilities: {} } }));
  assert.ok((await s.answer((m) => m.id === 2)).result.capabilities);
  s.send(frame({ jsonrpc: '2.0', method: 'initialized', params: {} }));
  s.send(frame({ jsonrpc: '2.0', id: 3, method: 'initialize', params: { processId: null, rootUri: null, capabilities: {} } }));
  assert.equal((await s.answer((m) => m.id === 3)).error.code, -32600, 'a second initialize');
  // Each bad header costs its own message only: the request after it is answered.
  const bad = [
    'Content-Length: abc\r\n\r\n{}',
    'Content-Length: -5\r\n\r\n{}',
    'Content-Type: x\r\n\r\n{}',
    `X-Padding: ${'p'.repeat(9000)}`,
    'Content-Length: 10\r\n\r\n{"jsonrpc"',
  ];
  let id = 10;
  for (const junk of bad) {
    s.send(junk);
    s.send(frame({ jsonrpc: '2.0', id: ++id, method: 'shutdown-probe', params: {} }));
  }
  for (const k of [11, 12, 13, 14, 15]) assert.equal((await s.answer((m) => m.id === k)).error.code, -32601, `probe ${k}`);
  s.send(frame({ jsonrpc: '2.0', id: 20, method: 'shutdown-probe', params: {} }));
  assert.equal((await s.answer((m) => m.id === 20)).error.code, -32601);
  assert.match(s.stderr(), /without a valid Content-Length/);
  assert.match(s.stderr(), /a header of more than 8192 bytes/);
  // A length past the bound is skipped as it streams, never held.
  s.send('Content-Length: 1000000000\r\n\r\n');
  const mib = Buffer.alloc(1024 * 1024, 0x20);
  for (let k = 0; k < 100; k++) s.send(mib);
  await new Promise((resolve) => s.child.stdin.write('', resolve));
  await new Promise((resolve) => setTimeout(resolve, 300));
  assert.match(s.stderr(), /a message of 1000000000 bytes, more than the 67108864 this server reads: it is skipped/);
  const rss = Number(/VmRSS:\s+(\d+) kB/.exec(fs.readFileSync(`/proc/${s.child.pid}/status`, 'utf8'))[1]) / 1024;
  assert.ok(rss < 200, `resident ${rss.toFixed(0)} MiB while skipping`);
  assert.equal(s.child.exitCode, null);
});

test('a change that is not newer than the document is ignored', async (t) => {
  const text = 'template.bmp\nout.bmp\nif:1\nthen:1,2,3\n';
  const { dir, uri } = folderWith(text);
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const server = start();
  t.after(() => server.child.kill());
  await server.initialize();
  const c = server.connection;
  c.sendNotification('textDocument/didOpen', { textDocument: { uri, languageId: 'rulepaint', version: 5, text } });
  await server.diagnostics(uri, (p) => p.version === 5);
  c.sendNotification('textDocument/didChange', { textDocument: { uri, version: 4 }, contentChanges: [{ text: 'garbage' }] });
  c.sendNotification('textDocument/didChange', { textDocument: { uri, version: 5 }, contentChanges: [{ text: 'garbage' }] });
  c.sendNotification('textDocument/didChange', { textDocument: { uri, version: 6 }, contentChanges: [{ range: range(3, 9, 3, 10), text: '3,4' }] });
  const after = await server.diagnostics(uri, (p) => p.version === 6);
  assert.deepEqual(after.diagnostics.map((d) => d.code), ['field-count', 'stops-here'], 'version 6 applied to version 5\'s text');
  assert.ok(!server.published.some((p) => p.version === 4));
  assert.deepEqual(await server.stop(), { code: 0, signal: null });
});

test('the engine reads the folder: CRLF and ./ names, a FIFO that waits for nobody, a file too large to check', async (t) => {
  const { dir, uri } = folderWith('');
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  execFileSync('mkfifo', [path.join(dir, 'pipe')]);
  const server = start();
  t.after(() => server.child.kill());
  await server.initialize();
  const open = (name, text, which = (p) => p.version === 1) => {
    const u = pathToFileURL(path.join(dir, name)).href;
    server.connection.sendNotification('textDocument/didOpen', { textDocument: { uri: u, languageId: 'rulepaint', version: 1, text } });
    return server.diagnostics(u, which).then((p) => p.diagnostics);
  };
  const codes = (ds) => ds.map((d) => d.code);
  assert.deepEqual(codes(await open('crlf.rules', 'template.bmp\r\nout.bmp\r\nif:1\r\nthen:1,2,3\r\n')), []);
  assert.deepEqual(codes(await open('dot.rules', './template.bmp\n../' + path.basename(dir) + '/out.bmp\nif:1\nthen:1,2,3\n')), []);
  const fifo = await open('fifo.rules', 'pipe\nout.bmp\nif:1\nthen:1,2,3\n');
  assert.match(fifo[0].message, /FIFO.*would wait here for a writer/);
  // The FIFO stalled nothing: the next document is checked.
  assert.deepEqual(codes(await open('after.rules', 'template.bmp\nout.bmp\nif:1\nthen:1,2,3\n')), []);
  const huge = await open('huge.rules', `template.bmp\nout.bmp\n${'\n'.repeat(9 * 1024 * 1024)}`);
  assert.deepEqual(codes(huge), ['too-large']);
  assert.match(huge[0].message, /more than the 8388608 bytes/);
  // 40 million newlines are 80 MB of JSON: the message is skipped unread, the document told so.
  const skipped = await open('skipped.rules', '\n'.repeat(40 * 1000 * 1000), () => true);
  assert.deepEqual(codes(skipped), ['too-large']);
  assert.match(skipped[0].message, /a message of \d+ bytes, more than the 67108864 bytes/);
  assert.deepEqual(fs.readdirSync(dir).sort(), ['config.txt', 'pipe', 'template.bmp'], 'the checks wrote nothing');
  void uri;
  assert.deepEqual(await server.stop(), { code: 0, signal: null });
});

// The template appears on disk after the document is open: with a client that watches files
// (the server registers the watcher) and with one that does not (the server watches itself).
for (const watches of [true, false]) {
  test(`the template appearing on disk is checked again (${watches ? 'the client watches' : 'the server watches'})`, async (t) => {
    const text = 'later.bmp\nout.bmp\nif:1\nthen:1,2,3\n';
    const { dir, uri } = folderWith(text);
    t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
    const server = start();
    t.after(() => server.child.kill());
    await server.initialize(watches ? { workspace: { didChangeWatchedFiles: { dynamicRegistration: true } } } : {});
    server.connection.sendNotification('textDocument/didOpen', { textDocument: { uri, languageId: 'rulepaint', version: 1, text } });
    const before = await server.diagnostics(uri, (p) => p.version === 1);
    assert.equal(before.diagnostics[0].code, 'template-unopenable');
    const count = server.published.length;
    fs.copyFileSync(path.join(dir, 'template.bmp'), path.join(dir, 'later.bmp'));
    if (watches) {
      assert.ok(server.asked.includes('client/registerCapability'));
      server.connection.sendNotification('workspace/didChangeWatchedFiles', { changes: [{ uri: pathToFileURL(path.join(dir, 'later.bmp')).href, type: 1 }] });
    }
    const after = await server.diagnostics(uri, (p) => server.published.indexOf(p) >= count && p.diagnostics.length === 0);
    assert.deepEqual(after.diagnostics, []);
    // And on save, after the template went again.
    fs.rmSync(path.join(dir, 'later.bmp'));
    const saved = server.published.length;
    server.connection.sendNotification('textDocument/didSave', { textDocument: { uri } });
    const again = await server.diagnostics(uri, (p) => server.published.indexOf(p) >= saved && p.diagnostics.length > 0);
    assert.equal(again.diagnostics[0].code, 'template-unopenable');
    assert.deepEqual(await server.stop(), { code: 0, signal: null });
  });
}

test('a request right after an edit answers for that edit; a cursor with the line\'s diagnostics gets their fixes', async (t) => {
  const text = 'template.bmp\nout.bmp\nif:1\nthen:1,2,3\n';
  const { dir, uri } = folderWith(text);
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const server = start();
  t.after(() => server.child.kill());
  await server.initialize();
  const c = server.connection;
  c.sendNotification('textDocument/didOpen', { textDocument: { uri, languageId: 'rulepaint', version: 1, text } });
  await server.diagnostics(uri, (p) => p.version === 1);
  // Two rules now: the hover of line 5 exists only in the edited text.
  c.sendNotification('textDocument/didChange', { textDocument: { uri, version: 2 }, contentChanges: [{ range: range(4, 0, 4, 0), text: 'if:x<1\nthen 0,0,0\n' }] });
  const hover = await c.sendRequest('textDocument/hover', { textDocument: { uri }, position: { line: 4, character: 1 } });
  assert.match(hover.contents.value, /Rule 2\*\*: if line 5/);
  const published = await server.diagnostics(uri, (p) => p.version === 2);
  const diagnostics = published.diagnostics.filter((d) => d.range.start.line === 5);
  const actions = await c.sendRequest('textDocument/codeAction', { textDocument: { uri }, range: range(5, 9, 5, 9), context: { diagnostics } });
  assert.deepEqual(actions.filter((a) => a.kind === 'quickfix').map((a) => a.edit.changes[uri][0].newText), ['then:0,0,0']);
  const fixAll = await c.sendRequest('textDocument/codeAction', { textDocument: { uri }, range: range(0, 0, 0, 0), context: { diagnostics: [], only: ['source.fixAll'] } });
  // The rule's two fixes (write the colon; add a then line) touch one line: only one is applied.
  assert.deepEqual(fixAll.map((a) => a.kind), ['source.fixAll']);
  assert.equal(fixAll[0].edit.changes[uri].length, 1);
  assert.match(fixAll[0].edit.changes[uri][0].newText, /^then:0,0,0\n?$/);
  assert.deepEqual(await server.stop(), { code: 0, signal: null });
});

test('tokens of one very long line, and of a range', async (t) => {
  const long = `if:${'1+'.repeat(200000)}1`;
  const text = `template.bmp\nout.bmp\n${long}\nthen:1,2,3\n`;
  const { dir, uri } = folderWith(text);
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const server = start();
  t.after(() => server.child.kill());
  const { capabilities } = await server.initialize();
  assert.equal(capabilities.semanticTokensProvider.range, true);
  server.connection.sendNotification('textDocument/didOpen', { textDocument: { uri, languageId: 'rulepaint', version: 1, text } });
  await server.diagnostics(uri, (p) => p.version === 1);
  const { data } = await server.connection.sendRequest('textDocument/semanticTokens/full', { textDocument: { uri } });
  const lines = new Set();
  for (let i = 0, line = 0; i < data.length; i += 5) lines.add((line += data[i]));
  assert.deepEqual([...lines], [0, 1, 2, 3]);
  const part = await server.connection.sendRequest('textDocument/semanticTokens/range', { textDocument: { uri }, range: range(3, 0, 3, 10) });
  assert.equal(part.data[0], 3, 'the first token of the range is on line 3');
  assert.equal(part.data[2], 4, '"then" is its keyword');
  assert.deepEqual(await server.stop(), { code: 0, signal: null });
});

// 24 'é' and a '-' are 49 bytes, one piece of rulepaint's reader: "if:" after them begins a
// rule line of its own. A grammar that counts characters takes the line for a comment; the server's tokens,
// drawn from what the reader read, mark the keyword where rulepaint reads it.
test('tokens follow rulepaint\'s bytes where a grammar counts characters (the é line)', async (t) => {
  const text = `template.bmp\nout.bmp\n${'é'.repeat(24)}-if:x<1\nthen:1,2,3\n`;
  const { dir, uri } = folderWith(text);
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const server = start();
  t.after(() => server.child.kill());
  const { capabilities } = await server.initialize();
  server.connection.sendNotification('textDocument/didOpen', { textDocument: { uri, languageId: 'rulepaint', version: 1, text } });
  const { diagnostics } = await server.diagnostics(uri, (p) => p.version === 1);
  const { data } = await server.connection.sendRequest('textDocument/semanticTokens/full', { textDocument: { uri } });
  const tokens = [];
  for (let i = 0, line = 0, start = 0; i < data.length; i += 5) {
    line += data[i];
    start = data[i] ? data[i + 1] : start + data[i + 1];
    tokens.push([line, start, data[i + 2], capabilities.semanticTokensProvider.legend.tokenTypes[data[i + 3]]]);
  }
  const at = (line, character) => tokens.find(([l, s, n]) => l === line && s <= character && character < s + n)?.[3];
  assert.deepEqual([at(2, 0), at(2, 24), at(2, 25), at(2, 28), at(2, 30)], ['comment', 'comment', 'keyword', 'variable', 'number']);
  assert.ok(!diagnostics.some((d) => d.severity === 1), JSON.stringify(diagnostics));
  assert.deepEqual(await server.stop(), { code: 0, signal: null });
});
