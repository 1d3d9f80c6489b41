'use strict';
// rulepaint-language-server: diagnostics, quick fixes, colours, hover, inlay hints, completion
// and semantic tokens for rule files, from rulepaint's own engine (the rulepaint-engine
// package) run in memory on the buffer's unsaved text and the template beside it.
const fs = require('node:fs');
const path = require('node:path');
const { fileURLToPath } = require('node:url');
const {
  createConnection, ProposedFeatures, TextDocuments, TextDocumentSyncKind,
  CodeActionKind, CompletionItemKind, MarkupKind, InlayHintKind,
} = require('vscode-languageserver/node');
const { TextDocument } = require('vscode-languageserver-textdocument');
const vocabulary = require('../language/vocabulary.json');
const { Checker } = require('./checker');
const { checkerRange, utf16Offset } = require('./positions');
const { codeActions, toDiagnostic } = require('./actions');

const DEBOUNCE_MS = 150;
const HEADER_BYTES = 54;
const TOKEN_TYPES = ['keyword', 'operator', 'number', 'variable', 'comment', 'string', 'invalid'];
const KEYWORD = new RegExp(`^(${vocabulary.leadingColon}*)(${vocabulary.keywords.join('|')})${vocabulary.keywordColon}`);
const OPERATOR_CHARS = new Set(vocabulary.operators.flatMap((op) => [...op.spellings.join('')]).concat(vocabulary.parens));
const VARIABLES = [...vocabulary.variables.position, ...vocabulary.variables.size];

const connection = createConnection(ProposedFeatures.all);
const documents = new TextDocuments(TextDocument);
const checker = new Checker(path.join(__dirname, 'worker.mjs'));
const state = new Map(); // uri -> {version, report, trace, lines}
const pending = new Map(); // uri -> {version, traced}: a check under way and when it ends

// What is known of the document's current text, once its check under way has ended: requests
// that draw on the run's record wait for it rather than answer from an older one.
async function settled(document) {
  const under = pending.get(document.uri);
  if (under && under.version === document.version) await under.traced;
  const known = state.get(document.uri);
  return known && known.version === document.version ? known : null;
}
const timers = new Map();

const linesOf = (document) => document.getText().split('\n');
const bytesOf = (text) => Buffer.byteLength(text, 'utf8');

// The folder the checker sees: the buffer as config.txt, and the first bytes of the template
// that line 1 names, read from the buffer's folder when it lies there.
function folderFor(document) {
  const text = document.getText();
  const files = { 'config.txt': Buffer.from(text, 'utf8') };
  let dir = null;
  try {
    dir = path.dirname(fileURLToPath(document.uri));
  } catch {
    return files;
  }
  const name = text.slice(0, text.indexOf('\n') < 0 ? text.length : text.indexOf('\n'));
  const segments = name.split('/');
  if (name.length < vocabulary.nameLineCharacters && name !== 'config.txt' &&
      segments.every((s) => s !== '' && s !== '.' && s !== '..' && !s.includes('\0'))) {
    try {
      const fd = fs.openSync(path.join(dir, name), 'r');
      try {
        if (fs.fstatSync(fd).isFile()) {
          const header = Buffer.alloc(HEADER_BYTES);
          files[name] = header.subarray(0, fs.readSync(fd, header, 0, HEADER_BYTES, 0));
        }
      } finally {
        fs.closeSync(fd);
      }
    } catch {
      // no template there: the checker says so
    }
  }
  return files;
}

async function checkNow(uri) {
  const document = documents.get(uri);
  if (!document) return;
  const { version } = document;
  const current = () => {
    const now = documents.get(uri);
    return now && now.version === version ? now : null;
  };
  // Diagnostics as soon as the report is in; the run's record follows.
  const publish = ({ report }) => {
    const now = current();
    if (!now) return;
    const lines = linesOf(now);
    state.set(uri, { version, report, trace: null, lines });
    connection.sendDiagnostics({ uri, version, diagnostics: report.diagnostics.map((d) => toDiagnostic(lines, d)) });
  };
  let settle;
  const traced = new Promise((resolve) => {
    settle = resolve;
  });
  pending.set(uri, { version, traced });
  let answer;
  try {
    answer = await checker.check(uri, folderFor(document), publish);
    if (answer && !answer.error && current()) {
      if (state.get(uri)?.version !== version) publish(answer);
      state.get(uri).trace = answer.trace;
    }
  } finally {
    settle();
    if (pending.get(uri)?.traced === traced) pending.delete(uri);
  }
  if (!answer || !current()) return;
  if (answer.error) {
    connection.console.error(`rulepaint: the check failed: ${answer.error}`);
    return;
  }
  if (refresh.tokens) connection.languages.semanticTokens.refresh().catch(() => {});
  if (refresh.hints) connection.languages.inlayHint.refresh().catch(() => {});
}

function schedule(uri, delay) {
  clearTimeout(timers.get(uri));
  timers.set(uri, setTimeout(() => {
    timers.delete(uri);
    checkNow(uri).catch((error) => connection.console.error(String(error?.stack ?? error)));
  }, delay));
}

documents.onDidOpen(({ document }) => schedule(document.uri, 0));
documents.onDidChangeContent(({ document }) => schedule(document.uri, DEBOUNCE_MS));
documents.onDidClose(({ document }) => {
  clearTimeout(timers.get(document.uri));
  state.delete(document.uri);
  connection.sendDiagnostics({ uri: document.uri, diagnostics: [] });
});

// Highlighting and hints drawn before a text's record came are asked for again once it has.
let refresh = { tokens: false, hints: false };
connection.onInitialize(({ capabilities: client }) => {
  refresh = { tokens: Boolean(client?.workspace?.semanticTokens?.refreshSupport), hints: Boolean(client?.workspace?.inlayHint?.refreshSupport) };
  return {
    capabilities: {
      textDocumentSync: TextDocumentSyncKind.Incremental,
      codeActionProvider: { codeActionKinds: [CodeActionKind.QuickFix] },
      colorProvider: true,
      hoverProvider: true,
      inlayHintProvider: true,
      completionProvider: { triggerCharacters: [vocabulary.keywordColon, vocabulary.fieldSeparator] },
      semanticTokensProvider: { legend: { tokenTypes: TOKEN_TYPES, tokenModifiers: [] }, full: true },
    },
    serverInfo: { name: 'rulepaint-language-server' },
  };
});

connection.onCodeAction(({ textDocument, range }) => {
  const known = state.get(textDocument.uri);
  const document = documents.get(textDocument.uri);
  if (!known || !document || known.version !== document.version) return [];
  return codeActions(known.report, known.lines, textDocument.uri, range);
});

// then/else lines whose three values are constant: numbers, or expressions without x, y, w
// and h whose one value the checker's facts give. Blue, green, red, each its low 8 bits.
function colourLines(document) {
  const known = state.get(document.uri);
  const facts = known?.version === document.version
    ? (known.report.rules ?? []).flatMap((r) => [...(r.then_facts?.colours ?? []), ...(r.else_facts?.colours ?? [])]).filter(Boolean)
    : [];
  const variable = new RegExp(`[${VARIABLES.join('')}]`);
  const out = [];
  linesOf(document).forEach((text, line) => {
    if (line < vocabulary.nameLines || bytesOf(text.replace(/\r$/, '')) > vocabulary.lineCharacters) return;
    const m = KEYWORD.exec(text);
    if (!m || !vocabulary.branches.includes(m[2])) return;
    const body = m[0].length;
    const fields = [];
    const re = /[^,\r]+/g;
    let f;
    while ((f = re.exec(text.slice(body)))) fields.push({ start: body + f.index, end: body + f.index + f[0].length, text: f[0] });
    if (fields.length !== 3) return;
    const values = fields.map((x) => {
      if (/^[ \t]*[0-9]+[ \t]*$/.test(x.text)) return Number(BigInt(x.text.trim()) % 256n);
      if (variable.test(x.text)) return null;
      const from = bytesOf(text.slice(0, x.start)) + 1;
      const to = bytesOf(text.slice(0, x.end));
      const fact = facts.find((c) => c.line === line + 1 && c.column <= to && c.end_column >= from);
      return fact && fact.pixels > 0 && fact.smallest === fact.largest ? ((fact.smallest % 256) + 256) % 256 : null;
    });
    if (values.includes(null)) return;
    const [blue, green, red] = values;
    out.push({
      range: { start: { line, character: fields[0].start }, end: { line, character: fields[2].end } },
      color: { red: red / 255, green: green / 255, blue: blue / 255, alpha: 1 },
    });
  });
  return out;
}

connection.onDocumentColor(({ textDocument }) => {
  const document = documents.get(textDocument.uri);
  return document ? colourLines(document) : [];
});

connection.onColorPresentation(({ color, range }) => {
  const byte = (v) => Math.max(0, Math.min(255, Math.round(v * 255)));
  const label = `${byte(color.blue)},${byte(color.green)},${byte(color.red)}`;
  return [{ label, textEdit: { range, newText: label } }];
});

// Which of rulepaint's lines each line of the document starts: a name line is read in pieces
// of 99 characters, a rule line in pieces of 49, each piece a line of its own.
function rulepaintLines(lines) {
  const firsts = [];
  let next = 1;
  lines.forEach((text, i) => {
    firsts.push(next);
    const piece = i < vocabulary.nameLines ? vocabulary.nameLineCharacters : vocabulary.pieceCharacters;
    const hasEnd = i < lines.length - 1;
    next += Math.max(1, Math.ceil((bytesOf(text) + (hasEnd ? 1 : 0)) / piece));
  });
  return firsts;
}

// The same from the run's record: the reader's line of each line's first piece.
function traceLines(trace, count) {
  const firsts = rulepaintLines(new Array(count).fill(''));
  const seen = new Set();
  for (const p of trace.pieces ?? []) {
    if (seen.has(p.line) || !p.read) continue;
    seen.add(p.line);
    firsts[p.line - 1] = p.rulepaint_line;
  }
  for (let i = 0; i < count; i++) if (!seen.has(i + 1)) firsts[i] = i + 1;
  return firsts;
}

connection.languages.inlayHint.on(async ({ textDocument, range }) => {
  const document = documents.get(textDocument.uri);
  if (!document) return [];
  const known = await settled(document);
  const lines = linesOf(document);
  const firsts = known?.trace ? traceLines(known.trace, lines.length) : rulepaintLines(lines);
  const hints = [];
  for (let i = Math.max(range.start.line, 0); i <= Math.min(range.end.line, lines.length - 1); i++) {
    if (firsts[i] === i + 1 || (i === lines.length - 1 && lines[i] === '')) continue;
    hints.push({ position: { line: i, character: lines[i].length }, label: `rulepaint: line ${firsts[i]}`, kind: InlayHintKind.Parameter, paddingLeft: true });
  }
  return hints;
});

// What the run's record says of a name line: the name as read and how opening it goes.
function nameHover(known, line, dir) {
  const trace = known?.trace;
  const role = line === 0 ? 'template' : 'output';
  const name = trace?.names?.[line]?.name;
  const open = trace?.opens?.find((o) => o.role === role);
  if (name === undefined) return null;
  const where = `\`${path.resolve(dir, name)}\``;
  const shown = JSON.stringify(name);
  if (role === 'template') {
    const size = trace.size ? `; the picture: ${trace.size.width} x ${trace.size.height}, ${trace.output_bytes || 54 + 3 * trace.size.width * trace.size.height} bytes` : '';
    if (!open) return `**Template** ${shown}: rulepaint never gets as far as opening it.`;
    return open.ok ? `**Template** ${shown}: rulepaint opens ${where} and copies its ${HEADER_BYTES}-byte header${size}.`
      : `**Template** ${shown}: rulepaint cannot open ${where}${open.reason ? ` (${open.reason})` : ''}.`;
  }
  if (!open) return `**Output** ${shown}: rulepaint never gets as far as creating it.`;
  return open.ok ? `**Output** ${shown}: rulepaint creates ${where}, or empties it, as soon as it has read this line.`
    : `**Output** ${shown}: rulepaint will not write ${where}${open.reason ? ` (${open.reason})` : ''}.`;
}

function hoverText(document, line, known) {
  const lines = linesOf(document);
  let dir = '.';
  try {
    dir = path.dirname(fileURLToPath(document.uri));
  } catch {
    // not a file: names stay relative
  }
  if (line < vocabulary.nameLines) return nameHover(known, line, dir);
  const rules = known?.report?.rules ?? [];
  const index = rules.findIndex((r) => [r.if, r.then, r.else].includes(line + 1));
  if (index < 0) return null;
  const rule = rules[index];
  const read = known.trace?.rules?.find((r) => r.if === rule.if);
  const parts = [`**Rule ${index + 1}**: if line ${rule.if}, then line ${rule.then ?? '(none: paints 0, 0, 0)'}, else line ${rule.else ?? '(none)'}.`];
  if (read) {
    const colour = (texts) => texts.map((t, i) => `${vocabulary.fields[i]} \`${t || '0'}\``).join(', ');
    parts.push(`- condition, as read: \`${read.condition || '0'}\``, `- then: ${colour(read.then_texts)}`);
    if (read.has_else) parts.push(`- else: ${colour(read.else_texts)}`);
  }
  // The facts of --explain: the pixels each part serves and the range of every value.
  const range = (f) => (f.smallest === f.largest ? `${f.smallest}` : `${f.smallest} to ${f.largest}`);
  if (rule.condition?.pixels !== undefined) parts.push(`- the condition is computed at ${rule.condition.pixels} pixels, giving ${range(rule.condition)}`);
  for (const branch of vocabulary.branches) {
    const facts = rule[`${branch}_facts`];
    if (!facts || (branch !== vocabulary.branches[0] && rule[branch] === null && !facts.pixels)) continue;
    const colours = (facts.colours ?? []).map((c, i) => (c ? `${vocabulary.fields[i]} ${range(c)}` : null)).filter(Boolean);
    parts.push(`- ${branch} paints ${facts.pixels} pixels (${(100 * (facts.share ?? 0)).toFixed(1)}% of the picture)${colours.length ? `: ${colours.join(', ')}` : ''}`);
  }
  for (const [key, value] of Object.entries(rule)) {
    if (['if', 'then', 'else', 'condition', 'then_facts', 'else_facts'].includes(key) || value === null) continue;
    parts.push(`- ${key.replace(/_/g, ' ')}: ${typeof value === 'object' ? JSON.stringify(value) : value}`);
  }
  const own = KEYWORD.exec(lines[line] ?? '');
  if (own && vocabulary.branches.includes(own[2])) parts.push(`The three values are ${vocabulary.fields.join(', ')}, in that order.`);
  return parts.join('\n');
}

connection.onHover(async ({ textDocument, position }) => {
  const document = documents.get(textDocument.uri);
  const text = document && hoverText(document, position.line, await settled(document));
  return text ? { contents: { kind: MarkupKind.Markdown, value: text } } : null;
});

connection.onCompletion(({ textDocument, position }) => {
  const document = documents.get(textDocument.uri);
  const line = document && linesOf(document)[position.line];
  if (line === undefined || position.line < vocabulary.nameLines) return [];
  const before = line.slice(0, Math.max(position.character, 0));
  const typed = /^:*([a-z]*)$/.exec(before);
  if (typed) {
    return vocabulary.keywords.map((k) => ({
      label: `${k}${vocabulary.keywordColon}`,
      kind: CompletionItemKind.Keyword,
      textEdit: { range: { start: { line: position.line, character: before.length - typed[1].length }, end: { line: position.line, character: before.length } }, newText: `${k}${vocabulary.keywordColon}` },
    }));
  }
  if (!KEYWORD.test(before)) return [];
  const what = { x: 'the column, 0 at the left', y: 'the row, 0 at the bottom', w: 'the width', h: 'the height' };
  return VARIABLES.map((v) => ({ label: v, kind: CompletionItemKind.Variable, detail: what[v] }));
});

// Semantic tokens, from the run's record when it is that of the text: the name lines as read,
// every piece the reader read as a rule line (keyword, the texts it took, the bytes it rejects)
// or as an ignored line, and the rest of a cut rule line as lost. Before the first record, the
// same from the vocabulary alone.
function expressionTypes(text, from, to, set) {
  for (let i = from; i < to; i++) {
    const c = text[i];
    if (c === vocabulary.end) return set(i, to, 'comment');
    if (vocabulary.digits.includes(c)) set(i, i + 1, 'number');
    else if (VARIABLES.includes(c)) set(i, i + 1, 'variable');
    else if (OPERATOR_CHARS.has(c)) set(i, i + 1, 'operator');
  }
  return undefined;
}

function typesFromTrace(trace, lines) {
  const types = lines.map((text) => new Array(text.length).fill(-1));
  const setter = (line) => (from, to, type) => types[line]?.fill(TOKEN_TYPES.indexOf(type), from, to);
  const chars = (line, column, endColumn) => {
    const text = lines[line - 1] ?? '';
    return [utf16Offset(text, column - 1), utf16Offset(text, endColumn, true)];
  };
  for (const n of trace.names ?? []) {
    if (!n.read) continue;
    const [from, to] = chars(n.line, n.column, n.column + Buffer.byteLength(n.name, 'latin1') - 1);
    setter(n.line - 1)(from, to, 'string');
  }
  const ruleLines = new Map((trace.rule_lines ?? []).map((r) => [r.rulepaint_line, r]));
  const firstIsRule = new Set();
  for (const p of trace.pieces ?? []) {
    if (p.line <= vocabulary.nameLines && p.column === 1) continue;
    const set = setter(p.line - 1);
    const text = lines[p.line - 1] ?? '';
    const [from, to] = chars(p.line, p.column, p.end_column);
    const rule = p.read ? ruleLines.get(p.rulepaint_line) : undefined;
    if (!rule) {
      set(from, Math.min(to, text.length), p.column > 1 && firstIsRule.has(p.line) ? 'invalid' : 'comment');
      continue;
    }
    if (p.column === 1) firstIsRule.add(p.line);
    const m = KEYWORD.exec(text.slice(from));
    if (m) set(from + m[1].length, from + m[0].length - 1, 'keyword');
    for (const t of rule.texts ?? []) {
      const [a, b] = chars(p.line, t.column, t.end_column);
      expressionTypes(text, a, b, set);
    }
    if (rule.fault && rule.fault !== 'none' && rule.fault_column) {
      const [a, b] = chars(p.line, rule.fault_column, rule.fault_end_column ?? rule.fault_column);
      set(a, Math.max(b, a + 1), 'invalid');
    }
  }
  return types;
}

function typesFromVocabulary(lines) {
  return lines.map((rawText, line) => {
    const text = rawText.replace(/\r$/, '');
    const types = new Array(rawText.length).fill(-1);
    const set = (from, to, type) => types.fill(TOKEN_TYPES.indexOf(type), from, to);
    if (line < vocabulary.nameLines) set(0, text.length, 'string');
    else {
      const limit = utf16Offset(text, vocabulary.lineCharacters);
      const m = KEYWORD.exec(text.slice(0, limit));
      if (!m) set(0, limit, 'comment');
      else {
        set(m[1].length, m[0].length - 1, 'keyword');
        expressionTypes(text, m[0].length, limit, set);
      }
      set(limit, text.length, 'invalid');
    }
    return types;
  });
}

connection.languages.semanticTokens.on(async ({ textDocument }) => {
  const document = documents.get(textDocument.uri);
  if (!document) return { data: [] };
  const known = await settled(document);
  const lines = linesOf(document);
  const all = known?.trace ? typesFromTrace(known.trace, lines) : typesFromVocabulary(lines);
  const data = [];
  let lastLine = 0;
  let lastStart = 0;
  all.forEach((types, line) => {
    for (let i = 0; i < types.length;) {
      let end = i + 1;
      while (end < types.length && types[end] === types[i]) end++;
      if (types[i] >= 0) {
        data.push(line - lastLine, line === lastLine ? i - lastStart : i, end - i, types[i], 0);
        lastLine = line;
        lastStart = i;
      }
      i = end;
    }
  });
  return { data };
});

connection.onShutdown(() => checker.close());
documents.listen(connection);
connection.listen();
