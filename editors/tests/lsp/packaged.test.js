'use strict';
// The server as it ships: the npm package's command, installed from its tarball, and the packed
// VS Code extension (the bundled client, the server inside it, the task and the problem
// matcher, and engines.vscode raised to what the client needs).
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { start, folderWith, repo } = require('./support');

const vsix = path.join(repo, 'build', 'editors', 'rulepaint-rules.vsix');
const version = /project\(rulepaint VERSION ([0-9.]+)/.exec(fs.readFileSync(path.join(repo, 'CMakeLists.txt'), 'utf8'))[1];

// Opens a broken rule file in `server` and expects its field-count error.
async function answers(t, server) {
  const text = 'template.bmp\nout.bmp\nif:x<\nthen:1,2\n';
  const { dir, uri } = folderWith(text);
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  t.after(() => server.child.kill());
  await server.initialize();
  server.connection.sendNotification('textDocument/didOpen', { textDocument: { uri, languageId: 'rulepaint', version: 1, text } });
  const { diagnostics } = await server.diagnostics(uri, (p) => p.version === 1);
  assert.ok(diagnostics.some((d) => d.code === 'field-count'), JSON.stringify(diagnostics));
  assert.deepEqual(await server.stop(), { code: 0, signal: null });
}

test('installed globally from its tarball, offline, rulepaint-language-server is a command that answers', async (t) => {
  const prefix = fs.mkdtempSync(path.join(require('node:os').tmpdir(), 'rulepaint-npm-'));
  t.after(() => fs.rmSync(prefix, { recursive: true, force: true }));
  const tarball = path.join(repo, 'build', 'npm', `rulepaint-language-server-${version}.tgz`);
  const installed = spawnSync('npm', ['install', '-g', '--offline', '--no-audit', '--no-fund', '--prefix', prefix, tarball], { encoding: 'utf8' });
  assert.equal(installed.status, 0, installed.stderr);
  await answers(t, start([path.join(prefix, 'bin', 'rulepaint-language-server')]));
});

test('the .vsix carries the client, the server and the grammar, and asks for the VS Code its client needs', () => {
  const listed = spawnSync('unzip', ['-Z1', vsix], { encoding: 'utf8' });
  assert.equal(listed.status, 0, listed.stderr);
  const files = listed.stdout.trim().split('\n').filter((f) => f.startsWith('extension/')).sort();
  assert.deepEqual(files, ['extension/LICENSE.txt', 'extension/dist/extension.js', 'extension/language-configuration.json', 'extension/package.json',
    'extension/readme.md', 'extension/server/engine.wasm', 'extension/server/server.js', 'extension/server/worker.mjs',
    'extension/syntaxes/rulepaint.tmLanguage.json']);
  const manifest = JSON.parse(spawnSync('unzip', ['-p', vsix, 'extension/package.json'], { encoding: 'utf8' }).stdout);
  assert.equal(manifest.main, './dist/extension.js');
  assert.equal(manifest.version, version, 'the project\'s version');
  assert.equal(manifest.license, 'MIT');
  assert.deepEqual(Object.keys(manifest.contributes.configuration.properties).sort(), ['rulepaint.check.path', 'rulepaint.server.path', 'rulepaint.trace.server']);
  assert.equal(manifest.engines.vscode, require('vscode-languageclient/package.json').engines.vscode);
  assert.deepEqual(manifest.contributes.taskDefinitions.map((d) => d.type), ['rulepaint-check']);
  assert.deepEqual(manifest.contributes.problemMatchers.map((m) => m.name), ['rulepaint-check']);
  const client = spawnSync('unzip', ['-p', vsix, 'extension/dist/extension.js'], { encoding: 'utf8', maxBuffer: 1 << 26 }).stdout;
  assert.match(client, /require\("vscode"\)/, 'vscode is left to the editor');
  assert.doesNotMatch(client, /require\("vscode-languageclient/, 'the client is bundled');
});

test('the server inside the extension answers', async (t) => {
  await answers(t, start([process.execPath, path.join(repo, 'build', 'vscode-extension', 'server', 'server.js')]));
});
