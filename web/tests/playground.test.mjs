// The playground in headless Chromium: run() against the native binary, the
// page's picture, diagnostics, inspector, share links, timings, screenshots.
// Needs the built site (build/wasm/site) and the dev build (build/dev).
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { artifacts, examples, fromBase64, launch, nativeCheckReport, nativeRun, repo, serve, toBase64 } from './support.mjs';

const RANDOM_CONFIGS = Number(process.env.RULEPAINT_WEB_RANDOM ?? 300);
const randomInputs = join(repo, 'build', 'dev', 'tests', 'random_inputs');
const templateTool = join(repo, 'build', 'dev', 'tools', 'rulepaint-template');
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

// Replaces the editor's text as typing would, and waits for the repaint (and
// the diagnostics) of exactly that text.
async function typeText(target, text) {
  await target.evaluate((t) => {
    const view = window.playground.view;
    view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: t } });
  }, text);
  await target.waitForFunction((t) => window.playground.drawnText === t && window.playground.checkedText === t, text);
}

async function setTemplateSize(target, width, height) {
  await target.fill('#template-width', String(width));
  await target.fill('#template-height', String(height));
  await target.waitForFunction(
    ([w, h]) => {
      const p = window.playground;
      return p.drawnTemplate.width === w && p.drawnTemplate.height === h && p.checkedText === p.view.state.doc.toString();
    },
    [width, height],
  );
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

describe('the page', () => {
  test('paints examples/basic pixel for pixel as the native binary, y = 0 at the bottom', async () => {
    const basic = examples().find((e) => e.name === 'basic');
    await page.click('#gallery button[data-example=basic]');
    await page.waitForFunction((t) => window.playground.drawnText === t, Buffer.from(basic.files['config.txt']).toString());
    const native = nativeRun(basic.files).files['out.bmp'];
    const shown = await page.evaluate(() => {
      const c = document.getElementById('picture');
      const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
      let s = '';
      for (let i = 0; i < data.length; i += 8192) s += String.fromCharCode.apply(null, data.subarray(i, i + 8192));
      return { width: c.width, height: c.height, rgba: btoa(s) };
    });
    const rgba = Buffer.from(shown.rgba, 'base64');
    const width = native[18] | (native[19] << 8);
    const height = native[22] | (native[23] << 8);
    assert.deepEqual([shown.width, shown.height], [width, height]);
    let differing = 0;
    for (let y = 0; y < height; ++y) {
      for (let x = 0; x < width; ++x) {
        const from = 54 + 3 * (y * width + x);
        const to = 4 * ((height - 1 - y) * width + x);
        if (rgba[to] !== native[from + 2] || rgba[to + 1] !== native[from + 1] || rgba[to + 2] !== native[from] || rgba[to + 3] !== 255) ++differing;
      }
    }
    assert.equal(differing, 0, 'pixels that differ from the native picture');
    const box = await page.locator('#picture').boundingBox();
    await page.mouse.move(box.x + box.width * 0.3, box.y + box.height * 0.62);
    await page.waitForFunction(() => document.getElementById('inspector').textContent.includes('; '));
    await page.screenshot({ path: join(artifacts, 'playground-1280x800.png') });
  });

  test('downloads are byte for byte what rulepaint writes from the same files', async () => {
    const basic = examples().find((e) => e.name === 'basic');
    await page.click('#gallery button[data-example=landscape]');
    await page.click('#gallery button[data-example=basic]');
    await page.waitForFunction((t) => window.playground.drawnText === t, Buffer.from(basic.files['config.txt']).toString());
    const fetch = async (button) => {
      const [download] = await Promise.all([page.waitForEvent('download'), page.click(button)]);
      return { name: download.suggestedFilename(), bytes: readFileSync(await download.path()) };
    };
    const bmp = await fetch('#download-bmp');
    assert.equal(bmp.name, 'out.bmp');
    assert.ok(bmp.bytes.equals(Buffer.from(nativeRun(basic.files).files['out.bmp'])), 'the BMP');
    const config = await fetch('#download-config');
    assert.ok(config.bytes.equals(Buffer.from(basic.files['config.txt'])), 'config.txt');
    const png = await fetch('#download-png');
    assert.equal(png.name, 'out.png');
    assert.equal(png.bytes.subarray(1, 4).toString(), 'PNG');
    assert.deepEqual([png.bytes.readUInt32BE(16), png.bytes.readUInt32BE(20)], [256, 256], 'the PNG is 256 x 256');
  });

  test('a BMP of one\'s own is stored under line 1\'s name; the viewer warnings say how it reads', async () => {
    const header = Buffer.from(readFileSync(join(repo, 'examples', 'basic', 'template.bmp')));
    header.writeInt32LE(6, 18);
    header.writeInt32LE(-1, 22); // one row, top first: rulepaint paints 65535 rows
    const text = 'my template.bmp\nout.bmp\nif:x<3\nthen:0,0,255\nelse:y,y,y\n';
    await typeText(page, text);
    await page.setInputFiles('#template-file', { name: 'top-down.bmp', mimeType: 'image/bmp', buffer: header });
    await page.waitForFunction(() => window.playground.drawnTemplate.kind === 'file');
    const shown = await page.evaluate(() => ({
      stored: Object.keys(window.playground.files).sort(),
      size: [window.playground.picture?.width, window.playground.picture?.height],
      warnings: document.getElementById('viewer-warnings').textContent,
      note: document.getElementById('template-note').textContent,
      file: Array.from(window.playground.picture.file),
    }));
    assert.deepEqual(shown.stored, ['config.txt', 'my template.bmp']);
    assert.deepEqual(shown.size, [6, 65535]);
    assert.match(shown.warnings, /upside down/);
    assert.match(shown.warnings, /width 6 is not a multiple of 4/);
    assert.match(shown.note, /top-down\.bmp/);
    const native = nativeRun({ 'config.txt': Buffer.from(text), 'my template.bmp': header });
    assert.ok(Buffer.from(shown.file).equals(Buffer.from(native.files['out.bmp'])), 'the picture is the native one');
    await setTemplateSize(page, 256, 256);
  });

  test('the last text is kept in local storage', async () => {
    const text = 'template.bmp\nout.bmp\n# kept\nif:1\nthen:9,9,9\n';
    await typeText(page, text);
    await page.waitForFunction((t) => JSON.parse(localStorage.getItem('rulepaint.playground') ?? '{}').text === t, text);
    const again = await openPage(page.context());
    assert.equal(await again.evaluate(() => window.playground.view.state.doc.toString()), text);
    await again.close();
  });

  test('the template fields make the header rulepaint-template writes', async () => {
    for (const [w, h] of [[321, 7], [64, 48]]) {
      await setTemplateSize(page, w, h);
      const made = spawnSync(templateTool, [String(w), String(h), join(artifacts, 'template.bmp')]);
      assert.equal(made.status, 0);
      const header = await page.evaluate(() => Array.from(window.playground.files['template.bmp']));
      assert.deepEqual(header, Array.from(readFileSync(join(artifacts, 'template.bmp'))), `${w} x ${h}`);
      const note = await page.textContent('#template-note');
      assert.equal(note.includes('not a multiple of 4'), w % 4 !== 0, `the width warning at ${w}`);
    }
    await setTemplateSize(page, 256, 256);
  });

  test('a fault shows the part written and marks the faulting pixel', async () => {
    await setTemplateSize(page, 16, 8);
    await typeText(page, 'template.bmp\nout.bmp\nif:y*w+x=37\nthen:(x,1,2\nif:1\nthen:255,255,255\n');
    const shown = await page.evaluate(() => ({
      status: document.getElementById('status').textContent,
      stdout: document.getElementById('stdout').textContent,
      fault: window.playground.picture.fault,
      mark: !document.getElementById('fault-mark').hidden,
      warning: document.getElementById('viewer-warnings').textContent,
    }));
    assert.deepEqual(shown.fault, { x: 5, y: 2, index: 37 });
    assert.equal(shown.stdout, "bracket ')' mismatched.\n");
    assert.equal(shown.status, 'exit status 1');
    assert.ok(shown.mark, 'the fault mark is shown');
    assert.match(shown.warning, /stopped at pixel x = 5, y = 2/);
    await page.screenshot({ path: join(artifacts, 'playground-fault.png') });
    await setTemplateSize(page, 256, 256);
  });

  test('an error after an over-long line is shown at its editor line', async () => {
    const long = `# ${'a long comment '.repeat(5)}`; // 77 characters: two pieces
    await typeText(page, `template.bmp\nout.bmp\n${long}\nif:x<w/2\nthen:1,2\n`);
    const diagnostics = await page.evaluate(() => window.playground.diagnostics);
    const native = nativeCheckReport({ 'config.txt': Buffer.from(`template.bmp\nout.bmp\n${long}\nif:x<w/2\nthen:1,2\n`), 'template.bmp': basicTemplate });
    for (const d of native.diagnostics) {
      assert.ok(diagnostics.some((s) => s.line === d.line && s.severity === d.severity), `${d.code} shown at line ${d.line}`);
    }
    const error = diagnostics.find((d) => d.severity === 'error');
    assert.ok(error, 'an error is listed');
    assert.equal(error.line, 5, 'the then line with two fields is editor line 5 (the run counts it as line 6)');
    const marked = await page.evaluate(() => [...document.querySelectorAll('.cm-lint-marker-error')].length);
    assert.ok(marked >= 1, 'a gutter marker');
    const below = await page.textContent('.cm-diagnostic-below.error');
    assert.ok(below.length > 0, 'the message under the text');
    assert.equal(await page.locator('.cm-cut-mark').count(), 1, 'the mark after byte 48');
    await page.click('button.diagnostic.error');
    const cursorLine = await page.evaluate(() => window.playground.view.state.doc.lineAt(window.playground.view.state.selection.main.head).number);
    assert.equal(cursorLine, 5, 'clicking the diagnostic goes to its line');
    await page.screenshot({ path: join(artifacts, 'playground-diagnostics.png') });
  });

  test('a diagnostic after a character of two bytes is marked from its own column', async () => {
    const long = `# \u00e9 ${'a'.repeat(60)}`; // 65 bytes: the first 49 are 48 characters
    await typeText(page, `template.bmp\nout.bmp\nif:1\nthen:1,2,3\n${long}\n`);
    const marked = await page.evaluate(() => [...document.querySelectorAll('.cm-lintRange-info')].map((e) => e.textContent).join(''));
    assert.equal(marked, long.slice(48), 'the long-line note marks the bytes from column 50');
    const afterCut = await page.evaluate(() => [...document.querySelectorAll('.cm-over-limit')].map((e) => e.textContent).join(''));
    assert.equal(afterCut, long.slice(47), 'the mark after byte 48, one character before');
  });

  test('a misspelt keyword is shown at its line, as rulepaint-check reports it', async (t) => {
    const text = 'template.bmp\nout.bmp\nif:x<w/2\ntehn:0,0,255\nelse:255,0,0\n';
    const native = nativeCheckReport({ 'config.txt': Buffer.from(text), 'template.bmp': basicTemplate });
    const expected = native.diagnostics.filter((d) => d.line === 4);
    if (expected.length === 0) {
      t.skip('rulepaint-check reports nothing for a misspelt keyword yet');
      return;
    }
    await typeText(page, text);
    const shown = await page.evaluate(() => window.playground.diagnostics.map((d) => ({ line: d.line, severity: d.severity })));
    for (const d of expected) assert.ok(shown.some((s) => s.line === 4 && s.severity === d.severity), `${d.code} at line 4`);
    assert.ok((await page.locator('.cm-lint-marker').count()) >= 1, 'a gutter marker');
    await page.screenshot({ path: join(artifacts, 'playground-misspelt.png') });
  });

  test('the inspector names the rule and the line that painted a pixel', async () => {
    await setTemplateSize(page, 40, 40);
    await typeText(page, 'template.bmp\nout.bmp\n# regions\nif:x<10\nthen:0,0,255\nif:y<10\nif:x>30\nelse:255,0,0\n');
    const pointAt = async (x, y) => {
      const box = await page.locator('#picture').boundingBox();
      await page.mouse.move(box.x + ((x + 0.5) * box.width) / 40, box.y + ((40 - 1 - y + 0.5) * box.height) / 40);
      await page.waitForFunction(([x, y]) => {
        const text = document.getElementById('inspector').textContent;
        return text.startsWith(`x = ${x}, y = ${y}:`) && text.includes('; '); // the rule, once the engine said
      }, [x, y], { timeout: 5000 }).catch(async () => assert.fail(`${x}, ${y}: ${await page.textContent('#inspector')}`));
      return page.textContent('#inspector');
    };
    const cases = [
      [5, 30, 'bytes 0, 0, 255', 'rule 1 (if on line 4), its then line, line 5'],
      [20, 5, 'bytes 0, 0, 0', 'rule 2 (if on line 6), its then part, which has no line: black'],
      [35, 20, 'bytes 0, 0, 0', 'rule 3 (if on line 7), its then part, which has no line: black'],
      [20, 20, 'bytes 255, 0, 0', 'rule 3 (if on line 7), its else line, line 8'],
    ];
    for (const [x, y, bytes, rule] of cases) {
      const text = await pointAt(x, y);
      assert.ok(text.includes(bytes), `${x}, ${y}: ${text}`);
      assert.ok(text.endsWith(rule), `${x}, ${y}: ${text}`);
    }
    await page.screenshot({ path: join(artifacts, 'playground-inspector.png') });
    await typeText(page, 'template.bmp\nout.bmp\nif:x<10\nthen:0,0,255\nif:y<2\nthen:1,(,1\n');
    assert.ok((await pointAt(20, 20)).endsWith('no rule paints it: black'));
    assert.match(await pointAt(20, 1), /the run faults here: bracket '\)' mismatched\.$/);
    await setTemplateSize(page, 256, 256);
  });

  test('a share link restores the rules and the template size', async () => {
    const text = 'template.bmp\nout.bmp\n# shared\nif:x<y\nthen:0,200,0\n';
    await setTemplateSize(page, 40, 24);
    await typeText(page, text);
    await page.click('#share');
    const link = await page.inputValue('#share-link');
    assert.match(link, /#.*rules=/);
    const fresh = await browser.newContext({ viewport: { width: 1280, height: 800 } });
    const opened = await openPage(fresh, link);
    await opened.waitForFunction((t) => window.playground.drawnText === t, text);
    const restored = await opened.evaluate(() => ({
      text: window.playground.view.state.doc.toString(),
      width: document.getElementById('template-width').value,
      height: document.getElementById('template-height').value,
      picture: [window.playground.picture.width, window.playground.picture.height],
    }));
    assert.deepEqual(restored, { text, width: '40', height: '24', picture: [40, 24] });
    await fresh.close();
    await setTemplateSize(page, 256, 256);
  });

  test('typing fast: stale repaints are dropped, the newest is drawn', async () => {
    await setTemplateSize(page, 1024, 1024);
    const before = await page.evaluate(() => window.playground.repaints);
    const last = await page.evaluate(() => {
      const view = window.playground.view;
      let text = '';
      for (let k = 0; k < 30; ++k) {
        text = `template.bmp\nout.bmp\nif:x<${k}*9\nthen:${k},0,255\n`;
        view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: text } });
      }
      return text;
    });
    await page.waitForFunction((t) => window.playground.drawnText === t, last);
    const repaints = (await page.evaluate(() => window.playground.repaints)) - before;
    assert.ok(repaints < 30, `${repaints} repaints for 30 edits`);
    const pixel = await page.evaluate(() => Array.from(window.playground.picture.file.slice(54, 57)));
    assert.deepEqual(pixel, [29, 0, 255], 'the picture is the newest text\'s');
    await setTemplateSize(page, 256, 256);
  });

  test('a repaint that runs long is given up for the newest edit', async () => {
    await setTemplateSize(page, 2048, 2048);
    const restarts = await page.evaluate(() => window.playground.engine.restarts);
    const last = await page.evaluate(async () => {
      const { view, liveRun } = window.playground;
      liveRun.patience = 10;
      const put = (text) => view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: text } });
      put('template.bmp\nout.bmp\nif:(x*x+y*y)/64%16<8\nthen:x,y,255\nelse:y,x,0\n');
      await new Promise((resolve) => setTimeout(resolve, 5));
      const text = 'template.bmp\nout.bmp\nif:1\nthen:7,8,9\n';
      put(text);
      return text;
    });
    await page.waitForFunction((t) => window.playground.drawnText === t, last);
    assert.ok((await page.evaluate(() => window.playground.engine.restarts)) > restarts, 'the painting worker was restarted');
    assert.deepEqual(await page.evaluate(() => Array.from(window.playground.picture.file.slice(-3))), [7, 8, 9]);
    await page.evaluate(() => (window.playground.liveRun.patience = 1000));
    await setTemplateSize(page, 256, 256);
  });

  test('repaint timings for examples/basic at 256 x 256 and 1024 x 1024', async (t) => {
    await page.click('#gallery button[data-example=basic]');
    await page.waitForFunction(() => window.playground.drawnText?.startsWith('template.bmp'));
    const timings = {};
    for (const size of [256, 1024]) {
      await setTemplateSize(page, size, size);
      const samples = [];
      for (let k = 0; k < 15; ++k) {
        const before = await page.evaluate(() => window.playground.repaints);
        // One keystroke: the last then line's first value changes.
        await page.evaluate((k) => {
          const view = window.playground.view;
          const text = view.state.doc.toString();
          const at = text.lastIndexOf(':') + 1;
          view.dispatch({ changes: { from: at, to: text.indexOf(',', at), insert: String(200 + k) } });
        }, k);
        await page.waitForFunction((n) => window.playground.repaints > n, before);
        samples.push(await page.evaluate(() => window.playground.lastRepaint));
      }
      const median = (key) => samples.map((s) => s[key]).sort((a, b) => a - b)[Math.floor(samples.length / 2)];
      const all = samples.map((s) => s.ms).sort((a, b) => a - b);
      timings[`${size}x${size}`] = { median_ms: median('ms'), min_ms: all[0], max_ms: all.at(-1), median_draw_ms: median('drawMs') };
    }
    writeFileSync(join(artifacts, 'repaint-timings.json'), JSON.stringify(timings, null, 2));
    t.diagnostic(`repaint timings (edit to picture drawn): ${JSON.stringify(timings)}`);
    console.log(`# repaint timings: ${JSON.stringify(timings)}`);
    assert.ok(timings['256x256'].median_ms < 1000, 'a repaint finishes');
    await setTemplateSize(page, 256, 256);
  });

  test('screenshots at phone width and in the dark scheme, usable from the keyboard', async () => {
    const phone = await browser.newContext({ viewport: { width: 390, height: 844 }, deviceScaleFactor: 2 });
    const small = await openPage(phone);
    await small.screenshot({ path: join(artifacts, 'playground-phone.png'), fullPage: true });
    const scroll = await small.evaluate(() => document.documentElement.scrollWidth);
    assert.ok(scroll <= 390, `no sideways scrolling at phone width (${scroll} px wide)`);
    await phone.close();

    const dark = await browser.newContext({ viewport: { width: 1280, height: 800 }, colorScheme: 'dark' });
    const night = await openPage(dark);
    await night.screenshot({ path: join(artifacts, 'playground-dark.png') });
    // Keyboard only: tab to the picture, move the inspector with the arrows.
    await night.focus('#picture');
    await night.keyboard.press('ArrowRight');
    await night.keyboard.press('ArrowUp');
    await night.waitForFunction(() => document.getElementById('inspector').textContent.startsWith('x = 1, y = 1'));
    await dark.close();
    assert.deepEqual(page.errors, []);
  });
});
