'use strict';
const path = require('path');
const vscode = require('vscode');
const { LanguageClient, TransportKind } = require('vscode-languageclient/node');
const { isRuleFile, LINES_LOOKED } = require('./detect');

// A plain-text document that reads as a rule file is switched to the rule-file language.
function detect(document) {
  if (document.languageId !== 'plaintext') return;
  const lines = [];
  for (let i = 0; i < Math.min(document.lineCount, LINES_LOOKED); i++) lines.push(document.lineAt(i).text);
  if (isRuleFile(path.basename(document.fileName), lines)) vscode.languages.setTextDocumentLanguage(document, 'rulepaint');
}

// The task that runs rulepaint-check on the current file, its diagnostics read by the
// problem matcher.
function checkTask(file) {
  const task = new vscode.Task(
    { type: 'rulepaint-check', file },
    vscode.TaskScope.Workspace,
    'check the current file',
    'rulepaint-check',
    new vscode.ProcessExecution(vscode.workspace.getConfiguration('rulepaint').get('check.path') || 'rulepaint-check', [file]),
    '$rulepaint-check',
  );
  return task;
}

let client;

// The server inside the extension, or the one `rulepaint.server.path` names: a server.js runs
// in VS Code's Node; any other path or command is started with --stdio. (The trace setting,
// rulepaint.trace.server, is read by the client itself.)
function serverOptions(context) {
  const named = vscode.workspace.getConfiguration('rulepaint').get('server.path');
  if (named && !named.endsWith('.js')) {
    return { command: named, args: ['--stdio'], transport: TransportKind.stdio };
  }
  const module = named || context.asAbsolutePath(path.join('server', 'server.js'));
  // Small young generations, as the server's launcher gives them (see editors/build.mjs).
  const options = { execArgv: ['--max-semi-space-size=2'] };
  return { run: { module, transport: TransportKind.stdio, options }, debug: { module, transport: TransportKind.stdio, options } };
}

function activate(context) {
  context.subscriptions.push(vscode.workspace.onDidOpenTextDocument(detect));
  vscode.workspace.textDocuments.forEach(detect);

  context.subscriptions.push(vscode.tasks.registerTaskProvider('rulepaint-check', {
    provideTasks: () => [checkTask('${file}')],
    resolveTask: (task) => checkTask(task.definition.file ?? '${file}'),
  }));

  client = new LanguageClient('rulepaint', 'rulepaint language server', serverOptions(context),
    { documentSelector: [{ language: 'rulepaint' }] });
  client.start();
  // A new server path takes effect with a new client.
  context.subscriptions.push(vscode.workspace.onDidChangeConfiguration(async (event) => {
    if (!event.affectsConfiguration('rulepaint.server.path') || !client) return;
    await client.stop();
    client = new LanguageClient('rulepaint', 'rulepaint language server', serverOptions(context),
      { documentSelector: [{ language: 'rulepaint' }] });
    client.start();
  }));
}

function deactivate() {
  return client ? client.stop() : undefined;
}

module.exports = { activate, deactivate };
