'use strict';
// Starts build/lsp/rulepaint-language-server --stdio and speaks to it through vscode-jsonrpc.
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const rpc = require('vscode-jsonrpc/node');

const repo = path.join(__dirname, '..', '..', '..');
const server = path.join(repo, 'build', 'lsp', 'rulepaint-language-server');

// `command` starts another build of the server, such as the VS Code extension's.
function start(command = [server]) {
  const child = spawn(command[0], [...command.slice(1), '--stdio'], { stdio: ['pipe', 'pipe', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (chunk) => { stderr += chunk; });
  const connection = rpc.createMessageConnection(new rpc.StreamMessageReader(child.stdout), new rpc.StreamMessageWriter(child.stdin));
  const published = [];
  const waiters = [];
  connection.onNotification('textDocument/publishDiagnostics', (params) => {
    published.push(params);
    for (const w of [...waiters]) if (w.test(params)) { waiters.splice(waiters.indexOf(w), 1); w.resolve(params); }
  });
  const asked = [];
  connection.onRequest((method) => {
    asked.push(method);
    return null;
  });
  connection.listen();
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));

  return {
    child, connection, published, exited, asked, stderr: () => stderr,
    // The first diagnostics for `uri` that pass `test`, already sent or still to come.
    diagnostics(uri, test = () => true) {
      const old = published.find((p) => p.uri === uri && test(p));
      if (old) return Promise.resolve(old);
      return new Promise((resolve) => waiters.push({ test: (p) => p.uri === uri && test(p), resolve }));
    },
    async initialize(capabilities = {}) {
      const result = await connection.sendRequest('initialize', { processId: process.pid, rootUri: null, capabilities });
      connection.sendNotification('initialized', {});
      return result;
    },
    async stop() {
      await connection.sendRequest('shutdown');
      connection.sendNotification('exit');
      const end = await exited;
      connection.dispose();
      return end;
    },
  };
}

// A folder with examples/basic's template and `config.txt` holding `text`.
function folderWith(text) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'rulepaint-lsp-'));
  fs.copyFileSync(path.join(repo, 'examples', 'basic', 'template.bmp'), path.join(dir, 'template.bmp'));
  const file = path.join(dir, 'config.txt');
  fs.writeFileSync(file, text);
  return { dir, file, uri: pathToFileURL(file).href };
}

module.exports = { start, folderWith, repo, server };
