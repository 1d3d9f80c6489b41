'use strict';
// The checker's queue on a stand-in thread that answers at once, or never for a text that
// says so: a newer text supersedes a waiting check and cancels a running one.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { Checker, joinBands } = require('../../lsp/checker');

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

// A 24-bit bitmap's 54-byte header for a `width` x `height` picture: all a look reads of it.
function bitmapHeader(width, height) {
  const header = Buffer.alloc(54);
  header.write('BM', 0, 'latin1');
  header.writeUInt32LE(54 + 3 * width * height, 2);
  header.writeUInt32LE(54, 10);
  header.writeUInt32LE(40, 14);
  header.writeInt32LE(width, 18);
  header.writeInt32LE(height, 22);
  header.writeUInt16LE(1, 26);
  header.writeUInt16LE(24, 28);
  header.writeUInt32LE(3 * width * height, 34);
  return header;
}

test('a check painted in bands on threads answers as the one-thread check, faults at band edges included', async (t) => {
  const worker = path.join(__dirname, '..', '..', '..', 'build', 'lsp', 'worker.mjs');
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'rulepaint-bands-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  // 1500 x 1500 in three bands: rows 0, 500 and 1000 begin them.
  fs.writeFileSync(path.join(dir, 'in.bmp'), bitmapHeader(1500, 1500));
  const checker = new Checker(worker, { threads: 3 });
  t.after(() => checker.close());
  const at = (pixel) => `x+y*1500=${pixel}`;
  const cases = [
    ['the first pixel', at(0)],
    ['the last pixel of band 0', at(749999)],
    ['the first pixel of band 1', at(750000)],
    ['the first pixel of band 2', at(1500000)],
    ['the last pixel', at(2249999)],
    ['two bands meet one: the earlier speaks', `${at(2000000)}|${at(1000000)}`],
    ['no fault', 'x<0'],
  ];
  for (const [what, condition] of cases) {
    const config = new TextEncoder().encode(`in.bmp\nout.bmp\nif:${condition}\nthen:1<2<3,0,0\nelse:x,y,7\n`);
    const one = await checker.check('doc', { dir, config }, undefined, { bands: 1 });
    const banded = await checker.check('doc', { dir, config }, undefined, { bands: 3 });
    assert.ok(one.report && !one.error, what);
    assert.deepEqual(banded, one, what);
  }
  assert.ok(checker.bandThreads.every((thread) => thread.worker), 'every band had a thread of its own');
  assert.deepEqual(fs.readdirSync(dir), ['in.bmp'], 'the looks wrote nothing');
});

test('bands that do not make one picture are not joined; the first fault in band order is the picture\'s', () => {
  const band = (fault, size = [4, 6]) => ({ reached: true, width: size[0], height: size[1], fault });
  assert.deepEqual(joinBands([band(null), band({ x: 1, y: 3 }), band({ x: 0, y: 5 })]), { width: 4, height: 6, fault: { x: 1, y: 3 } });
  assert.deepEqual(joinBands([band(null), band(null)]), { width: 4, height: 6, fault: null });
  assert.equal(joinBands([band(null), band(null, [4, 7])]), null, 'the template changed between reads');
  assert.equal(joinBands([band(null), { ...band(null), reached: false }]), null);
  assert.equal(joinBands([band(null), { error: 'the checker ended' }]), null);
});
