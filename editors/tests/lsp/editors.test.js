'use strict';
// Real editors, headless, against build/lsp/rulepaint-language-server: a mistake typed into a
// rule file (not saved) draws its diagnostic at its place, and the first quick fix there is,
// applied and written, leaves on disk what the fix says.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { folderWith, repo, server } = require('./support');

const TEXT = 'template.bmp\nout.bmp\nif:x<3\nthen:0,0,255\n';
const TYPED = 'if:x≤3';
const has = (program) => spawnSync('sh', ['-c', `command -v ${program}`]).status === 0;

// Applies protocol edits of one line to `text` (UTF-16 characters, as JavaScript strings are).
function applyEdits(text, edits) {
  const lines = text.split('\n');
  const offset = ({ line, character }) => lines.slice(0, line).reduce((n, l) => n + l.length + 1, 0) + character;
  for (const e of [...edits].sort((a, b) => offset(b.range.start) - offset(a.range.start))) {
    text = text.slice(0, offset(e.range.start)) + e.newText + text.slice(offset(e.range.end));
  }
  return text;
}

// `place` is where the editor puts the diagnostic of '≤', in its own columns.
function checkOutcome(result, file, typedText, place) {
  assert.equal(result.error, undefined, result.error);
  const bad = result.diagnostics.find((d) => d.code === 'bad-character' || /cannot stand in an expression/.test(d.message ?? ''));
  assert.ok(bad, `diagnostics: ${JSON.stringify(result.diagnostics)}`);
  assert.deepEqual([bad.lnum, bad.col, bad.end_lnum, bad.end_col], place);
  const written = fs.readFileSync(file, 'utf8');
  assert.ok(result.action, 'a quick fix is offered');
  const uri = Object.keys(result.action.edit.changes)[0];
  assert.equal(written, applyEdits(typedText, result.action.edit.changes[uri]), 'the file is what the fix says');
  // The checker's fix for '≤' writes '<=' in its place.
  assert.equal(result.action.title, "write '<='");
  assert.equal(written, TEXT.replace('if:x<3', 'if:x<=3'));
}

test('Neovim', { skip: !has('nvim') && 'nvim is not installed' }, (t) => {
  const { dir, file } = folderWith(TEXT);
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const out = path.join(dir, 'result.json');
  const run = spawnSync('nvim', ['--headless', '-u', 'NONE', '-i', 'NONE', '-n',
    '--cmd', `set rtp^=${repo}/editors/vim,${repo}/editors/nvim`, '--cmd', 'filetype plugin on',
    '-c', `luafile ${repo}/editors/tests/nvim/e2e.lua`],
  { env: { ...process.env, RULEPAINT_FILE: file, RULEPAINT_SERVER: server, RULEPAINT_RESULT: out, RULEPAINT_TYPED: TYPED }, timeout: 60000, encoding: 'utf8' });
  assert.equal(run.status, 0, run.stderr + run.stdout);
  const result = JSON.parse(fs.readFileSync(out, 'utf8'));
  assert.equal(result.filetype, 'rulepaint');
  assert.equal(result.attached, true);
  // Neovim counts bytes from 0: '≤' is bytes 4 to 7 of the line.
  checkOutcome(result, file, TEXT.replace('if:x<3', TYPED), [2, 4, 2, 7]);
  // Neovim 0.7 shows no colours or hints of its own: the plugin draws them, and sets omnifunc.
  assert.equal(result.omnifunc, 'v:lua.vim.lsp.omnifunc');
  assert.deepEqual(result.hints, [{ lnum: 5, text: 'rulepaint: line 7' }, { lnum: 6, text: 'rulepaint: line 8' }]);
  assert.deepEqual(result.swatches, [{ lnum: 3, colour: '#ff0000' }, { lnum: 6, colour: '#00ff00' }]);
});

const eglot = has('emacs') && spawnSync('emacs', ['--batch', '-q', '--eval', "(progn (package-initialize) (require 'eglot))"]).status === 0;
test('Emacs with eglot', { skip: !eglot && 'emacs with eglot is not installed' }, (t) => {
  const { dir, file } = folderWith(TEXT);
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const out = path.join(dir, 'result.json');
  const run = spawnSync('emacs', ['--batch', '-q', '-l', `${repo}/editors/tests/emacs/e2e.el`],
    { env: { ...process.env, RULEPAINT_FILE: file, RULEPAINT_SERVER: server, RULEPAINT_RESULT: out, RULEPAINT_TYPED: TYPED }, timeout: 90000, encoding: 'utf8' });
  assert.equal(run.status, 0, run.stderr + run.stdout);
  const result = JSON.parse(fs.readFileSync(out, 'utf8'));
  assert.equal(result.mode, 'rulepaint-mode');
  assert.equal(result.attached, true);
  // Emacs counts characters from 0: '≤' is character 4.
  checkOutcome(result, file, TEXT.replace('if:x<3', TYPED), [2, 4, 2, 5]);
  // eglot 1.9 shows no colours or hints: the mode draws them as overlays.
  assert.deepEqual(result.hints, [{ lnum: 5, text: 'rulepaint: line 7' }, { lnum: 6, text: 'rulepaint: line 8' }]);
  assert.deepEqual(result.swatches, [{ lnum: 3, colour: '#ff0000' }, { lnum: 6, colour: '#00ff00' }]);
});
