'use strict';
// Random edits, random requests at random places and malformed messages: the server never
// ends, answers every request, and its peak memory (VmHWM) stays under MEMORY_BOUND.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { start, folderWith } = require('./support');

const ROUNDS = Number(process.env.RULEPAINT_LSP_FUZZ_ROUNDS ?? 400);
const MEMORY_BOUND_MIB = 256;
const PIECES = ['if:', 'then:', 'else:', 'x', 'y', 'w', 'h', '<=', '≤', '😀', '#', ',', ',,', '(', ')', '1<2<3', '\n', '\r\n', '\0', ' ', 'é',
  '0,0,255', '99999999999', ':', 'If:', 'x'.repeat(60), '\u001a', 'template.bmp', '../x', '/dev/stdout'];
const METHODS = ['textDocument/hover', 'textDocument/completion', 'textDocument/codeAction', 'textDocument/documentColor',
  'textDocument/inlayHint', 'textDocument/semanticTokens/full', 'textDocument/colorPresentation'];

test('random edits, requests and malformed messages', async (t) => {
  const text = 'template.bmp\nout.bmp\nif:x<w/2\nthen:0,0,255\nelse:255,0,0\n';
  const { dir, uri } = folderWith(text);
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const server = start();
  t.after(() => server.child.kill());
  await server.initialize();
  let seed = 0x2545f491;
  const random = (n) => {
    seed ^= seed << 13; seed ^= seed >>> 17; seed ^= seed << 5;
    return (seed >>> 0) % n;
  };
  const position = () => ({ line: random(12) - 1, character: random(80) - 2 });
  const range = () => ({ start: position(), end: position() });
  const c = server.connection;
  c.sendNotification('textDocument/didOpen', { textDocument: { uri, languageId: 'rulepaint', version: 1, text } });
  let version = 1;
  let answered = 0;
  let asked = 0;
  // Every request is answered; only a malformed one may be answered with an error.
  const ask = async (method, params, malformed = false) => {
    asked++;
    try {
      await c.sendRequest(method, params);
    } catch (error) {
      assert.ok(malformed && typeof error.code === 'number', `${method} ${JSON.stringify(params)}: ${error.message}`);
    }
    answered++;
  };
  for (let round = 0; round < ROUNDS; round++) {
    const kind = random(10);
    if (kind < 5) {
      let newText = '';
      for (let k = random(4); k >= 0; k--) newText += PIECES[random(PIECES.length)];
      const change = random(8) === 0 ? { text: newText } : { range: range(), text: newText };
      c.sendNotification('textDocument/didChange', { textDocument: { uri, version: ++version }, contentChanges: [change] });
    } else if (kind < 9) {
      const method = METHODS[random(METHODS.length)];
      await ask(method, { textDocument: { uri }, position: position(), range: range(), context: { diagnostics: [] }, color: { red: random(2), green: 0.5, blue: 2, alpha: 1 } });
    } else {
      const bad = random(4);
      if (bad === 0) await ask('rulepaint/noSuchMethod', {}, true);
      else if (bad === 1) await ask('textDocument/hover', { position: 'nowhere' }, true);
      else if (bad === 2) await ask('textDocument/codeAction', { textDocument: { uri: 'file:///no/such/config.txt' }, range: range(), context: {} }, true);
      else {
        // A body that is no JSON, then one that is no message: neither may end the server.
        for (const body of ['{"jsonrpc": "2.0", "id": ', '[1, 2, 3]']) {
          server.child.stdin.write(`Content-Length: ${Buffer.byteLength(body)}\r\n\r\n${body}`);
        }
      }
    }
    if (round % 50 === 0) await new Promise((r) => setTimeout(r, 200)); // let checks finish now and then
  }
  await ask('textDocument/hover', { textDocument: { uri }, position: { line: 0, character: 0 } });
  assert.equal(answered, asked);
  assert.equal(server.child.exitCode, null, `the server ended: ${server.stderr()}`);
  const peak = Number(/VmHWM:\s+(\d+) kB/.exec(fs.readFileSync(`/proc/${server.child.pid}/status`, 'utf8'))[1]) / 1024;
  t.diagnostic(`peak memory ${peak.toFixed(1)} MiB over ${ROUNDS} rounds`);
  assert.ok(peak < MEMORY_BOUND_MIB, `peak memory ${peak.toFixed(1)} MiB`);
  assert.deepEqual(await server.stop(), { code: 0, signal: null });
});
