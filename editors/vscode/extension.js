'use strict';
const vscode = require('vscode');
const path = require('path');
const { isRuleFile, LINES_LOOKED } = require('./detect');

// A plain-text document that reads as a rule file is switched to the rule-file language.
function detect(document) {
  if (document.languageId !== 'plaintext') return;
  const lines = [];
  for (let i = 0; i < Math.min(document.lineCount, LINES_LOOKED); i++) lines.push(document.lineAt(i).text);
  if (isRuleFile(path.basename(document.fileName), lines)) vscode.languages.setTextDocumentLanguage(document, 'rulepaint');
}

function activate(context) {
  context.subscriptions.push(vscode.workspace.onDidOpenTextDocument(detect));
  vscode.workspace.textDocuments.forEach(detect);
}

module.exports = { activate, deactivate() {} };
