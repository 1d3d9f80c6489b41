'use strict';
// Real editors, headless, against build/lsp/rulepaint-language-server: the colour swatches and
// hints that Neovim's plugin and Emacs's mode draw follow an unsaved edit, and the README's
// table of what each editor shows claims for those two exactly what their runs show.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { folderWith, repo, server } = require('./support');

// Line 6 is read in two pieces, so rulepaint numbers the lines after it one higher: hints there.
const TEXT = [
  'template.bmp', 'out.bmp', 'if:x<3', 'then:0,0,255', 'else:10,20,30',
  '# a note longer than forty-eight characters, read in two pieces', 'if:x>5', 'then:255,255,255', '',
].join('\n');
// Typed, not saved: line 4 paints blue instead of red, the note is short and the hints go.
const EDIT = [{ line: 3, text: 'then:255,0,0' }, { line: 5, text: '# short' }];
const has = (program) => spawnSync('sh', ['-c', `command -v ${program}`]).status === 0;
const eglot = has('emacs') && spawnSync('emacs', ['--batch', '-q', '--eval', "(progn (package-initialize) (require 'eglot))"]).status === 0;

const editors = {
  Neovim: {
    skip: !has('nvim') && 'nvim is not installed',
    args: () => ['nvim', '--headless', '-u', 'NONE', '-i', 'NONE', '-n', '--cmd', `set rtp^=${repo}/editors/vim,${repo}/editors/nvim`,
      '--cmd', 'filetype plugin on', '-c', `luafile ${repo}/editors/tests/nvim/shows.lua`],
  },
  Emacs: {
    skip: !eglot && 'emacs with eglot is not installed',
    args: () => ['emacs', '--batch', '-q', '-l', `${repo}/editors/tests/emacs/shows.el`],
  },
};

function run(args) {
  const { dir, file } = folderWith(TEXT);
  try {
    const out = path.join(dir, 'result.json');
    const r = spawnSync(args[0], args.slice(1), {
      env: { ...process.env, RULEPAINT_FILE: file, RULEPAINT_SERVER: server, RULEPAINT_RESULT: out, RULEPAINT_EDIT: JSON.stringify(EDIT) },
      timeout: 90000, encoding: 'utf8',
    });
    assert.equal(r.status, 0, r.stderr + r.stdout);
    return JSON.parse(fs.readFileSync(out, 'utf8'));
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

const byLine = (list) => [...list].sort((a, b) => a.line - b.line);
const OPENED = {
  colours: [{ line: 3, colour: '#ff0000' }, { line: 4, colour: '#1e140a' }, { line: 7, colour: '#ffffff' }],
  hints: [{ line: 6, text: 'rulepaint: line 8' }, { line: 7, text: 'rulepaint: line 9' }],
};
const EDITED = { colours: [{ line: 3, colour: '#0000ff' }, ...OPENED.colours.slice(1)], hints: [] };

// The README's table: feature -> editor -> cell.
function readmeTable() {
  const readme = fs.readFileSync(path.join(repo, 'README.md'), 'utf8');
  const block = readme.split('<!-- editors-table -->')[1].split('<!-- /editors-table -->')[0];
  const rows = block.trim().split('\n').map((l) => l.split('|').slice(1, -1).map((c) => c.trim()));
  const [head, , ...body] = rows;
  return Object.fromEntries(body.map((r) => [r[0], Object.fromEntries(head.slice(1).map((e, i) => [e, r[i + 1]]))]));
}

// What each row of the table means, as seen in a headless run. null: seen elsewhere (a quick
// fix applied in each editor by editors.test.js) or nothing a run could see (what is not shown).
const SEEN = {
  'diagnostics while typing': (r) => r.diagnostics > 0,
  'quick fixes': null,
  'hover facts': (r) => r.hover === true,
  'completion': (r) => r.completion > 0 && (r.omnifunc === undefined || r.omnifunc === 'v:lua.vim.lsp.omnifunc'),
  'colour swatches': (r) => r.opened.colours.length > 0,
  'hints of rulepaint\'s line numbers': (r) => r.opened.hints.length > 0,
  'outline': (r) => r.outline > 0,
  'blue/green/red signature of then and else lines': (r) => r.signature === true,
  'semantic tokens': null,
  'folding, links, *paint* lens': null,
};

const results = {};
for (const [name, editor] of Object.entries(editors)) {
  test(`${name} redraws the colour swatches and hints after an unsaved edit`, { skip: editor.skip }, () => {
    const result = run(editor.args());
    results[name] = result;
    assert.equal(result.error, undefined, result.error);
    assert.deepEqual(byLine(result.opened.colours), OPENED.colours);
    assert.deepEqual(byLine(result.opened.hints), OPENED.hints);
    // Redrawn for the edit: the new colour, and no hint left from the long line that is gone.
    assert.deepEqual(byLine(result.edited.colours), EDITED.colours);
    assert.deepEqual(result.edited.hints, EDITED.hints);
    if (result.drawings !== undefined) assert.equal(result.drawings, 1, 'one drawing per check after :edit!');
  });
}

test('the README\'s table says what Neovim and Emacs show', (t) => {
  if (!Object.keys(results).length) return t.skip('neither editor ran');
  const table = readmeTable();
  assert.deepEqual(Object.keys(table).sort(), Object.keys(SEEN).sort(), 'every row has a meaning here');
  for (const name of Object.keys(editors)) {
    const result = results[name];
    if (!result) { t.diagnostic(`${name} did not run`); continue; }
    for (const [feature, seen] of Object.entries(SEEN)) {
      if (!seen) continue;
      const claimed = /^yes\b/.test(table[feature][name]);
      assert.equal(seen(result), claimed, `${name}, ${feature}: the table says "${table[feature][name]}"`);
    }
  }
});
