'use strict';
// The one place that holds every highlighter to the language's vocabulary: the generated files
// are what vocabulary.json makes, and the TextMate grammar and the playground's highlighter mark
// every operator, keyword, variable, limit and stray character as the vocabulary says.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { generated, spellings, expressionCharacters, vocabulary: v } = require('../language/generate');

const editors = path.join(__dirname, '..');

test('the generated grammars and detection are what the vocabulary makes', () => {
  for (const [file, text] of Object.entries(generated())) {
    assert.strictEqual(fs.readFileSync(path.join(editors, file), 'utf8'), text,
      `${file} differs: run node editors/language/generate.js`);
  }
});

// What any highlighter must say of single lines, as [line, lineNumber, start, end, scope]: the
// scope (without the language suffix) of the innermost token covering [start, end).
function expectations() {
  const out = [];
  const allowed = new Set([...v.blanks, ...expressionCharacters(v)]);
  for (const kind of ['comparison', 'logical', 'arithmetic']) {
    for (const s of spellings(v, kind)) out.push([`${v.condition}:x${s}1`, 3, 4, 4 + s.length, `keyword.operator.${kind}`]);
  }
  // A two-character operator counts only with its characters side by side.
  for (const s of spellings(v, 'comparison').filter((s) => s.length === 2)) {
    out.push([`${v.condition}:x${s[0]} ${s[1]}1`, 3, 4, 5, `keyword.operator.${v.operators.find((op) => op.spellings.includes(s[0])).class}`]);
  }
  for (const k of v.keywords) out.push([`::${k}:1,2,3`, 3, 2, 2 + k.length, `keyword.control.${k}`]);
  for (const k of v.keywords) out.push([`${k.toUpperCase()}:1`, 3, 0, k.length + 2, 'comment.line.ignored']);
  for (const c of v.variables.position) out.push([`${v.condition}:${c}`, 3, 3, 4, 'variable.language.position']);
  for (const c of v.variables.size) out.push([`${v.condition}:${c}`, 3, 3, 4, 'variable.language.size']);
  out.push([`${v.condition}:${v.digits}`, 3, 3, 3 + v.digits.length, 'constant.numeric.integer.decimal']);
  out.push([`${v.condition}:1${v.end}2`, 3, 4, 5, 'keyword.operator.end']);
  out.push([`${v.branches[0]}:1,2,3${v.fieldSeparator}4`, 3, 11, 12, 'invalid.illegal.extra-field']);
  for (let code = 33; code < 127; code++) {
    const c = String.fromCharCode(code);
    if (!allowed.has(c) && c !== v.fieldSeparator) out.push([`${v.condition}:1${c}`, 3, 4, 5, 'invalid.illegal.character']);
  }
  const long = `${v.condition}:${'1'.repeat(v.lineCharacters - 3)}`;
  out.push([`${long}2`, 3, v.lineCharacters - 1, v.lineCharacters, 'constant.numeric.integer.decimal']);
  out.push([`${long}2`, 3, v.lineCharacters, v.lineCharacters + 1, 'invalid.illegal.long-line']);
  const piece = `${'#'.repeat(v.pieceCharacters)}${v.branches[0]}:1,2,3`;
  out.push([piece, 3, v.pieceCharacters, v.pieceCharacters + v.branches[0].length, `keyword.control.${v.branches[0]}`]);
  out.push(['t.bmp', 1, 0, 5, 'string.unquoted.file-name.template']);
  out.push(['if:1', 2, 0, 4, 'string.unquoted.file-name.output']);
  return out;
}

function checkHighlighter(innermost) {
  const wrong = [];
  for (const [line, number, start, end, scope] of expectations()) {
    for (let at = start; at < end; at++) {
      const got = innermost(line, number, at);
      if (got !== scope) {
        wrong.push(`${JSON.stringify(line)} (line ${number}) at ${at}: ${got}, not ${scope}`);
        break;
      }
    }
  }
  assert.deepStrictEqual(wrong, []);
}

test('the TextMate grammar marks the vocabulary', async () => {
  const tm = require('vscode-textmate');
  const onig = require('vscode-oniguruma');
  const wasm = fs.readFileSync(require.resolve('vscode-oniguruma').replace(/main\.js$/, 'onig.wasm'));
  const grammarFile = path.join(editors, 'vscode', 'syntaxes', 'rulepaint.tmLanguage.json');
  const registry = new tm.Registry({
    onigLib: onig.loadWASM(wasm.buffer).then(() => ({
      createOnigScanner: (sources) => new onig.OnigScanner(sources),
      createOnigString: (s) => new onig.OnigString(s),
    })),
    loadGrammar: async () => tm.parseRawGrammar(fs.readFileSync(grammarFile, 'utf8'), grammarFile),
  });
  const grammar = await registry.loadGrammar('source.rulepaint');
  checkHighlighter((line, number, at) => {
    let state = tm.INITIAL;
    const lines = [...Array(number - 1).fill('n'), line];
    let tokens;
    for (const l of lines) ({ tokens, ruleStack: state } = grammar.tokenizeLine(l, state));
    const token = tokens.find((t) => t.startIndex <= at && at < t.endIndex);
    const scope = token?.scopes.at(-1);
    return scope === 'source.rulepaint' ? null : scope?.replace(/\.rulepaint$/, '');
  });
});

// The playground's highlighter needs the page's packages (`npm ci --prefix web`).
const page = path.join(editors, '..', 'web', 'src', 'language.js');
const pageReady = fs.existsSync(path.join(editors, '..', 'web', 'node_modules', '@codemirror', 'language'));
test('the playground\'s highlighter marks the vocabulary', { skip: !pageReady && 'web/node_modules is not installed' }, async () => {
  const { lineTokens, LINE_LIMIT } = await import(page);
  assert.strictEqual(LINE_LIMIT, v.lineCharacters);
  checkHighlighter((line, number, at) => lineTokens(line, number).find(([s, e]) => s <= at && at < e)?.[2] ?? null);
});
