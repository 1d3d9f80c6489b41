// The playground's engine calls in headless Chromium against the native
// binaries: run(), check() and paint() in bands. The page itself is tested in
// page.test.mjs. Needs the built site (build/wasm/site) and the dev build (build/dev).
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { artifacts, examples, fromBase64, launch, nativeCheckReport, nativeRun, repo, serve, toBase64 } from './support.mjs';

const RANDOM_CONFIGS = Number(process.env.RULEPAINT_WEB_RANDOM ?? 300);
const randomInputs = join(repo, 'build', 'dev', 'tests', 'random_inputs');
const basicTemplate = readFileSync(join(repo, 'examples', 'basic', 'template.bmp'));

let server;
let browser;
let page;

async function openPage(context, url = server.url) {
  const p = await context.newPage();
  const errors = [];
  p.on('pageerror', (error) => errors.push(error.message));
  await p.goto(url);
  await p.waitForSelector('body[data-ready=true]');
  p.errors = errors;
  return p;
}

// Runs each file set through window.rulepaint.run() in the page.
async function pageRuns(target, fileSets) {
  const answers = await target.evaluate(async (sets) => {
    const decode = (b64) => Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
    const encode = (bytes) => {
      let s = '';
      for (let i = 0; i < bytes.length; i += 8192) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
      return btoa(s);
    };
    return Promise.all(
      sets.map(async (set) => {
        const files = Object.fromEntries(Object.entries(set).map(([k, v]) => [k, decode(v)]));
        const r = await window.rulepaint.run(files);
        return { stdout: r.stdout, status: r.status, files: Object.fromEntries(Object.entries(r.files).map(([k, v]) => [k, encode(v)])) };
      }),
    );
  }, fileSets.map(toBase64));
  return answers.map((a) => ({ ...a, files: fromBase64(a.files) }));
}

function assertSameRun(browserRun, native, label) {
  assert.equal(browserRun.stdout, native.stdout, `${label}: stdout`);
  assert.equal(browserRun.status, native.status, `${label}: status`);
  assert.deepEqual(Object.keys(browserRun.files).sort(), Object.keys(native.files).sort(), `${label}: file names`);
  for (const name of Object.keys(native.files)) {
    assert.ok(Buffer.from(browserRun.files[name]).equals(Buffer.from(native.files[name])), `${label}: bytes of ${name}`);
  }
}

before(async () => {
  mkdirSync(artifacts, { recursive: true });
  server = await serve();
  browser = await launch();
  page = await openPage(await browser.newContext({ viewport: { width: 1280, height: 800 } }));
});

after(async () => {
  await browser?.close();
  await server?.close();
});

describe('run() gives what the native binary gives', () => {
  test('every example', async () => {
    const all = examples();
    assert.ok(all.length >= 5, 'the examples are found');
    const runs = await pageRuns(page, all.map((e) => e.files));
    all.forEach((e, k) => assertSameRun(runs[k], nativeRun(e.files), `examples/${e.name}`));
  });

  test('folders at the edges: names, folders, missing and shared files', async () => {
    const t = (text) => new Uint8Array(Buffer.from(text, 'latin1'));
    const rules = 'if:x<1\nthen:1,2,3\n';
    const tiny = Buffer.from(basicTemplate);
    tiny.writeInt32LE(3, 18);
    tiny.writeInt32LE(2, 22);
    const cases = {
      'no config.txt': { 't.bmp': basicTemplate },
      'config.txt is a folder': { 'config.txt/x': t('') },
      'empty config.txt': { 'config.txt': t('') },
      'the output is config.txt': { 'config.txt': t(`t.bmp\nconfig.txt\n${rules}`), 't.bmp': basicTemplate },
      'the output is the template': { 'config.txt': t(`t.bmp\nt.bmp\n${rules}`), 't.bmp': basicTemplate },
      'the output is the template by another name': { 'config.txt': t(`t.bmp\n./t.bmp\n${rules}`), 't.bmp': basicTemplate },
      'a missing template': { 'config.txt': t(`gone.bmp\nout.bmp\n${rules}`) },
      'an output in a missing folder': { 'config.txt': t(`t.bmp\nno/out.bmp\n${rules}`), 't.bmp': basicTemplate },
      'an output in a folder': { 'config.txt': t(`t.bmp\nsub/out.bmp\n${rules}`), 't.bmp': basicTemplate, 'sub/keep': t('') },
      'an output that is a folder': { 'config.txt': t(`t.bmp\nsub\n${rules}`), 't.bmp': basicTemplate, 'sub/keep': t('') },
      'CR LF, a Ctrl-Z and a UTF-8 name': { 'config.txt': t(`t.bmp\r\nout\xc3\xa9.bmp\r\n${rules}\x1aif:(`), 't.bmp': basicTemplate },
      'an empty name line': { 'config.txt': t(`\nout.bmp\n${rules}`), 't.bmp': basicTemplate },
      'a name with blanks': { 'config.txt': t(`t.bmp \nout.bmp\n${rules}`), 't.bmp ': basicTemplate },
      'a short template': { 'config.txt': t(`t.bmp\nout.bmp\n${rules}`), 't.bmp': basicTemplate.subarray(0, 53) },
      'an old output emptied': { 'config.txt': t(`t.bmp\nout.bmp\nif:x<`), 't.bmp': basicTemplate, 'out.bmp': t('old picture') },
      'the picture to standard output, then the warning': { 'config.txt': t(`t.bmp\n/dev/stdout\n${'if:x<y\nthen:65,66,67\n'.repeat(10)}`), 't.bmp': tiny },
      'too many rules': { 'config.txt': t(`t.bmp\nout.bmp\n${'if:x<y\nthen:1,2,3\n'.repeat(11)}`), 't.bmp': basicTemplate },
    };
    const names = Object.keys(cases);
    const runs = await pageRuns(page, Object.values(cases));
    names.forEach((name, k) => assertSameRun(runs[k], nativeRun(cases[name], undefined, [], { throughPipe: name.includes('standard output') }), name));
  });

  test(`${RANDOM_CONFIGS} random configurations and templates`, async () => {
    let seed = 0x5eed;
    const random = (n) => {
      seed = (Math.imul(seed, 1103515245) + 12345) >>> 0;
      return (seed >>> 8) % n;
    };
    const sets = [];
    for (let k = 0; k < RANDOM_CONFIGS; ++k) {
      const made = spawnSync(randomInputs, ['config', String(1000 + k)]);
      assert.equal(made.status, 0, 'random_inputs runs');
      const files = { 'config.txt': new Uint8Array(made.stdout) };
      const choice = random(20);
      if (choice === 0) files['in.bmp'] = new Uint8Array(random(54)); // too short
      else if (choice !== 1) {
        const header = new Uint8Array(54 + random(3) * 7);
        header[0] = 0x42;
        header[1] = 0x4d;
        header[18] = random(40);
        header[22] = random(40);
        if (random(8) === 0) header.fill(0xff, 23, 26); // top-down: a height of 65535 - ...
        if (header[23] === 0xff) header[22] = 255 - random(3);
        files['in.bmp'] = header;
      }
      if (random(10) === 0) files['out.bmp'] = new Uint8Array([1, 2, 3]); // emptied by the run
      sets.push(files);
    }
    const runs = [];
    for (let at = 0; at < sets.length; at += 50) runs.push(...(await pageRuns(page, sets.slice(at, at + 50))));
    sets.forEach((files, k) => assertSameRun(runs[k], nativeRun(files), `random_inputs config ${1000 + k}`));
  });
});

test('check() gives the report rulepaint-check --format=json gives', async () => {
  const sets = examples().map((e) => e.files);
  for (let k = 0; k < 40; ++k) {
    const made = spawnSync(randomInputs, ['config', String(5000 + k)]);
    sets.push({ 'config.txt': new Uint8Array(made.stdout), 'in.bmp': new Uint8Array([66, 77, ...new Array(52).fill(k % 7)]) });
  }
  const reports = await page.evaluate(
    (all) => Promise.all(all.map((set) => window.rulepaint.check(Object.fromEntries(Object.entries(set).map(([k, v]) => [k, Uint8Array.from(atob(v), (c) => c.charCodeAt(0))]))))),
    sets.map(toBase64),
  );
  sets.forEach((files, k) => assert.deepEqual(reports[k], nativeCheckReport(files), `file set ${k}`));
  assert.ok(reports.some((r) => r.diagnostics.length > 0), 'some reports have diagnostics');
});

describe('run() and check() take a folder', () => {
  test('names, folders, Maps, errors and fresh arrays', async () => {
    const answer = await page.evaluate(async () => {
      const t = new TextEncoder();
      const header = (w, h) => {
        const b = new Uint8Array(54);
        b[0] = 66; b[1] = 77; b[18] = w & 255; b[19] = w >> 8; b[22] = h & 255; b[23] = h >> 8;
        return b;
      };
      const outcome = async (promise) => {
        try {
          await promise;
          return 'resolved';
        } catch (error) {
          return error.constructor.name;
        }
      };
      const nested = await window.rulepaint.run(
        new Map([
          ['config.txt', t.encode('in/t.bmp\nout/p.bmp\nif:1\nthen:1,2,3\n')],
          ['in/t.bmp', header(2, 1)],
          ['out/empty', new Uint8Array(0)],
        ]),
      );
      const input = { 'config.txt': t.encode('t.bmp\np.bmp\nif:1\nthen:1,2,3\n'), 't.bmp': header(1, 1) };
      const first = await window.rulepaint.run(input);
      const second = await window.rulepaint.run(input);
      first.files['p.bmp'][54] = 99;
      first.files['t.bmp'][0] = 0;
      const fresh = second.files['p.bmp'][54] === 1 && second.files['t.bmp'][0] === 66 && input['t.bmp'][0] === 66 &&
        first.files['p.bmp'].buffer !== second.files['p.bmp'].buffer;
      const leaving = await window.rulepaint.run({
        'config.txt': t.encode('t.bmp\n../p.bmp\nif:1\nthen:1,2,3\n'),
        't.bmp': header(2, 1),
      });
      const afterLeaving = await window.rulepaint.run({ 'config.txt': t.encode('../p.bmp\nx.bmp\n') });
      // Pictures left in the engine's own folders would be found by a later call.
      const afterSystemFolders = [];
      for (const folder of ['/dev', '/dev/shm', '/proc', '/proc/self', '/tmp']) {
        await window.rulepaint.run({ 'config.txt': t.encode(`t.bmp\n${folder}/p.bmp\nif:1\nthen:1,2,3\n`), 't.bmp': header(2, 1) });
        afterSystemFolders.push((await window.rulepaint.run({ 'config.txt': t.encode(`${folder}/p.bmp\nx.bmp\n`) })).stdout);
      }
      const again = await window.rulepaint.run({ 'config.txt': t.encode('t.bmp\nout.bmp\n'), 't.bmp': header(1, 1) });
      const bad = {};
      for (const name of ['', '/abs', 'a//b', './a', 'a/./b', '../a', 'a/..', 'a/']) {
        bad[name] = await outcome(window.rulepaint.run({ [name]: new Uint8Array(1), 'config.txt': new Uint8Array(0) }));
      }
      bad['not bytes'] = await outcome(window.rulepaint.run({ 'config.txt': 'text' }));
      bad['checked too'] = await outcome(window.rulepaint.check({ '..': new Uint8Array(0) }));
      const huge = await outcome(window.rulepaint.run({ 'config.txt': t.encode('t.bmp\no.bmp\nif:1\n'), 't.bmp': header(65535, 65535) }));
      const justFits = await outcome(window.rulepaint.run({ 'config.txt': t.encode('t.bmp\no.bmp\nif:1\nthen:(,1,1\n'), 't.bmp': header(16384, 10922) }));
      return {
        nested: { status: nested.status, names: Object.keys(nested.files).sort(), p: Array.from(nested.files['out/p.bmp'].slice(54)), fresh },
        leaving: { status: leaving.status, names: Object.keys(leaving.files).sort() },
        afterLeaving: afterLeaving.stdout,
        afterSystemFolders,
        again: { stdout: again.stdout, names: Object.keys(again.files).sort() },
        bad,
        huge,
        justFits,
      };
    });
    assert.deepEqual(answer.nested, { status: 0, names: ['config.txt', 'in/t.bmp', 'out/empty', 'out/p.bmp'], p: [1, 2, 3, 1, 2, 3], fresh: true });
    assert.deepEqual(answer.leaving, { status: 0, names: ['config.txt', 't.bmp'] }, 'a picture outside the folder is not returned');
    assert.equal(answer.afterLeaving, 'file ../p.bmp open failed\n', 'what a run left outside its folder is gone before the next');
    assert.deepEqual(
      answer.afterSystemFolders,
      ['/dev', '/dev/shm', '/proc', '/proc/self', '/tmp'].map((folder) => `file ${folder}/p.bmp open failed\n`),
      'what a run left in /dev, /proc or /tmp is gone before the next',
    );
    assert.deepEqual(answer.again, { stdout: 'no expression processed\n', names: ['config.txt', 'out.bmp', 't.bmp'] });
    for (const [name, kind] of Object.entries(answer.bad)) assert.equal(kind, 'TypeError', `name ${JSON.stringify(name)}`);
    assert.equal(answer.huge, 'RangeError', 'a picture past 512 MiB');
    assert.equal(answer.justFits, 'resolved', '54 + 3 x 16384 x 10922 bytes is under 512 MiB');
  });
});


// paint() in the page: `bands` bands stitched, with the stdout, status and
// output file of the run.
async function pagePaints(target, fileSets, bands) {
  const answers = await target.evaluate(
    async ([sets, n]) => {
      const decode = (b64) => Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
      const encode = (bytes) => {
        let s = '';
        for (let i = 0; i < bytes.length; i += 8192) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
        return btoa(s);
      };
      const out = [];
      for (const set of sets) {
        const r = await window.rulepaint.paint(Object.fromEntries(Object.entries(set).map(([k, v]) => [k, decode(v)])), { bands: n });
        out.push({ stdout: r.stdout, status: r.status, output: r.output, file: r.file && encode(r.file) });
      }
      return out;
    },
    [fileSets.map(toBase64), bands],
  );
  return answers.map((a) => ({ ...a, file: a.file === null ? null : new Uint8Array(Buffer.from(a.file, 'base64')) }));
}

// What the native run wrote that paint() stands for: its stdout, status and the output file.
function assertSamePaint(painted, native, label) {
  assert.equal(painted.stdout, native.stdout, `${label}: stdout`);
  assert.equal(painted.status, native.status, `${label}: status`);
  const file = native.files[painted.output];
  if (painted.file === null) assert.ok(file === undefined || file.length === 0, `${label}: no picture`);
  else assert.ok(file && Buffer.from(painted.file).equals(Buffer.from(file)), `${label}: the output's bytes`);
}

describe('paint() in bands gives the file the native binary writes', () => {
  const header = (w, h) => {
    const b = Buffer.from(basicTemplate);
    b.writeUInt16LE(w, 18);
    b.writeUInt16LE(h, 22);
    return new Uint8Array(b);
  };
  const bands = 5;

  test('faults at the first and last pixel of every band, and none', async () => {
    const [w, h] = [7, 23]; // bands of 4 and 5 rows
    const edges = [];
    for (let k = 0; k < bands; ++k) {
      const first = Math.floor((k * h) / bands) * w;
      edges.push(first, first - 1, first + 1);
    }
    const sets = [...new Set(edges.filter((p) => p >= 0 && p < w * h)), w * h - 1, w * h]
      .map((p) => ({ 'config.txt': Buffer.from(`t.bmp\nout.bmp\nif:y*w+x=${p}\nthen:(x,1,2\nif:1\nthen:x,y,9\n`), 't.bmp': header(w, h) }));
    const inBands = await pagePaints(page, sets, bands);
    const inOne = await pagePaints(page, sets, 1);
    sets.forEach((files, k) => {
      const native = nativeRun(files);
      assertSamePaint(inBands[k], native, `set ${k} in ${bands} bands`);
      assertSamePaint(inOne[k], native, `set ${k} in one band`);
    });
  });

  test('random configurations and templates, in bands and in one', async () => {
    const sets = [];
    for (let k = 0; k < 60; ++k) {
      const made = spawnSync(randomInputs, ['config', String(3000 + k)]);
      sets.push({ 'config.txt': new Uint8Array(made.stdout), 'in.bmp': header(1 + ((k * 7) % 33), 1 + ((k * 5) % 29)) });
    }
    const inBands = await pagePaints(page, sets, 7);
    const inOne = await pagePaints(page, sets, 1);
    sets.forEach((files, k) => {
      const native = nativeRun(files);
      assertSamePaint(inBands[k], native, `random config ${3000 + k} in 7 bands`);
      assertSamePaint(inOne[k], native, `random config ${3000 + k} in one band`);
    });
  });
});

describe('every call can end', () => {
  test('run() and check() on a huge picture stop within a second when aborted; later calls do not wait', async () => {
    const answer = await page.evaluate(async () => {
      const t = new TextEncoder();
      const header = new Uint8Array(54);
      header.set([66, 77]);
      header.set([0x00, 0x30, 0, 0], 18); // 12288 x 12288, the fault at the last pixel
      header.set([0x00, 0x30, 0, 0], 22);
      // Colours that divide by values varying along the row: seconds of painting on one
      // worker, so that the abort at 300 ms comes first even on an idle machine.
      const files = { 'config.txt': t.encode('t.bmp\nout.bmp\nif:x*y=12287*12287\nthen:(,1,1\nif:1\nthen:x*y/(x%7+1),y/(x%5+1),x*y%(y%9+2)\n'), 't.bmp': header };
      const stopped = async (call) => {
        const controller = new AbortController();
        const started = performance.now();
        const promise = call(files, { signal: controller.signal });
        await new Promise((resolve) => setTimeout(resolve, 300));
        controller.abort();
        try {
          await promise;
          return { name: 'resolved', ms: performance.now() - started };
        } catch (error) {
          return { name: error.name, ms: performance.now() - started };
        }
      };
      const run = await stopped(window.rulepaint.run);
      const check = await stopped(window.rulepaint.check);
      const small = { 'config.txt': t.encode('t.bmp\nout.bmp\nif:1\nthen:1,2,3\n'), 't.bmp': new Uint8Array([...header.slice(0, 18), 2, 0, 0, 0, 1, 0, 0, 0, ...header.slice(26)]) };
      // A long call under way holds up no later one.
      const long = new AbortController();
      const busy = window.rulepaint.run(files, { signal: long.signal }).catch((e) => e.name);
      const started = performance.now();
      const quick = await window.rulepaint.run(small);
      const quickMs = performance.now() - started;
      long.abort();
      const already = await window.rulepaint.run(small, { signal: AbortSignal.abort() }).catch((e) => e.name);
      return { run, check, quick: quick.status, quickMs, busy: await busy, already };
    });
    assert.equal(answer.run.name, 'AbortError', 'run() rejects with an AbortError');
    // The checker may finish first: it paints only to find the fault.
    assert.ok(['AbortError', 'resolved'].includes(answer.check.name), `check(): ${answer.check.name}`);
    for (const call of ['run', 'check']) {
      assert.ok(answer[call].ms < 1300, `${call}() ended ${answer[call].ms} ms after it began (aborted at 300)`);
    }
    assert.equal(answer.quick, 0);
    assert.ok(answer.quickMs < 5000, `a small run beside a huge one took ${answer.quickMs} ms`);
    assert.equal(answer.busy, 'AbortError');
    assert.equal(answer.already, 'AbortError', 'an aborted signal stops the call before it starts');
  });
});
