'use strict';
// Detection, highlighting of the shipped examples and the problem matcher, run by `node --test`.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { isRuleFile } = require('../vscode/detect');

const root = path.join(__dirname, '..', '..');
const examples = fs.readdirSync(path.join(root, 'examples'))
  .map((name) => path.join(root, 'examples', name, 'config.txt'))
  .filter((file) => fs.existsSync(file));
const linesOf = (file) => fs.readFileSync(file, 'latin1').split('\n');
const { cases } = require('./detect/cases.json');

test('a config.txt is taken for a rule file by its content', () => {
  assert.ok(cases.some((c) => c.rule) && cases.some((c) => !c.rule));
  for (const c of cases) {
    const text = c.lines.join(c.end ?? '\n');
    assert.strictEqual(isRuleFile(c.name, text.split('\n')), c.rule, c.why);
  }
  assert.ok(examples.length > 0);
  for (const file of examples) assert.ok(isRuleFile('config.txt', linesOf(file)), file);
});

async function loadGrammar() {
  const tm = require('vscode-textmate');
  const onig = require('vscode-oniguruma');
  const wasm = fs.readFileSync(require.resolve('vscode-oniguruma').replace(/main\.js$/, 'onig.wasm'));
  const grammarFile = path.join(__dirname, '..', 'vscode', 'syntaxes', 'rulepaint.tmLanguage.json');
  const registry = new tm.Registry({
    onigLib: onig.loadWASM(wasm.buffer).then(() => ({
      createOnigScanner: (sources) => new onig.OnigScanner(sources),
      createOnigString: (s) => new onig.OnigString(s),
    })),
    loadGrammar: async () => tm.parseRawGrammar(fs.readFileSync(grammarFile, 'utf8'), grammarFile),
  });
  return { tm, grammar: await registry.loadGrammar('source.rulepaint') };
}

test('every shipped example highlights without a mark of trouble', async () => {
  const { tm, grammar } = await loadGrammar();
  for (const file of examples) {
    let state = tm.INITIAL;
    linesOf(file).forEach((line, i) => {
      const { tokens, ruleStack } = grammar.tokenizeLine(line, state);
      state = ruleStack;
      const where = `${file}:${i + 1}`;
      for (const t of tokens) {
        assert.ok(!t.scopes.some((s) => s.startsWith('invalid.')), `${where}: ${t.scopes.join(' ')}`);
      }
      const keyword = /^:*(if|then|else):/.exec(line);
      if (i >= 2 && keyword) {
        assert.ok(tokens.some((t) => t.scopes.includes(`keyword.control.${keyword[1]}.rulepaint`)), where);
      } else if (i >= 2 && line !== '') {
        assert.ok(tokens.every((t) => t.scopes.includes('comment.line.ignored.rulepaint')), where);
      }
    });
  }
});

test('the problem matcher reads the checker\'s diagnostics and nothing else', () => {
  const manifest = JSON.parse(fs.readFileSync(path.join(__dirname, '..', 'vscode', 'package.json'), 'utf8'));
  const [matcher] = manifest.contributes.problemMatchers;
  const re = new RegExp(matcher.pattern.regexp);
  const read = (line) => {
    const m = re.exec(line);
    if (!m) return null;
    const p = matcher.pattern;
    return [m[p.file], m[p.line], m[p.column], m[p.severity], m[p.message], m[p.code]];
  };
  assert.deepStrictEqual(
    read("config.txt:3:8: error: '#' ends the expression, but ' left half' is not part of one [after-hash]"),
    ['config.txt', '3', '8', 'error', "'#' ends the expression, but ' left half' is not part of one", 'after-hash']);
  assert.deepStrictEqual(
    read('/home/me/a:b/config.txt:12:50: warning: a second then line for the rule of line 11: it replaces ' +
      'the then line at line 12, column 1, which is not used; keep one of them (rulepaint: line 13) [replaced-branch]'),
    ['/home/me/a:b/config.txt', '12', '50', 'warning', 'a second then line for the rule of line 11: it replaces ' +
      'the then line at line 12, column 1, which is not used; keep one of them (rulepaint: line 13)', 'replaced-branch']);
  assert.deepStrictEqual(read('config.txt:0:0: note: rulepaint: line 5 [x]')[3], 'note');
  for (const other of ['if:x<5 # left half', '       ^~~~~~~~~~~', '2 errors', 'config.txt:3: error: no column']) {
    assert.strictEqual(read(other), null, other);
  }
});
