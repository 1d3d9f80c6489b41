// Builds rulepaint-language-server into build/lsp (the server, its checker thread with the
// engine, the engine's .wasm, and rulepaint-language-server, a script that starts it with
// Node), packs it as an npm package into build/npm, and packs the VS Code extension with the
// server inside into build/editors/rulepaint-rules.vsix. Needs the engine package, which
// `cmake --build --preset wasm` makes.
import { build } from 'esbuild';
import { chmodSync, copyFileSync, cpSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const repo = join(here, '..');
const enginePackage = process.env.RULEPAINT_ENGINE_PACKAGE ?? join(repo, 'build', 'wasm', 'npm', 'rulepaint-engine');
const out = join(repo, 'build', 'lsp');
const version = /project\(rulepaint VERSION ([0-9.]+)/.exec(readFileSync(join(repo, 'CMakeLists.txt'), 'utf8'))[1];

let engineManifest;
try {
  engineManifest = JSON.parse(readFileSync(join(enginePackage, 'package.json'), 'utf8'));
} catch {
  console.error(`no engine package in ${enginePackage}: build it first with cmake --preset wasm && cmake --build --preset wasm`);
  process.exit(1);
}

rmSync(out, { recursive: true, force: true });
mkdirSync(out, { recursive: true });
const common = { bundle: true, platform: 'node', target: 'node18', logLevel: 'warning', legalComments: 'none' };
await build({ ...common, entryPoints: [join(here, 'lsp', 'server.js')], format: 'cjs', outfile: join(out, 'server.js'), banner: { js: '#!/usr/bin/env node' } });
await build({
  ...common,
  entryPoints: [join(here, 'lsp', 'worker.mjs')],
  format: 'esm',
  outfile: join(out, 'worker.mjs'),
  alias: { 'rulepaint-engine': join(enginePackage, engineManifest.exports['.'].node) },
});
copyFileSync(join(enginePackage, 'engine.wasm'), join(out, 'engine.wasm'));
chmodSync(join(out, 'server.js'), 0o755);
// Small young generations (2 MB semi-spaces, V8's default grows them to 16 MB): each text of a
// large document passes through them, and the server's peak memory with a 5 MB document drops by
// about 50 MiB (measured with editors/bench/latency.js). server.js asks the same of its threads.
// A fixed mmap threshold for glibc's malloc: once a large block is freed glibc raises it, and
// the next texts' buffers come from its heap, which it keeps (about 10-30 MiB more after 20
// replacements of a 5 MB document); other C libraries ignore the variable.
writeFileSync(join(out, 'rulepaint-language-server'), '#!/bin/sh\n# Starts rulepaint-language-server with Node.\nMALLOC_MMAP_THRESHOLD_=131072 exec node --max-semi-space-size=2 "$(dirname "$(readlink -f "$0")")/server.js" "$@"\n');
chmodSync(join(out, 'rulepaint-language-server'), 0o755);

// The npm package: the same files, server.js as its bin.
const pkg = join(repo, 'build', 'lsp-package');
rmSync(pkg, { recursive: true, force: true });
mkdirSync(pkg, { recursive: true });
for (const file of ['server.js', 'worker.mjs', 'engine.wasm']) copyFileSync(join(out, file), join(pkg, file));
copyFileSync(join(repo, 'LICENSE'), join(pkg, 'LICENSE'));
writeFileSync(join(pkg, 'README.md'), '# rulepaint-language-server\n\nA language server for rulepaint\'s rule files (`config.txt`): `rulepaint-language-server --stdio`.\nIt checks the unsaved text with rulepaint\'s own engine, in memory. Licence: MIT.\n');
writeFileSync(join(pkg, 'package.json'), `${JSON.stringify({
  name: 'rulepaint-language-server',
  version,
  description: 'A language server for rulepaint rule files, on rulepaint\'s own engine',
  license: 'MIT',
  bin: { 'rulepaint-language-server': 'server.js' },
  files: ['server.js', 'worker.mjs', 'engine.wasm', 'README.md', 'LICENSE'],
  engines: { node: '>=18' },
}, null, 2)}\n`);
mkdirSync(join(repo, 'build', 'npm'), { recursive: true });
execFileSync('npm', ['pack', '--silent', '--pack-destination', join(repo, 'build', 'npm')], { cwd: pkg, stdio: ['ignore', 'ignore', 'inherit'] });

// The VS Code extension: its folder copied, the client bundled (vscode itself is the editor's),
// the server beside it, packed by vsce.
const stage = join(repo, 'build', 'vscode-extension');
rmSync(stage, { recursive: true, force: true });
cpSync(join(here, 'vscode'), stage, { recursive: true, filter: (src) => !src.includes('node_modules') });
await build({ ...common, entryPoints: [join(here, 'vscode', 'extension.js')], format: 'cjs', outfile: join(stage, 'dist', 'extension.js'), external: ['vscode'] });
// One version for every package, the project's (CMakeLists.txt), and the project's licence.
const extensionManifest = JSON.parse(readFileSync(join(stage, 'package.json'), 'utf8'));
extensionManifest.version = version;
writeFileSync(join(stage, 'package.json'), `${JSON.stringify(extensionManifest, null, 2)}\n`);
copyFileSync(join(repo, 'LICENSE'), join(stage, 'LICENSE'));
mkdirSync(join(stage, 'server'));
for (const file of ['server.js', 'worker.mjs', 'engine.wasm']) copyFileSync(join(out, file), join(stage, 'server', file));
mkdirSync(join(repo, 'build', 'editors'), { recursive: true });
execFileSync(join(here, 'node_modules', '.bin', 'vsce'),
  ['package', '--no-dependencies', '--allow-missing-repository', '--out', join(repo, 'build', 'editors', 'rulepaint-rules.vsix')],
  { cwd: stage, stdio: ['ignore', 'ignore', 'inherit'] });
