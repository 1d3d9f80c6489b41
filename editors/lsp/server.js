'use strict';
// rulepaint-language-server: diagnostics, quick fixes, colours, hover, inlay hints, completion
// and semantic tokens for rule files, from rulepaint's own engine (the rulepaint-engine
// package) run in memory on the buffer's unsaved text and the template beside it.
const fs = require('node:fs');
const os = require('node:os');
const v8 = require('node:v8');
const vm = require('node:vm');
const path = require('node:path');
const { fileURLToPath } = require('node:url');
const {
  createConnection, ProposedFeatures, TextDocuments, TextDocumentSyncKind, StreamMessageWriter,
  CodeActionKind, CompletionItemKind, MarkupKind, InlayHintKind, DidChangeWatchedFilesNotification,
  SymbolKind, FoldingRangeKind, MessageType,
} = require('vscode-languageserver/node');
const { Worker } = require('node:worker_threads');
const { pathToFileURL } = require('node:url');
const { TextDocument } = require('vscode-languageserver-textdocument');
const vocabulary = require('../language/vocabulary.json');
const { Checker } = require('./checker');
const { checkerRange, utf16Offset } = require('./positions');
const { codeActions, fixAll, toDiagnostic } = require('./actions');
const { FrameReader, MAX_MESSAGE_BYTES } = require('./framing');

// A keystroke's check waits this long for the next keystroke, but never longer than the last
// check took: a fast check runs at once, a slow one is not started for every key.
const MAX_DEBOUNCE_MS = 150;
// A document larger than this is not checked: it gets one diagnostic that says so.
const MAX_CHECKED_BYTES = 8 * 1024 * 1024;
const HEADER_BYTES = 54;
const TOKEN_TYPES = ['keyword', 'operator', 'number', 'variable', 'comment', 'string', 'invalid'];
const KEYWORD = new RegExp(`^(${vocabulary.leadingColon}*)(${vocabulary.keywords.join('|')})${vocabulary.keywordColon}`);
const OPERATOR_CHARS = new Set(vocabulary.operators.flatMap((op) => [...op.spellings.join('')]).concat(vocabulary.parens));
const VARIABLES = [...vocabulary.variables.position, ...vocabulary.variables.size];

const writer = new StreamMessageWriter(process.stdout);
const reader = new FrameReader(process.stdin, {
  log: (text) => process.stderr.write(`rulepaint-language-server: ${text}\n`),
  answer: (message) => writer.write(message),
  // A document too long even to read is still told so, at its first line.
  refused: (uri, bytes) => tooLarge(uri, undefined, bytes, 'message'),
});
const connection = createConnection(ProposedFeatures.all, reader, writer);
const documents = new TextDocuments(TextDocument);
const checker = new Checker(path.join(__dirname, 'worker.mjs'));
const state = new Map(); // uri -> {version, report, trace, lines}
const pending = new Map(); // uri -> {version, done, finish}: a check to come or under way

// What is known of the document's current text once its check (waiting out its debounce, or
// under way) has ended: requests that draw on the run's record wait for it rather than answer
// from an older text.
async function settled(document) {
  for (;;) {
    const under = pending.get(document.uri);
    if (!under || under.version !== document.version) break;
    await under.done;
    if (pending.get(document.uri) === under) break;
  }
  const known = state.get(document.uri);
  return known && known.version === document.version ? known : null;
}
const timers = new Map();
let lastCheckMs = 0;

// A look paints a picture only to find its first fault. Where the last record of a document
// shows a painting of at least this many pixels, the next is split in bands over the checker's
// threads, as the page splits a paint (one thread paints the latency benchmark's rules at
// 4096 x 4096 in 59 ms). Each band reads config.txt again: a band is worth it only where the
// pixels outnumber the file's bytes PIXELS_PER_BYTE times (reading a byte costs about as much
// as painting that many pixels).
const BAND_PIXELS = 1024 * 1024;
const PIXELS_PER_BYTE = 32;
function bandsFor(known, configBytes) {
  const size = known?.trace?.size;
  if (!known?.trace?.paint?.painted || !size) return 1;
  const pixels = size.width * size.height;
  if (pixels < BAND_PIXELS || pixels < PIXELS_PER_BYTE * configBytes) return 1;
  return Math.min(checker.threads, Math.ceil(pixels / BAND_PIXELS));
}
// Threads for a check's bands unless the client's initializationOptions.checkThreads says
// otherwise: one fewer than the cores, at most 4 (on 15 shared cores, at 4096 x 4096, 8 threads
// gave diagnostics in 24-26 ms at 195 MiB, 4 in 38 ms at 145 MiB: both well within 100 ms).
const defaultThreads = () => Math.max(1, Math.min(4, (os.availableParallelism?.() ?? os.cpus().length) - 1));

// A check of a large text leaves several copies of it behind (the message, its parse, the
// bytes for the engine), which V8 collects only once the heap has grown by many times that: a
// 5 MB document took the server from 150 to about 290 MiB over 20 replacements. After such a
// check the garbage is collected at once (a few ms for this heap of about 15 MB).
const LARGE_TEXT = 1024 * 1024;
v8.setFlagsFromString('--expose-gc');
// The threads started from here on get small young generations too, as the launcher's node gets
// them (see build.mjs): a text of a large document would grow them to 16 MB each.
v8.setFlagsFromString('--max-semi-space-size=2');
const collect = vm.runInNewContext('gc');
let collecting = null;
const collectSoon = () => {
  collecting ??= setImmediate(() => {
    collecting = null;
    collect();
  });
};

const linesOf = (document) => document.getText().split('\n');
const bytesOf = (text) => Buffer.byteLength(text, 'utf8');

// The folder the engine reads for a document: its own, on disk, with the unsaved text standing
// for its config.txt; the engine resolves and opens every name itself. A document that is no
// file has no folder.
function folderOf(uri) {
  try {
    return uri.startsWith('file:') ? path.dirname(fileURLToPath(uri)) : null;
  } catch {
    return null;
  }
}

// A promise that settles when the check of `uri` at `version` has ended (or is superseded).
function expect(uri, version) {
  const old = pending.get(uri);
  if (old && old.version === version) return old;
  let finish;
  const done = new Promise((resolve) => { finish = resolve; });
  const under = { version, done, finish };
  pending.set(uri, under);
  old?.finish();
  return under;
}

function tooLarge(uri, version, bytes, what = 'file') {
  state.set(uri, { version, tooLarge: true, report: { diagnostics: [], rules: [] }, trace: null, lines: [] });
  connection.sendDiagnostics({
    uri,
    version,
    diagnostics: [{
      range: { start: { line: 0, character: 0 }, end: { line: 0, character: 0 } },
      severity: 2,
      code: 'too-large',
      source: 'rulepaint',
      message: what === 'file'
        ? `this file is ${bytes} bytes, more than the ${MAX_CHECKED_BYTES} bytes the language server checks as you type; rulepaint-check checks it whole`
        : `this file came in a message of ${bytes} bytes, more than the ${MAX_MESSAGE_BYTES} bytes the language server reads; rulepaint-check checks it whole`,
    }],
  });
}

async function checkNow(uri) {
  const document = documents.get(uri);
  if (!document) return;
  const { version } = document;
  const under = expect(uri, version);
  under.checks = (under.checks ?? 0) + 1;
  const current = () => {
    const now = documents.get(uri);
    return now && now.version === version ? now : null;
  };
  try {
    const text = document.getText();
    // Its own buffer, which the checker's thread is handed without a copy.
    const config = new TextEncoder().encode(text);
    if (config.length > MAX_CHECKED_BYTES) {
      tooLarge(uri, version, config.length);
      return;
    }
    const began = Date.now();
    const bytes = config.length; // the buffer goes to the checker's thread
    const bands = bandsFor(state.get(uri), bytes);
    const answer = await checker.check(uri, { dir: folderOf(uri), config }, undefined, { bands, handOver: true });
    if (answer && !answer.error) lastCheckMs = Date.now() - began;
    if (!answer || !current()) return;
    if (answer.error) {
      connection.console.error(`rulepaint: the check failed: ${answer.error}`);
      return;
    }
    const { report, trace } = answer;
    const lines = linesOf(document);
    const known = { version, report, trace, lines, banded: bands > 1 };
    state.set(uri, known);
    checker.warm(bandsFor(known, bytes));
    connection.sendDiagnostics({ uri, version, diagnostics: report.diagnostics.map((d) => toDiagnostic(lines, d)) });
    if (text.length >= LARGE_TEXT) collectSoon();
    if (refresh.tokens) connection.languages.semanticTokens.refresh().catch(() => {});
    if (refresh.hints) connection.languages.inlayHint.refresh().catch(() => {});
  } finally {
    // A check of the same text started again (on save) keeps the requests waiting for it.
    if (--under.checks === 0) {
      if (pending.get(uri) === under) pending.delete(uri);
      under.finish();
    }
  }
}

function schedule(uri, delay) {
  clearTimeout(timers.get(uri));
  const document = documents.get(uri);
  // Requests from now on wait for this text's check.
  if (document) expect(uri, document.version);
  timers.set(uri, setTimeout(() => {
    timers.delete(uri);
    checkNow(uri).catch((error) => connection.console.error(String(error?.stack ?? error)));
  }, delay));
}

const recheckAll = () => {
  for (const document of documents.all()) schedule(document.uri, 0);
};

documents.onDidOpen(({ document }) => schedule(document.uri, 0));
// The wait is the last check's time; a check that the document's record says will be split in
// bands after one that was not is expected to take that many times less.
documents.onDidChangeContent(({ document }) => {
  const known = state.get(document.uri);
  const bands = known && !known.banded ? bandsFor(known, document.getText().length) : 1;
  schedule(document.uri, Math.min(MAX_DEBOUNCE_MS, lastCheckMs / bands));
});
// The template or the output may have changed on disk since: what is saved is looked at again.
documents.onDidSave(({ document }) => schedule(document.uri, 0));
documents.onDidClose(({ document }) => {
  clearTimeout(timers.get(document.uri));
  pending.get(document.uri)?.finish();
  pending.delete(document.uri);
  state.delete(document.uri);
  unwatch(document.uri);
  connection.sendDiagnostics({ uri: document.uri, diagnostics: [] });
});

// Files on disk that change (a template made, replaced or removed) make every open document be
// checked again: the client watches them when it can register a watcher; else the server
// watches each document's folder itself.
let clientWatches = false;
const folderWatchers = new Map(); // folder -> {watcher, uris}
connection.onDidChangeWatchedFiles(() => recheckAll());
function watch(uri) {
  const dir = folderOf(uri);
  if (clientWatches || !dir) return;
  let entry = folderWatchers.get(dir);
  if (!entry) {
    let watcher = null;
    try {
      watcher = fs.watch(dir, { persistent: false }, () => recheckAll());
      watcher.on('error', () => {});
    } catch {
      // a folder that cannot be watched is checked on save and on change only
    }
    entry = { watcher, uris: new Set() };
    folderWatchers.set(dir, entry);
  }
  entry.uris.add(uri);
}
function unwatch(uri) {
  const dir = folderOf(uri);
  const entry = dir && folderWatchers.get(dir);
  if (!entry) return;
  entry.uris.delete(uri);
  if (entry.uris.size === 0) {
    entry.watcher?.close();
    folderWatchers.delete(dir);
  }
}
documents.onDidOpen(({ document }) => watch(document.uri));

// Highlighting and hints drawn before a text's record came are asked for again once it has.
let refresh = { tokens: false, hints: false };
connection.onInitialize(({ capabilities: client, initializationOptions }) => {
  const threads = initializationOptions?.checkThreads;
  checker.threads = Number.isInteger(threads) && threads >= 0 ? Math.min(threads, 64) : defaultThreads();
  refresh = { tokens: Boolean(client?.workspace?.semanticTokens?.refreshSupport), hints: Boolean(client?.workspace?.inlayHint?.refreshSupport) };
  clientWatches = Boolean(client?.workspace?.didChangeWatchedFiles?.dynamicRegistration);
  return {
    capabilities: {
      textDocumentSync: { openClose: true, change: TextDocumentSyncKind.Incremental, save: { includeText: false } },
      codeActionProvider: { codeActionKinds: [CodeActionKind.QuickFix, CodeActionKind.SourceFixAll] },
      colorProvider: true,
      hoverProvider: true,
      inlayHintProvider: true,
      completionProvider: { triggerCharacters: [vocabulary.keywordColon, vocabulary.fieldSeparator, '/', '.'] },
      documentSymbolProvider: true,
      foldingRangeProvider: true,
      documentLinkProvider: { resolveProvider: false },
      signatureHelpProvider: { triggerCharacters: [vocabulary.keywordColon, vocabulary.fieldSeparator], retriggerCharacters: [vocabulary.fieldSeparator] },
      codeLensProvider: { resolveProvider: false },
      executeCommandProvider: { commands: [PAINT_COMMAND] },
      semanticTokensProvider: { legend: { tokenTypes: TOKEN_TYPES, tokenModifiers: [] }, full: true, range: true },
    },
    serverInfo: { name: 'rulepaint-language-server' },
  };
});

connection.onInitialized(() => {
  if (!clientWatches) return;
  connection.client.register(DidChangeWatchedFilesNotification.type, { watchers: [{ globPattern: '**/*' }] }).catch(() => {
    clientWatches = false;
    for (const document of documents.all()) watch(document.uri);
  });
});

connection.onCodeAction(async ({ textDocument, range, context }) => {
  const document = documents.get(textDocument.uri);
  if (!document) return [];
  const known = await settled(document);
  if (!known) return [];
  const only = context?.only;
  const wants = (kind) => !only || only.some((k) => kind === k || kind.startsWith(`${k}.`));
  const actions = wants(CodeActionKind.QuickFix) ? codeActions(known.report, known.lines, textDocument.uri, range, context?.diagnostics) : [];
  if (wants(CodeActionKind.SourceFixAll)) {
    const all = fixAll(known.report, known.lines, textDocument.uri);
    if (all) actions.push(all);
  }
  return actions;
});

// then/else lines whose three values are constant: numbers, or expressions without x, y, w
// and h whose one value the checker's facts give. Blue, green, red, each its low 8 bits.
// Only lines that rulepaint reads as then or else lines, as the run's record has them.
function colourLines(document, known) {
  if (!known?.trace) return [];
  const facts = new Map();
  for (const r of known.report.rules ?? []) {
    for (const c of [...(r.then_facts?.colours ?? []), ...(r.else_facts?.colours ?? [])]) {
      if (c) facts.set(c.line, [...(facts.get(c.line) ?? []), c]);
    }
  }
  const variable = new RegExp(`[${VARIABLES.join('')}]`);
  const branchLines = new Set((known.trace.rule_lines ?? []).filter((r) => vocabulary.branches.includes(r.keyword)).map((r) => r.rulepaint_line));
  const lines = known.lines;
  const out = [];
  const seen = new Set();
  for (const p of known.trace.pieces ?? []) {
    if (p.column !== 1 || !p.read || !branchLines.has(p.rulepaint_line) || seen.has(p.line)) continue;
    seen.add(p.line);
    const line = p.line - 1;
    const text = lines[line] ?? '';
    if (line < vocabulary.nameLines || bytesOf(text.replace(/\r$/, '')) > vocabulary.lineCharacters) continue;
    const m = KEYWORD.exec(text);
    if (!m || !vocabulary.branches.includes(m[2])) continue;
    const body = m[0].length;
    const fields = [];
    const re = /[^,\r]+/g;
    let f;
    while ((f = re.exec(text.slice(body)))) fields.push({ start: body + f.index, end: body + f.index + f[0].length, text: f[0] });
    if (fields.length !== 3) continue;
    const values = fields.map((x) => {
      if (/^[ \t]*[0-9]+[ \t]*$/.test(x.text)) return Number(BigInt(x.text.trim()) % 256n);
      if (variable.test(x.text)) return null;
      const from = bytesOf(text.slice(0, x.start)) + 1;
      const to = bytesOf(text.slice(0, x.end));
      const fact = (facts.get(line + 1) ?? []).find((c) => c.column <= to && c.end_column >= from);
      return fact && fact.pixels > 0 && fact.smallest === fact.largest ? ((fact.smallest % 256) + 256) % 256 : null;
    });
    if (values.includes(null)) continue;
    const [blue, green, red] = values;
    out.push({
      range: { start: { line, character: fields[0].start }, end: { line, character: fields[2].end } },
      color: { red: red / 255, green: green / 255, blue: blue / 255, alpha: 1 },
    });
  }
  return out;
}

connection.onDocumentColor(async ({ textDocument }) => {
  const document = documents.get(textDocument.uri);
  return document ? colourLines(document, await settled(document)) : [];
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

// What the run's record says of a name line: the name as read and how opening it goes, and
// where it leads as the engine resolved it (never a path made here: "sub/.." is no folder to
// rulepaint when "sub" is missing).
function nameHover(known, line) {
  const trace = known?.trace;
  const role = line === 0 ? 'template' : 'output';
  const name = trace?.names?.[line]?.name;
  const open = trace?.opens?.find((o) => o.role === role);
  if (name === undefined) return null;
  const where = open?.path ? `\`${open.path}\`` : 'it';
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
  if (line < vocabulary.nameLines) return nameHover(known, line);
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
  if (line === undefined) return [];
  if (position.line < vocabulary.nameLines) return fileNames(document.uri, position, line);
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

// Byte offsets of one line's UTF-8 to UTF-16 offsets, asked in about increasing order: each
// answer moves from the last, so a line's pieces cost time linear in its length.
class Utf16Cursor {
  constructor(text) {
    this.text = text;
    this.bytes = 0;
    this.offset = 0;
  }

  static size(code) {
    return code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
  }

  // As utf16Offset(text, byte, roundUp).
  at(byte, roundUp = false) {
    const t = this.text;
    while (this.bytes > byte && this.offset > 0) {
      const low = t.charCodeAt(this.offset - 1);
      const pair = low >= 0xdc00 && low <= 0xdfff && this.offset > 1 && t.charCodeAt(this.offset - 2) >= 0xd800 && t.charCodeAt(this.offset - 2) <= 0xdbff;
      this.offset -= pair ? 2 : 1;
      this.bytes -= Utf16Cursor.size(t.codePointAt(this.offset));
    }
    while (this.offset < t.length) {
      if (this.bytes >= byte) return this.offset;
      const code = t.codePointAt(this.offset);
      const length = code > 0xffff ? 2 : 1;
      const size = Utf16Cursor.size(code);
      if (this.bytes + size > byte) return roundUp ? this.offset + length : this.offset;
      this.bytes += size;
      this.offset += length;
    }
    return this.offset;
  }
}

// The token type of every character of lines [first, last], or -1; a map from line to types.
function typesFromTrace(trace, lines, first, last) {
  const types = new Map();
  const cursors = new Map();
  const inRange = (line) => line - 1 >= first && line - 1 <= last;
  const typesOf = (line) => {
    let t = types.get(line);
    if (!t) types.set(line, (t = new Int8Array((lines[line] ?? '').length).fill(-1)));
    return t;
  };
  const setter = (line) => (from, to, type) => typesOf(line).fill(TOKEN_TYPES.indexOf(type), from, to);
  const chars = (line, column, endColumn) => {
    let cursor = cursors.get(line);
    if (!cursor) cursors.set(line, (cursor = new Utf16Cursor(lines[line - 1] ?? '')));
    return [cursor.at(column - 1), cursor.at(endColumn, true)];
  };
  for (const n of trace.names ?? []) {
    if (!n.read || !inRange(n.line)) continue;
    const [from, to] = chars(n.line, n.column, n.column + Buffer.byteLength(n.name, 'latin1') - 1);
    setter(n.line - 1)(from, to, 'string');
  }
  const ruleLines = new Map((trace.rule_lines ?? []).map((r) => [r.rulepaint_line, r]));
  const firstIsRule = new Set();
  for (const p of trace.pieces ?? []) {
    if ((p.line <= vocabulary.nameLines && p.column === 1) || !inRange(p.line)) continue;
    const set = setter(p.line - 1);
    const text = lines[p.line - 1] ?? '';
    const [from, to] = chars(p.line, p.column, p.end_column);
    const rule = p.read ? ruleLines.get(p.rulepaint_line) : undefined;
    if (!rule) {
      set(from, Math.min(to, text.length), p.column > 1 && firstIsRule.has(p.line) ? 'invalid' : 'comment');
      continue;
    }
    if (p.column === 1) firstIsRule.add(p.line);
    const m = KEYWORD.exec(text.slice(from, to));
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

function typesFromVocabulary(lines, first, last) {
  const out = new Map();
  for (let line = first; line <= last; line++) out.set(line, vocabularyTypes(lines[line], line));
  return out;
}

function vocabularyTypes(rawText = '', line = 0) {
  {
    const text = rawText.replace(/\r$/, '');
    const types = new Int8Array(rawText.length).fill(-1);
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
  }
}

// Tokens of lines [first, last] (all when no range is asked), from the record when there is one.
async function semanticTokens(textDocument, range) {
  const document = documents.get(textDocument.uri);
  if (!document) return { data: [] };
  const known = await settled(document);
  if (known?.tooLarge) return { data: [] };
  const lines = known?.lines ?? linesOf(document);
  const first = Math.max(0, range?.start?.line ?? 0);
  const last = Math.min(lines.length - 1, range?.end?.line ?? lines.length - 1);
  const all = known?.trace ? typesFromTrace(known.trace, lines, first, last) : typesFromVocabulary(lines, first, last);
  const data = [];
  let lastLine = 0;
  let lastStart = 0;
  [...all.keys()].sort((a, b) => a - b).forEach((line) => {
    const types = all.get(line);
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
}

connection.languages.semanticTokens.on(({ textDocument }) => semanticTokens(textDocument));
connection.languages.semanticTokens.onRange(({ textDocument, range }) => semanticTokens(textDocument, range));

// The names of files beside the document (or in the folder typed so far) on the two name lines:
// folders end in '/', and the template's line offers bitmaps and folders only.
function fileNames(uri, position, line) {
  const dir = folderOf(uri);
  if (!dir) return [];
  const typed = line.slice(0, Math.max(0, position.character));
  const slash = typed.lastIndexOf('/');
  const folder = path.resolve(dir, typed.slice(0, slash + 1) || '.');
  let entries;
  try {
    entries = fs.readdirSync(folder, { withFileTypes: true });
  } catch {
    return [];
  }
  const start = { line: position.line, character: slash + 1 };
  return entries
    .filter((e) => position.line !== 0 || e.isDirectory() || /\.bmp$/i.test(e.name))
    .map((e) => {
      const name = e.isDirectory() ? `${e.name}/` : e.name;
      return {
        label: name,
        kind: e.isDirectory() ? CompletionItemKind.Folder : CompletionItemKind.File,
        textEdit: { range: { start, end: { line: position.line, character: typed.length } }, newText: name },
      };
    });
}

// rulepaint's own line number of each of the file's lines that it reads, from the record.
function rulepaintLineOf(known) {
  const of = new Map();
  for (const p of known?.trace?.pieces ?? []) if (p.read && p.column === 1 && !of.has(p.line)) of.set(p.line, p.rulepaint_line);
  return of;
}

const lineRange = (lines, line) => ({ start: { line, character: 0 }, end: { line, character: (lines[line] ?? '').length } });

// The outline: the two names, then each rule with its if, then and else lines.
connection.onDocumentSymbol(async ({ textDocument }) => {
  const document = documents.get(textDocument.uri);
  const known = document && (await settled(document));
  if (!known || known.tooLarge) return [];
  const { lines } = known;
  const numbers = rulepaintLineOf(known);
  const at = (line) => (numbers.get(line) !== undefined && numbers.get(line) !== line ? `rulepaint line ${numbers.get(line)}` : undefined);
  const symbols = [];
  ['template', 'output'].forEach((role, i) => {
    const name = known.trace?.names?.[i]?.name ?? lines[i]?.replace(/\r$/, '');
    if (name === undefined || i >= lines.length) return;
    symbols.push({ name: `${role}: ${name}`, kind: SymbolKind.File, range: lineRange(lines, i), selectionRange: lineRange(lines, i) });
  });
  (known.report.rules ?? []).forEach((rule, k) => {
    const parts = vocabulary.keywords.map((word) => [word, rule[word]]).filter(([, line]) => line);
    if (parts.length === 0) return;
    const first = Math.min(...parts.map(([, l]) => l)) - 1;
    const last = Math.max(...parts.map(([, l]) => l)) - 1;
    symbols.push({
      name: `rule ${k + 1}`,
      detail: at(rule.if),
      kind: SymbolKind.Function,
      range: { start: { line: first, character: 0 }, end: lineRange(lines, last).end },
      selectionRange: lineRange(lines, rule.if - 1),
      children: parts.map(([word, line]) => ({
        name: (lines[line - 1] ?? word).replace(/\r$/, ''),
        detail: at(line),
        kind: word === vocabulary.keywords[0] ? SymbolKind.Boolean : SymbolKind.Field,
        range: lineRange(lines, line - 1),
        selectionRange: lineRange(lines, line - 1),
      })),
    });
  });
  return symbols;
});

// Each rule folds from its if line to its last line.
connection.onFoldingRanges(async ({ textDocument }) => {
  const document = documents.get(textDocument.uri);
  const known = document && (await settled(document));
  if (!known || known.tooLarge) return [];
  return (known.report.rules ?? []).flatMap((rule) => {
    const last = Math.max(rule.if, rule.then ?? 0, rule.else ?? 0);
    return last > rule.if ? [{ startLine: rule.if - 1, endLine: last - 1, kind: FoldingRangeKind.Region }] : [];
  });
});

// The name lines link to the template that rulepaint opens, and to the output once it exists,
// where the engine resolved them.
connection.onDocumentLinks(async ({ textDocument }) => {
  const document = documents.get(textDocument.uri);
  const known = document && (await settled(document));
  if (!known?.trace) return [];
  const links = [];
  ['template', 'output'].forEach((role, i) => {
    const name = known.trace.names?.[i]?.name;
    const open = known.trace.opens?.find((o) => o.role === role);
    const where = open?.path;
    if (!name || !where) return;
    if (role === 'template' ? !open.ok : !fs.existsSync(where)) return;
    const text = known.lines[i] ?? '';
    links.push({ range: { start: { line: i, character: 0 }, end: { line: i, character: Math.min(text.replace(/\r$/, '').length, name.length) } }, target: pathToFileURL(where).href, tooltip: `the ${role}` });
  });
  return links;
});

// On a then or else line: which of blue, green and red the cursor is in, and what the facts say
// of that value.
connection.onSignatureHelp(async ({ textDocument, position }) => {
  const document = documents.get(textDocument.uri);
  const known = document && (await settled(document));
  const line = known?.lines?.[position.line];
  const m = line !== undefined && KEYWORD.exec(line);
  if (!m || !vocabulary.branches.includes(m[2]) || position.character < m[0].length) return null;
  const field = [...line.slice(m[0].length, position.character)].filter((c) => c === vocabulary.fieldSeparator).length;
  if (field > 2) return null;
  const byte = Buffer.byteLength(line.slice(0, position.character), 'utf8');
  const fact = (known.report.rules ?? [])
    .flatMap((r) => [...(r.then_facts?.colours ?? []), ...(r.else_facts?.colours ?? [])])
    .find((c) => c && c.line === position.line + 1 && c.column <= byte + 1 && c.end_column + 1 >= byte);
  const range = fact && fact.pixels > 0 ? (fact.smallest === fact.largest ? `${fact.smallest}` : `${fact.smallest} to ${fact.largest}`) : null;
  const label = `${m[2]}${vocabulary.keywordColon}${vocabulary.fields.join(vocabulary.fieldSeparator)}`;
  let from = m[2].length + 1;
  const parameters = vocabulary.fields.map((name) => {
    const p = { label: [from, from + name.length], documentation: `the ${name} value, its low 8 bits` };
    from += name.length + 1;
    return p;
  });
  if (range) parameters[field].documentation = `the ${vocabulary.fields[field]} value, its low 8 bits; here it takes ${range} over the ${fact.pixels} pixels that compute it`;
  return { signatures: [{ label, parameters }], activeSignature: 0, activeParameter: field };
});

// "paint": rulepaint run on the saved file, in a thread of its own that may write (the checks
// stay read-only); it says where the picture went.
const PAINT_COMMAND = 'rulepaint.paint';
connection.onCodeLens(({ textDocument }) => (folderOf(textDocument.uri)
  ? [{ range: { start: { line: 0, character: 0 }, end: { line: 0, character: 0 } }, command: { title: 'paint', command: PAINT_COMMAND, arguments: [textDocument.uri] } }]
  : []));

connection.onExecuteCommand(async ({ command, arguments: args }) => {
  if (command !== PAINT_COMMAND || typeof args?.[0] !== 'string' || !folderOf(args[0])) return null;
  const file = fileURLToPath(args[0]);
  const result = await new Promise((resolve) => {
    const worker = new Worker(path.join(__dirname, 'worker.mjs'));
    const end = (answer) => {
      worker.terminate();
      resolve(answer);
    };
    worker.on('message', end);
    worker.on('error', (error) => end({ error: String(error?.message ?? error) }));
    worker.postMessage({ paint: file });
  });
  if (result.error) {
    connection.sendNotification('window/showMessage', { type: MessageType.Error, message: `rulepaint: the paint failed: ${result.error}` });
    return result;
  }
  const said = result.stdout.trim();
  const message = result.status === 0
    ? `rulepaint painted ${result.output ?? 'the picture'}${said ? `: ${said}` : ''}`
    : `rulepaint ended with status ${result.status}: ${said}`;
  connection.sendNotification('window/showMessage', { type: result.status === 0 ? MessageType.Info : MessageType.Warning, message });
  return { ...result, message };
});

connection.onShutdown(() => checker.close());
documents.listen(connection);
connection.listen();
