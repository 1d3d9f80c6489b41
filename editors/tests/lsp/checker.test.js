'use strict';
// The checker's queue on a stand-in thread that answers at once, or never for a text that
// says so: a newer text supersedes a waiting check and cancels a running one.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { Checker } = require('../../lsp/checker');

const stand_in = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'rulepaint-checker-')), 'worker.mjs');
fs.writeFileSync(stand_in, `import { parentPort } from 'node:worker_threads';
parentPort.on('message', ({ files }) => {
  const text = new TextDecoder().decode(files['config.txt']);
  if (text === 'never') Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0);
  if (text === 'crash') process.exit(3);
  if (text === 'in parts') parentPort.postMessage({ part: 1 });
  parentPort.postMessage({ report: { text } });
});
`);
test.after(() => fs.rmSync(path.dirname(stand_in), { recursive: true, force: true }));
const files = (text) => ({ 'config.txt': new TextEncoder().encode(text) });

test('a newer text of a document cancels its running check and supersedes its waiting one', async () => {
  const checker = new Checker(stand_in);
  const running = checker.check('a', files('never'));
  const other = checker.check('b', files('b1'));
  const waiting = checker.check('b', files('b2'));
  const newest = checker.check('a', files('a2'));
  assert.equal(await running, null);
  assert.equal(await other, null);
  assert.deepEqual(await waiting, { report: { text: 'b2' } });
  assert.deepEqual(await newest, { report: { text: 'a2' } });
  checker.close();
});

test('a thread that dies answers with an error, and the next check gets a new one', async () => {
  const checker = new Checker(stand_in);
  assert.deepEqual(await checker.check('a', files('crash')), { error: 'the checker ended' });
  assert.deepEqual(await checker.check('a', files('fine')), { report: { text: 'fine' } });
  checker.close();
});

test('what the thread sends before its answer goes to the caller as it comes', async () => {
  const checker = new Checker(stand_in);
  const parts = [];
  assert.deepEqual(await checker.check('a', files('in parts'), (part) => parts.push(part)), { report: { text: 'in parts' } });
  assert.deepEqual(parts, [1]);
  checker.close();
});
