'use strict';
// rulepaint cuts lines by bytes. The TextMate grammar can only count characters, so on a line of
// two-byte characters it puts the cut in the wrong place; the server's semantic tokens, which
// VS Code lays over the grammar, follow rulepaint's reading.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { pathToFileURL } = require('node:url');
const { folderWith, start } = require('./support');

test('semantic tokens read a line of two-byte characters as rulepaint does', async (t) => {
  // Line 3: 24 'é' and '#' are 49 bytes, one piece, ignored; 'if:x<1' begins the next piece,
  // a rule line of its own (a grammar counting characters sees 31 characters of comment).
  const lines = ['template.bmp', 'out.bmp', `${'é'.repeat(24)}#if:x<1`, 'then:0,0,255'];
  const text = `${lines.join('\n')}\n`;
  const { dir, file } = folderWith(text);
  const server = start();
  t.after(async () => { await server.stop(); fs.rmSync(dir, { recursive: true, force: true }); });
  const { capabilities } = await server.initialize({});
  const uri = pathToFileURL(file).href;
  server.connection.sendNotification('textDocument/didOpen', { textDocument: { uri, languageId: 'rulepaint', version: 1, text } });
  await server.diagnostics(uri);
  const { data } = await server.connection.sendRequest('textDocument/semanticTokens/full', { textDocument: { uri } });
  const types = capabilities.semanticTokensProvider.legend.tokenTypes;
  const tokens = [];
  for (let i = 0, line = 0, from = 0; i < data.length; i += 5) {
    line += data[i];
    from = data[i] ? data[i + 1] : from + data[i + 1];
    tokens.push([line, from, data[i + 2], types[data[i + 3]]]);
  }
  const at = (line, character) => tokens.find(([l, s, n]) => l === line && s <= character && character < s + n)?.[3] ?? null;
  // [line, UTF-16 character, type]
  const cases = [
    [2, 0, 'comment'], [2, 23, 'comment'], [2, 24, 'comment'],
    [2, 25, 'keyword'], [2, 26, 'keyword'], [2, 28, 'variable'], [2, 29, 'operator'], [2, 30, 'number'],
    [3, 0, 'keyword'], [3, 5, 'number'],
  ];
  assert.deepEqual(cases.map(([l, c]) => [l, c, at(l, c)]), cases);
});
