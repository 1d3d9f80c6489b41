// The packed rulepaint-engine installed from its tarball into a fresh folder, offline: run()
// and check() against the native rulepaint and rulepaint-check on every example and random
// files from the shared generator, the contract's errors, publint, and an esbuild bundle of it
// in Chromium. Needs the wasm build (`cmake --build --preset wasm`), the dev build and
// `npm ci --prefix web` and `npm ci --prefix web/package`.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync, execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { examples, launch, nativeCheck, nativeCheckReport, nativeRun, repo, serve } from '../../tests/support.mjs';

const version = /project\(rulepaint VERSION ([0-9.]+)/.exec(readFileSync(join(repo, 'CMakeLists.txt'), 'utf8'))[1];
const tarball = join(repo, 'build', 'npm', `rulepaint-engine-${version}.tgz`);
const randomInputs = join(repo, 'build', 'dev', 'tests', 'random_inputs');
const RANDOM_SETS = Number(process.env.RULEPAINT_PACKAGE_RANDOM ?? 150);

let folder;
let engine;
before(async () => {
  folder = mkdtempSync(join(tmpdir(), 'rulepaint-package-'));
  writeFileSync(join(folder, 'package.json'), '{"private": true, "type": "module"}\n');
  execFileSync('npm', ['install', '--offline', '--no-audit', '--no-fund', '--no-package-lock', tarball], { cwd: folder, stdio: 'pipe' });
  // Imported from the fresh folder, so that the package's exports map picks the entry.
  writeFileSync(join(folder, 'probe.mjs'), "export * from 'rulepaint-engine';\n");
  writeFileSync(join(folder, 'types.ts'), readFileSync(join(repo, 'web', 'package', 'tests', 'types.ts')));
  engine = await import(pathToFileURL(join(folder, 'probe.mjs')));
});
after(() => rmSync(folder, { recursive: true, force: true }));

function assertSameRun(got, native, label) {
  assert.equal(got.stdout, native.stdout, `${label}: stdout`);
  assert.equal(got.status, native.status, `${label}: status`);
  assert.deepEqual(Object.keys(got.files).sort(), Object.keys(native.files).sort(), `${label}: file names`);
  for (const name of Object.keys(native.files)) {
    assert.ok(Buffer.from(got.files[name]).equals(Buffer.from(native.files[name])), `${label}: bytes of ${name}`);
  }
}

// Random configurations with templates that are short, missing, odd-sized or top-down.
function randomSets(count, firstSeed) {
  let seed = firstSeed;
  const random = (n) => {
    seed = (Math.imul(seed, 1103515245) + 12345) >>> 0;
    return (seed >>> 8) % n;
  };
  const sets = [];
  for (let k = 0; k < count; ++k) {
    const made = spawnSync(randomInputs, ['config', String(firstSeed + k)]);
    assert.equal(made.status, 0, 'random_inputs runs');
    const files = { 'config.txt': new Uint8Array(made.stdout) };
    const choice = random(20);
    if (choice === 0) files['in.bmp'] = new Uint8Array(random(54));
    else if (choice !== 1) {
      const header = new Uint8Array(54 + random(3) * 7);
      header.set([0x42, 0x4d]);
      header[18] = random(40);
      header[22] = random(40);
      if (random(8) === 0) header.fill(0xff, 22, 26);
      files['in.bmp'] = header;
    }
    if (random(10) === 0) files['out.bmp'] = new Uint8Array([1, 2, 3]);
    sets.push(files);
  }
  return sets;
}

test('run() gives rulepaint\'s output, status and bytes', async () => {
  for (const { name, files } of examples()) assertSameRun(await engine.run(files), nativeRun(files), name);
  const sets = randomSets(RANDOM_SETS, 7000);
  for (const [k, files] of sets.entries()) assertSameRun(await engine.run(files), nativeRun(files), `random_inputs config ${7000 + k}`);
});

test('check() gives rulepaint-check --format=json', async () => {
  const sets = [...examples().map((e) => e.files), ...randomSets(RANDOM_SETS / 3, 9000)];
  const reports = await Promise.all(sets.map((files) => engine.check(files)));
  sets.forEach((files, k) => assert.deepEqual(reports[k], nativeCheckReport(files), `file set ${k}`));
  assert.ok(reports.some((r) => r.diagnostics.some((d) => d.severity === 'error')), 'some reports hold errors');
});

test('trace() gives the run\'s record the checker works from', async () => {
  for (const { name, files } of examples()) {
    const [record, report] = await Promise.all([engine.trace(files), engine.check(files)]);
    assert.deepEqual(record.rules.map((r) => [r.if, r.then, r.else]), report.rules.map((r) => [r.if, r.then, r.else]), name);
    assert.deepEqual([record.stdout, record.status], [report.rulepaint.stdout, report.rulepaint.status], name);
    // Every line of the file is read, each of these short lines as one piece.
    const lines = Buffer.from(files['config.txt']).toString('latin1').split('\n');
    if (lines.at(-1) === '') lines.pop();
    assert.deepEqual(record.pieces.map((p) => [p.line, p.column]), lines.map((_, i) => [i + 1, 1]), name);
  }
  const cut = await engine.trace({ 'config.txt': new TextEncoder().encode(`t.bmp\no.bmp\nif:1\nthen:1,2,3 ${'#'.repeat(38)}else:4,5,6\n`) });
  assert.deepEqual(cut.pieces.slice(2).map((p) => [p.rulepaint_line, p.line, p.column]), [[3, 3, 1], [4, 4, 1], [5, 4, 50]]);
  assert.deepEqual(cut.rule_lines.map((r) => [r.rulepaint_line, r.keyword]), [[3, 'if'], [4, 'then'], [5, 'else']]);
});

test('check() reads a config.txt of 20 MB of blank lines as rulepaint does, to the rule at its end', async () => {
  const encoder = new TextEncoder();
  const head = encoder.encode('t.bmp\nout.bmp\nif:x<2\nthen:1,2,3\n');
  const blank = 20 << 20;
  const config = new Uint8Array(head.length + blank + 11);
  config.set(head);
  config.fill(10, head.length, head.length + blank);
  config.set(encoder.encode('else:4,5,6\n'), head.length + blank);
  const header = new Uint8Array(54);
  header.set([0x42, 0x4d]);
  header[18] = 4;
  header[22] = 2;
  const report = await engine.check({ 'config.txt': config, 't.bmp': header });
  assert.deepEqual(report.rulepaint, { stdout: '', status: 0, output_bytes: 54 + 24 });
  assert.equal(report.rules[0].else, 4 + blank + 1);
});

test('the folder contract: bad names, a picture too large, and calls that go on after a failure', async () => {
  const config = new TextEncoder().encode('t.bmp\nout.bmp\nif:1\n');
  for (const name of ['../x', 'a//b', './config.txt', '']) {
    await assert.rejects(engine.run({ 'config.txt': config, [name]: new Uint8Array(1) }), TypeError, name);
  }
  await assert.rejects(engine.check({ 'config.txt': 'text' }), TypeError);
  const huge = new Uint8Array(54);
  huge.set([0x42, 0x4d]);
  huge.fill(0xff, 18, 20);
  huge.fill(0xff, 22, 24);
  await assert.rejects(engine.run({ 'config.txt': config, 't.bmp': huge }), RangeError);
  // A Map works as well, and the engine goes on after the failures.
  const small = new Map([['config.txt', config], ['t.bmp', huge.fill(0, 18, 24).fill(3, 18, 19).fill(2, 22, 23)]]);
  assertSameRun(await engine.run(small), nativeRun(Object.fromEntries(small)), 'a 3 x 2 picture after the failures');
});

test('the manifest: exports, files, no side effects, and publint finds nothing', () => {
  const installed = join(folder, 'node_modules', 'rulepaint-engine');
  const manifest = JSON.parse(readFileSync(join(installed, 'package.json'), 'utf8'));
  assert.deepEqual(Object.keys(manifest.exports['.']), ['types', 'node', 'default']);
  assert.equal(manifest.exports['./engine.wasm'], './engine.wasm');
  assert.equal(manifest.sideEffects, false);
  assert.equal(manifest.license, 'MIT');
  assert.equal(manifest.devDependencies, undefined);
  assert.deepEqual(readdirSync(installed).sort(), [...manifest.files, 'package.json'].sort());
  const publint = spawnSync(join(repo, 'web', 'package', 'node_modules', '.bin', 'publint'), ['--strict', installed], { encoding: 'utf8' });
  assert.equal(publint.status, 0, publint.stdout + publint.stderr);
  assert.doesNotMatch(publint.stdout, /warning|error|suggestion/i, publint.stdout);
});

test('bundled by esbuild, it runs in Chromium as natively', async () => {
  const { build } = await import(pathToFileURL(join(repo, 'web', 'node_modules', 'esbuild', 'lib', 'main.js')));
  const site = join(folder, 'site');
  writeFileSync(
    join(folder, 'page.mjs'),
    `import { run, check, setEngineSource } from 'rulepaint-engine';
import wasm from 'rulepaint-engine/engine.wasm';
setEngineSource(new URL(wasm, location.href));
window.engine = { run, check };
`,
  );
  await build({ entryPoints: [join(folder, 'page.mjs')], bundle: true, format: 'esm', platform: 'browser', outdir: site, loader: { '.wasm': 'file' }, logLevel: 'error', absWorkingDir: folder });
  writeFileSync(join(site, 'index.html'), '<!doctype html><script type="module" src="page.js"></script>');
  const server = await serve(site);
  const browser = await launch();
  try {
    const page = await browser.newPage();
    await page.goto(server.url);
    await page.waitForFunction(() => window.engine);
    const { files } = examples().find((e) => e.name === 'basic');
    const b64 = Object.fromEntries(Object.entries(files).map(([k, v]) => [k, Buffer.from(v).toString('base64')]));
    const got = await page.evaluate(async (set) => {
      const files = Object.fromEntries(Object.entries(set).map(([k, v]) => [k, Uint8Array.from(atob(v), (c) => c.charCodeAt(0))]));
      const r = await window.engine.run(files);
      const report = await window.engine.check(files);
      let out = '';
      for (const byte of r.files['out.bmp']) out += String.fromCharCode(byte);
      return { stdout: r.stdout, status: r.status, out: btoa(out), report };
    }, b64);
    const native = nativeRun(files);
    assert.deepEqual([got.stdout, got.status], [native.stdout, native.status]);
    assert.ok(Buffer.from(got.out, 'base64').equals(Buffer.from(native.files['out.bmp'])), 'the picture\'s bytes');
    assert.deepEqual(got.report, nativeCheckReport(files));
  } finally {
    await browser.close();
    await server.close();
  }
});

// One real folder, every form a name can take, through native rulepaint-check and the engine's
// look at that folder (the language server's way): the engine resolves each name as the
// kernel does, part by part, and never opens what would make it wait.
test('checkFolder() resolves every name form in a real folder as rulepaint-check does', async (t) => {
  const base = mkdtempSync(join(tmpdir(), 'rulepaint-names-'));
  const dir = join(base, 'here');
  const template = readFileSync(join(repo, 'examples', 'basic', 'template.bmp'));
  mkdirSync(join(dir, 'sub'), { recursive: true });
  mkdirSync(join(base, 'deep', 'inner'), { recursive: true });
  writeFileSync(join(dir, 't.bmp'), template);
  writeFileSync(join(base, 'deep', 'far.bmp'), template);
  symlinkSync(join(base, 'deep', 'inner'), join(dir, 'link'));
  execFileSync('mkfifo', [join(dir, 'fifo')]);
  const forms = [
    ['CRLF names', 't.bmp\r\nout.bmp\r\n'],
    ['./ names', './t.bmp\n./out.bmp\n'],
    ['../ through the folder itself', '../here/t.bmp\n../here/out.bmp\n'],
    ['absolute names', `${dir}/t.bmp\n${dir}/out.bmp\n`],
    ['sub/../ with sub there', 'sub/../t.bmp\nsub/../out.bmp\n'],
    ['sub/../ with no sub', 'none/../t.bmp\nnone/../out.bmp\n'],
    ['a link followed by ..', 'link/../far.bmp\nlink/../out.bmp\n'],
    ['a file taken for a folder', 't.bmp/../t.bmp\nt.bmp/x\n'],
    ['devices', '/dev/zero\n/dev/null\n'],
    ['/dev/full as the output', 't.bmp\n/dev/full\n'],
    ['a FIFO as the template', 'fifo\nout.bmp\n'],
    ['a folder as the template and the output', 'sub\nsub/\n'],
    ['config.txt as the template', './config.txt\nout.bmp\n'],
    ['a missing template', 'missing.bmp\nout.bmp\n'],
  ];
  try {
    for (const [label, names] of forms) {
      const text = `${names}if:x<2\nthen:1,2,3\n`;
      writeFileSync(join(dir, 'config.txt'), text);
      const native = spawnSync(nativeCheck, ['--format=json', 'config.txt'], { cwd: dir, encoding: 'latin1', timeout: 20000 });
      await t.test(label, async () => {
        const got = await engine.checkFolder(dir, new TextEncoder().encode(text));
        assert.deepEqual(got, JSON.parse(native.stdout));
      });
    }
    assert.deepEqual(readdirSync(dir).sort(), ['config.txt', 'fifo', 'link', 'sub', 't.bmp'], 'the looks wrote nothing');
  } finally {
    rmSync(base, { recursive: true, force: true });
  }
});

// The package's folder is all a call has: names resolve in it as the tool's do, a name that
// leaves it is refused, and the devices a run can name behave as Linux's.
test('run() and check() resolve names in the given folder as the tool does, and refuse leaving it', async () => {
  const template = new Uint8Array(readFileSync(join(repo, 'examples', 'basic', 'template.bmp')));
  const config = (names) => new TextEncoder().encode(`${names}if:x<2\nthen:1,2,3\n`);
  const same = [
    ['sub/../ with no sub', { 'config.txt': config('t.bmp\nsub/../out.bmp\n'), 't.bmp': template }],
    ['sub/../ with sub there', { 'config.txt': config('sub/../t.bmp\nsub/../out.bmp\n'), 't.bmp': template, 'sub/x': new Uint8Array(1) }],
    ['a file taken for a folder', { 'config.txt': config('t.bmp/../t.bmp\nout.bmp\n'), 't.bmp': template }],
    ['/dev/zero as the template', { 'config.txt': config('/dev/zero\nout.bmp\n') }],
    ['/dev/null as the output', { 'config.txt': config('t.bmp\n/dev/null\n'), 't.bmp': template }],
    ['/dev/full as the output', { 'config.txt': config('t.bmp\n/dev/full\n'), 't.bmp': template }],
  ];
  for (const [label, files] of same) {
    assertSameRun(await engine.run(files), nativeRun(files), label);
    assert.deepEqual(await engine.check(files), nativeCheckReport(files), label);
  }
  for (const names of ['t.bmp\n../out.bmp\n', 't.bmp\n/tmp/out.bmp\n', '../t.bmp\nout.bmp\n', 't.bmp\n/dev/tty\n']) {
    const files = { 'config.txt': config(names), 't.bmp': template };
    await assert.rejects(engine.run(files), (e) => e.constructor === Error && /leads out of the folder|cannot stand in/.test(e.message), names);
    await assert.rejects(engine.check(files), Error, names);
  }
});

test('files named __proto__ and constructor are kept both ways', async () => {
  const template = new Uint8Array(readFileSync(join(repo, 'examples', 'basic', 'template.bmp')));
  const config = new TextEncoder().encode('__proto__\nconstructor\nif:x<2\nthen:1,2,3\n');
  const picture = nativeRun({ 'config.txt': new TextEncoder().encode('t.bmp\nout.bmp\nif:x<2\nthen:1,2,3\n'), 't.bmp': template }).files['out.bmp'];
  const asObject = { 'config.txt': config };
  Object.defineProperty(asObject, '__proto__', { value: template, enumerable: true });
  for (const files of [asObject, new Map([['config.txt', config], ['__proto__', template]])]) {
    const got = await engine.run(files);
    assert.equal(got.status, 0, got.stdout);
    assert.equal(Object.getPrototypeOf(got.files), null);
    assert.deepEqual(Object.keys(got.files).sort(), ['__proto__', 'config.txt', 'constructor']);
    assert.ok(Buffer.from(got.files.constructor).equals(Buffer.from(picture)), 'the picture under its name');
    assert.ok(Buffer.from(got.files.__proto__).equals(Buffer.from(template)), 'the template under its name');
  }
});

test('a name nested 1600 folders deep comes back whole', async () => {
  const name = `${'d/'.repeat(1600)}f.bin`;
  const got = await engine.run({ 'config.txt': new TextEncoder().encode('t.bmp\nout.bmp\n'), [name]: new Uint8Array([7, 8, 9]) });
  assert.deepEqual(Object.keys(got.files).sort(), ['config.txt', name]);
  assert.deepEqual([...got.files[name]], [7, 8, 9]);
  // The folder is gone after the call: the next one starts from an empty folder.
  assert.deepEqual(Object.keys((await engine.run({ 'config.txt': new Uint8Array(0) })).files), ['config.txt']);
});

test('inputs are taken when the call is made', async () => {
  const files = { 'config.txt': new TextEncoder().encode('t.bmp\nout.bmp\nif:1\nthen:1,2,3\n'), 't.bmp': new Uint8Array(readFileSync(join(repo, 'examples', 'basic', 'template.bmp'))) };
  const expected = nativeRun(files);
  const called = engine.run(files);
  files['t.bmp'].fill(0);
  files['config.txt'] = new Uint8Array(0);
  assertSameRun(await called, expected, 'the run sees the files as they were at the call');
});

test('the types describe what the calls return, checked by tsc --strict', () => {
  const tsc = spawnSync(join(repo, 'web', 'package', 'node_modules', '.bin', 'tsc'),
    ['--strict', '--noEmit', '--target', 'es2022', '--module', 'nodenext', '--moduleResolution', 'nodenext', '--skipLibCheck', 'false', join(folder, 'types.ts')],
    { encoding: 'utf8', cwd: folder });
  assert.equal(tsc.status, 0, tsc.stdout + tsc.stderr);
});

test('under Node, setEngineSource() names the .wasm, and a load that failed is tried again', () => {
  const script = `
import { check, setEngineSource } from 'rulepaint-engine';
import { readFileSync } from 'node:fs';
const files = { 'config.txt': new TextEncoder().encode('t.bmp\\nout.bmp\\n') };
setEngineSource(new Uint8Array([0, 97, 115, 109]));
const failed = await check(files).then(() => 'loaded', (e) => 'failed: ' + e.message);
setEngineSource(new URL('./node_modules/rulepaint-engine/engine.wasm', import.meta.url));
const report = await check(files);
console.log(JSON.stringify({ failed: failed.startsWith('failed'), codes: report.diagnostics.map((d) => d.code) }));
`;
  writeFileSync(join(folder, 'retry.mjs'), script);
  const got = spawnSync(process.execPath, [join(folder, 'retry.mjs')], { cwd: folder, encoding: 'utf8', timeout: 60000 });
  assert.equal(got.status, 0, got.stderr);
  assert.deepEqual(JSON.parse(got.stdout.trim().split('\n').at(-1)), { failed: true, codes: ['template-unopenable', 'stops-here', 'no-rule'] });
});
