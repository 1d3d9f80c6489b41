// What the browser tests share: a static server for the built site, the
// browser, and runs of the native binary in fresh folders.
import { createServer } from 'node:http';
import { spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { extname, join, resolve, dirname } from 'node:path';
import { tmpdir } from 'node:os';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

export const repo = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');
export const site = process.env.RULEPAINT_SITE ?? join(repo, 'build', 'wasm', 'site');
export const nativeBin = process.env.RULEPAINT_BIN ?? join(repo, 'build', 'dev', 'rulepaint');
export const nativeCheck = process.env.RULEPAINT_CHECK_BIN ?? join(repo, 'build', 'dev', 'tools', 'rulepaint-check');
export const artifacts = process.env.RULEPAINT_WEB_ARTIFACTS ?? join(repo, 'build', 'wasm', 'web-test');

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.wasm': 'application/wasm',
  '.bmp': 'image/bmp',
  '.txt': 'text/plain; charset=utf-8',
  '.png': 'image/png',
  '.webmanifest': 'application/manifest+json',
};

// Serves `root` on 127.0.0.1 at a free port, as any plain static server would.
export async function serve(root = site) {
  const server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    let file = resolve(join(root, path));
    if (!file.startsWith(resolve(root))) return response.writeHead(403).end();
    try {
      if (statSync(file).isDirectory()) file = join(file, 'index.html');
      const body = readFileSync(file);
      response.writeHead(200, { 'content-type': TYPES[extname(file)] ?? 'application/octet-stream' }).end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  return { url: `http://127.0.0.1:${server.address().port}/`, close: () => new Promise((ok) => server.close(ok)) };
}

// Debian's Chromium; playwright never downloads a browser here. The sandbox
// cannot start as root, so only then is it switched off.
export function launch() {
  const runningAsRoot = typeof process.getuid === 'function' && process.getuid() === 0;
  return chromium.launch({
    executablePath: process.env.RULEPAINT_CHROMIUM ?? '/usr/bin/chromium',
    args: runningAsRoot ? ['--no-sandbox'] : [],
  });
}

// Every regular file under `folder`, by '/'-separated name.
export function filesUnder(folder, prefix = '') {
  const files = {};
  for (const name of readdirSync(folder)) {
    const path = join(folder, name);
    const info = statSync(path);
    if (info.isDirectory()) Object.assign(files, filesUnder(path, `${prefix}${name}/`));
    else if (info.isFile()) files[`${prefix}${name}`] = new Uint8Array(readFileSync(path));
  }
  return files;
}

// Runs the native rulepaint in a fresh folder holding `files`: what it
// printed (one code point per byte), its status and every file afterwards.
// `throughPipe` gives the program a real pipe for its standard output (as a
// shell does), where Node's own would be a socket that /dev/stdout cannot open.
export function nativeRun(files, program = nativeBin, args = [], { throughPipe = false } = {}) {
  const base = mkdtempSync(join(tmpdir(), 'rulepaint-web-'));
  const folder = join(base, 'run');
  try {
    mkdirSync(folder);
    for (const [name, bytes] of Object.entries(files)) {
      mkdirSync(dirname(join(folder, name)), { recursive: true });
      writeFileSync(join(folder, name), bytes);
    }
    const run = throughPipe
      ? spawnSync('bash', ['-c', '"$0" "$@" | cat; exit "${PIPESTATUS[0]}"', program, ...args], { cwd: folder, encoding: 'latin1', timeout: 60000 })
      : spawnSync(program, args, { cwd: folder, encoding: 'latin1', timeout: 60000 });
    if (run.error) throw run.error;
    return { stdout: run.stdout, status: run.status, files: filesUnder(folder) };
  } finally {
    rmSync(base, { recursive: true, force: true });
  }
}

// Pixels the engine's look counts exactly for its facts (beyond, a sample of
// rows): an editor's bound, where rulepaint-check's own is larger.
export const ENGINE_EXACT_PIXELS = 512 * 512;

// What `rulepaint-check --format=json config.txt` prints in a fresh folder
// holding `files`, parsed; with the engine's bound for exact facts.
export function nativeCheckReport(files) {
  return JSON.parse(nativeRun(files, nativeCheck, ['--format=json', `--exact-up-to=${ENGINE_EXACT_PIXELS}`, 'config.txt']).stdout);
}

// Files as base64, for crossing into the page and back.
export const toBase64 = (files) => Object.fromEntries(Object.entries(files).map(([k, v]) => [k, Buffer.from(v).toString('base64')]));
export const fromBase64 = (files) => Object.fromEntries(Object.entries(files).map(([k, v]) => [k, new Uint8Array(Buffer.from(v, 'base64'))]));

// The examples: every folder of examples/ with a config.txt, its files.
export function examples() {
  const root = join(repo, 'examples');
  return readdirSync(root)
    .filter((name) => statSync(join(root, name)).isDirectory() && readdirSync(join(root, name)).includes('config.txt'))
    .sort()
    .map((name) => {
      const files = filesUnder(join(root, name));
      delete files['preview.png'];
      for (const k of Object.keys(files)) if (/(^|\/)(.*\.)?out\.bmp$/.test(k)) delete files[k];
      return { name, files };
    });
}
