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
    new vscode.ProcessExecution('rulepaint-check', [file]),
    '$rulepaint-check',
  );
  return task;
}

let client;

function activate(context) {
  context.subscriptions.push(vscode.workspace.onDidOpenTextDocument(detect));
  vscode.workspace.textDocuments.forEach(detect);

  context.subscriptions.push(vscode.tasks.registerTaskProvider('rulepaint-check', {
    provideTasks: () => [checkTask('${file}')],
    resolveTask: (task) => checkTask(task.definition.file ?? '${file}'),
  }));

  const server = context.asAbsolutePath(path.join('server', 'server.js'));
  client = new LanguageClient('rulepaint', 'rulepaint language server',
    { run: { module: server, transport: TransportKind.ipc }, debug: { module: server, transport: TransportKind.ipc } },
    { documentSelector: [{ language: 'rulepaint' }] });
  client.start();
}

function deactivate() {
  return client ? client.stop() : undefined;
}

module.exports = { activate, deactivate };
