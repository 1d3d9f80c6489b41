// The playground page: the editor, the live picture, the run's messages, the
// inspector, the gallery, downloads and share links; and window.rulepaint.
import { EditorView, keymap, lineNumbers, highlightActiveLine, highlightActiveLineGutter, drawSelection } from '@codemirror/view';
import { EditorState } from '@codemirror/state';
import { defaultKeymap, history, historyKeymap } from '@codemirror/commands';
import { syntaxHighlighting } from '@codemirror/language';
import { lintGutter } from '@codemirror/lint';
import { EngineClient, LatestOnly } from './engine_client.js';
import { rulepaintLanguage } from './language.js';
import { diagnosticsBelow, editorTheme, highlightStyle, lineLimitMarks, showDiagnostics } from './editor_parts.js';
import { HEADER_BYTES, MAX_DIMENSION, paintedSize, pixelsToRGBA, templateHeader, viewerWarnings } from './bmp.js';
import { editorLineOfPiece, folderName, nameLines, readPieces } from './config_lines.js';
import { decodeShare, encodeShare } from './share.js';

const $ = (id) => document.getElementById(id);
const STORAGE_KEY = 'rulepaint.playground';
const encoder = new TextEncoder();

// Three engines, each in its own worker: one paints as you type, one checks
// and inspects, so that a repaint never waits behind a check, and one serves
// the API. The first two are restarted when a call runs long and a newer
// edit waits; the API's calls always finish.
const engine = new EngineClient('worker.js');
const checker = new EngineClient('worker.js');
const api = new EngineClient('worker.js');

// The API scripts and tests call: calls queue in their worker, each resolves.
window.rulepaint = Object.freeze({
  run: (files) => api.call('run', files),
  check: (files) => api.call('check', files),
});

// ---- state -----------------------------------------------------------------

const page = {
  template: { kind: 'size', width: 256, height: 256 }, // or { kind: 'file', bytes, label }
  result: null, // the latest drawn run: { stdout, status, files }
  picture: null, // { width, height, file, written } of the latest drawn run
  files: null, // the files of the latest drawn run, for the inspector
  repaints: 0,
  lastRepaint: null, // { ms, width, height }
  diagnostics: [],
  cursor: null, // the inspected pixel { x, y }
};
// Hooks for the browser tests and the curious.
window.playground = page;

function templateBytes() {
  if (page.template.kind === 'file') return page.template.bytes;
  return templateHeader(page.template.width, page.template.height).header;
}

// The in-memory folder of a run: config.txt, and the template under line 1's
// name as typed (when that names a file inside the folder).
function currentFiles(text = view.state.doc.toString()) {
  const files = { 'config.txt': encoder.encode(text) };
  const name = folderName(nameLines(text).template);
  if (name !== null && name !== 'config.txt') files[name] = templateBytes();
  return files;
}

// ---- editor ----------------------------------------------------------------

const view = new EditorView({
  parent: $('editor'),
  state: EditorState.create({
    doc: '',
    extensions: [
      lineNumbers(),
      EditorView.lineWrapping,
      highlightActiveLineGutter(),
      highlightActiveLine(),
      drawSelection(),
      history(),
      keymap.of([...defaultKeymap, ...historyKeymap]),
      rulepaintLanguage,
      syntaxHighlighting(highlightStyle),
      lineLimitMarks,
      lintGutter(),
      diagnosticsBelow,
      editorTheme,
      EditorView.contentAttributes.of({ 'aria-label': 'config.txt', spellcheck: 'false', autocapitalize: 'off' }),
      EditorView.updateListener.of((update) => {
        if (update.docChanged) textChanged();
      }),
    ],
  }),
});

page.view = view;

function setText(text) {
  view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: text } });
}

function goToLine(line) {
  const target = view.state.doc.line(Math.min(Math.max(line, 1), view.state.doc.lines));
  view.dispatch({ selection: { anchor: target.from, head: target.to }, scrollIntoView: true });
  view.focus();
}

// ---- the live loop ---------------------------------------------------------

const liveRun = new LatestOnly(
  async (files) => {
    const started = performance.now();
    const result = await engine.call('run', files);
    return result === null ? null : { files, result, started };
  },
  { abandon: () => engine.restart() },
);
const liveCheck = new LatestOnly((files) => checker.call('check', files), { abandon: () => checker.restart() });
page.liveRun = liveRun;
page.engine = engine;

let saveTimer = 0;
function textChanged() {
  templateNote();
  repaint();
  clearTimeout(saveTimer);
  saveTimer = setTimeout(save, 300);
}

async function repaint() {
  const text = view.state.doc.toString();
  const template = page.template;
  let files;
  try {
    files = currentFiles(text);
  } catch (error) {
    showRunError(error);
    return;
  }
  let outcome;
  try {
    outcome = await liveRun.request(files);
  } catch (error) {
    // A picture past 512 MiB: no run, but the checker still reads the rules.
    showRunError(error);
    check(text, files, { stdout: '', status: 0, files: {} });
    return;
  }
  if (outcome === null) return; // a newer edit replaced this one
  page.drawnTemplate = template;
  const answered = performance.now();
  draw(text, outcome.files, outcome.result);
  const drawn = performance.now();
  page.lastRepaint = {
    ms: drawn - outcome.started,
    drawMs: drawn - answered,
    width: page.picture?.width ?? 0,
    height: page.picture?.height ?? 0,
  };
  page.repaints += 1;
  $('timing').textContent = `painted in ${page.lastRepaint.ms.toFixed(1)} ms`;
  refreshInspector();
  check(text, outcome.files, outcome.result);
}

function showRunError(error) {
  $('status').textContent = `not run (${error.name})`;
  $('status').dataset.status = 'error';
  $('stdout').textContent = error.message;
  $('stdout').dataset.empty = 'false';
  page.result = null;
  page.picture = null;
  for (const c of [$('picture'), $('picture-1to1')]) c.width = c.height = 0;
  $('viewer-warnings').replaceChildren();
  $('no-picture').hidden = false;
  $('size-caption').textContent = '1:1';
  $('timing').textContent = '';
}

// ---- the picture -----------------------------------------------------------

const MAX_CANVAS_SIDE = 16384;

function draw(text, files, result) {
  page.drawnText = text;
  page.result = result;
  page.files = files;
  $('status').textContent = `exit status ${result.status}`;
  $('status').dataset.status = String(result.status);
  $('stdout').textContent = result.stdout === '' ? '' : result.stdout;
  $('stdout').dataset.empty = String(result.stdout === '');

  const outputName = folderName(nameLines(text).output);
  const file = outputName !== null ? result.files[outputName] : undefined;
  const warnings = [];
  const canvas = $('picture');
  const actual = $('picture-1to1');
  $('fault-mark').hidden = true;
  page.picture = null;
  if (file === undefined || file.length < HEADER_BYTES) {
    if (outputName === null) warnings.push('Line 2 names no file inside the folder, so there is no picture to show.');
    else if (file === undefined) warnings.push(`The run left no ${outputName}.`);
    else warnings.push(`${outputName} holds ${file.length} bytes: no header, no picture.`);
    for (const c of [canvas, actual]) {
      c.width = 0;
      c.height = 0;
    }
    $('size-caption').textContent = '1:1';
    $('no-picture').hidden = false;
  } else {
    $('no-picture').hidden = true;
    const { width, height } = paintedSize(file);
    const written = Math.min(Math.floor((file.length - HEADER_BYTES) / 3), width * height);
    page.picture = { width, height, file, written, name: outputName };
    warnings.push(...viewerWarnings(file));
    if (width > MAX_CANVAS_SIDE || height > MAX_CANVAS_SIDE) {
      warnings.push(`At ${width} x ${height} the picture is too large to show here; download the BMP.`);
      canvas.width = canvas.height = actual.width = actual.height = 0;
    } else if (width > 0 && height > 0) {
      canvas.width = width;
      canvas.height = height;
      canvas.getContext('2d').putImageData(new ImageData(pixelsToRGBA(file, width, height), width, height), 0, 0);
      actual.width = width;
      actual.height = height;
      actual.getContext('2d').drawImage(canvas, 0, 0);
    }
    $('size-caption').textContent = `1:1, ${width} x ${height}`;
    if (written < width * height && result.status !== 0) {
      const x = written % width;
      const y = Math.floor(written / width);
      page.picture.fault = { x, y, index: written };
      warnings.unshift(
        `The run stopped at pixel x = ${x}, y = ${y} (pixel ${written} in file order): every pixel before it is written, none from it on.`,
      );
    }
    layoutPicture();
  }
  const list = $('viewer-warnings');
  list.replaceChildren(...warnings.map((w) => Object.assign(document.createElement('li'), { textContent: w })));
}

function zoomFactor() {
  const chosen = $('zoom').value;
  if (!page.picture || page.picture.width === 0) return 1;
  if (chosen !== 'fit') return Number(chosen);
  const box = $('stage').getBoundingClientRect();
  const fit = Math.min((box.width - 2) / page.picture.width, (Math.max(box.height, 240) - 2) / page.picture.height);
  return fit >= 1 ? Math.floor(fit) : fit;
}

function layoutPicture() {
  const canvas = $('picture');
  if (!page.picture) return;
  const zoom = zoomFactor();
  canvas.style.width = `${page.picture.width * zoom}px`;
  canvas.style.height = `${page.picture.height * zoom}px`;
  placeMark($('fault-mark'), page.picture.fault, zoom);
  placeMark($('cursor-mark'), page.cursor, zoom);
}

// Puts a mark over pixel {x, y} (y = 0 at the bottom) of the zoomed view.
function placeMark(mark, pixel, zoom) {
  if (!pixel || !page.picture || pixel.x >= page.picture.width || pixel.y >= page.picture.height) {
    mark.hidden = true;
    return;
  }
  const size = Math.max(zoom, 6);
  const centre = (v) => (v + 0.5) * zoom - size / 2;
  mark.style.left = `${centre(pixel.x)}px`;
  mark.style.top = `${centre(page.picture.height - 1 - pixel.y)}px`;
  mark.style.width = mark.style.height = `${size}px`;
  mark.hidden = false;
}

new ResizeObserver(() => layoutPicture()).observe($('stage'));
$('zoom').addEventListener('change', layoutPicture);

// ---- diagnostics -------------------------------------------------------------

// What the run's own message says about a line, for when the checker has not
// spoken: the line of an error, a name line that failed, the tenth rule.
function runDiagnostics(text, result) {
  const out = [];
  const message = result.stdout.split('\n')[0];
  const error = /^error found in line (\d+)$/.exec(message);
  const lineOf = (n) => editorLineOfPiece(text, n) ?? view.state.doc.lines;
  if (error) {
    const line = lineOf(Number(error[1]));
    const counted = Number(error[1]) === line ? '' : ` (rulepaint counts it as line ${error[1]}: each 49 characters of a longer line above count as a line)`;
    out.push({ line, severity: 'error', message: `rulepaint stops at this line: ${message}${counted}` });
  }
  else if (/^file .* open failed$/.test(message)) {
    const names = nameLines(text);
    const line = message === `file ${names.template} open failed` ? 1 : 2;
    out.push({ line, severity: 'error', message });
  } else if (message === 'no expression processed') out.push({ line: 1, severity: 'error', message });
  else if (/too short for a bitmap header$/.test(message)) out.push({ line: 1, severity: 'error', message });
  if (result.stdout.startsWith('too many lines')) {
    const pieces = readPieces(text);
    let ifs = 0;
    const tenth = pieces.findIndex((p, k) => k >= 2 && /^:*if:/.test(p.text) && ++ifs === 10);
    out.push({ line: tenth >= 0 ? pieces[tenth].line : 1, severity: 'warning', message: 'too many lines: nothing after the tenth if line is read' });
  }
  return out;
}

// The checker's report as diagnostics on editor lines (its lines are the
// file's lines, its columns bytes from 1, the end column included).
function reportDiagnostics(report) {
  return (report?.diagnostics ?? []).map((d) => ({
    line: d.line,
    column: d.column,
    endLine: d.end_line,
    endColumn: d.end_column,
    severity: d.severity,
    code: d.code,
    message: d.code ? `${d.message} [${d.code}]` : d.message,
  }));
}

async function check(text, files, result) {
  let diagnostics = runDiagnostics(text, result);
  try {
    const report = await liveCheck.request(files);
    if (report === null) return; // a newer edit replaced this one
    diagnostics = reportDiagnostics(report);
    page.checkReport = report;
  } catch {
    // An engine built without the checker: the run's own message is all there is.
    page.checkReport = null;
  }
  if (view.state.doc.toString() !== text) return; // the text moved on
  page.diagnostics = diagnostics;
  page.checkedText = text;
  showDiagnostics(view, diagnostics);
  const list = $('diagnostics');
  list.replaceChildren(
    ...diagnostics.map((d) => {
      const item = document.createElement('li');
      const button = document.createElement('button');
      button.type = 'button';
      button.className = `diagnostic ${d.severity}`;
      button.dataset.line = String(d.line);
      button.textContent = `line ${d.line}${d.column ? `:${d.column}` : ''}: ${d.severity}: ${d.message}`;
      button.addEventListener('click', () => goToLine(d.line));
      item.append(button);
      return item;
    }),
  );
  if (diagnostics.length === 0) list.append(Object.assign(document.createElement('li'), { className: 'none', textContent: 'No problems found.' }));
}

// ---- the inspector -----------------------------------------------------------

const inspectCall = new LatestOnly((files, x, y) => checker.call('inspect', files, { x, y }));

function pixelAt(event) {
  const canvas = event.currentTarget;
  const box = canvas.getBoundingClientRect();
  if (!page.picture || box.width === 0) return null;
  const x = Math.floor(((event.clientX - box.left) / box.width) * page.picture.width);
  const row = Math.floor(((event.clientY - box.top) / box.height) * page.picture.height);
  if (x < 0 || row < 0 || x >= page.picture.width || row >= page.picture.height) return null;
  return { x, y: page.picture.height - 1 - row };
}

function inspect(pixel) {
  page.cursor = pixel;
  layoutPicture();
  refreshInspector();
}

async function refreshInspector() {
  const out = $('inspector');
  const pixel = page.cursor;
  if (!pixel || !page.picture || pixel.x >= page.picture.width || pixel.y >= page.picture.height) return;
  const { width, file, written } = page.picture;
  const q = pixel.y * width + pixel.x;
  let bytes = 'not written: the run stopped before this pixel';
  if (q < written) {
    const at = HEADER_BYTES + 3 * q;
    bytes = `bytes ${file[at]}, ${file[at + 1]}, ${file[at + 2]} (blue, green, red)`;
  }
  const where = `x = ${pixel.x}, y = ${pixel.y}`;
  out.textContent = `${where}: ${bytes}`;
  let serving;
  try {
    serving = await inspectCall.request(page.files, pixel.x, pixel.y);
  } catch {
    return; // an engine without the inspector: the bytes are all there is
  }
  if (serving === null || page.cursor !== pixel) return;
  out.textContent = `${where}: ${bytes}; ${describeServing(serving)}`;
  out.dataset.rule = serving.rule === undefined || serving.rule === null ? '' : String(serving.rule);
  out.dataset.branch = serving.branch ?? '';
}

// The lines rule k came from, as the checker's report gives them.
function ruleLines(k) {
  const origin = page.checkReport?.rules?.[k];
  if (!origin) return {};
  return { if: origin.if_line ?? origin.if, then: origin.then_line ?? origin.then, else: origin.else_line ?? origin.else };
}

function describeServing(s) {
  if (s.stops) return 'the run stops before it paints';
  if (s.fault) return `the run faults here: ${s.fault.trim()}`;
  if (s.rule === null || s.rule < 0 || !s.branch) return 'no rule paints it: black';
  const lines = ruleLines(s.rule);
  const ifLine = lines.if ? ` (if on line ${lines.if})` : '';
  const line = lines[s.branch];
  const what = line ? `its ${s.branch} line, line ${line}` : s.branch === 'then' ? 'its then part, which has no line: black' : `its ${s.branch} line`;
  return `rule ${s.rule + 1}${ifLine}, ${what}`;
}

for (const id of ['picture', 'picture-1to1']) {
  $(id).addEventListener('mousemove', (event) => {
    const pixel = pixelAt(event);
    if (pixel) inspect(pixel);
  });
}
$('picture').addEventListener('keydown', (event) => {
  if (!page.picture) return;
  const step = event.shiftKey ? 10 : 1;
  const moves = { ArrowLeft: [-step, 0], ArrowRight: [step, 0], ArrowUp: [0, step], ArrowDown: [0, -step] };
  const move = moves[event.key];
  if (!move) return;
  event.preventDefault();
  const from = page.cursor ?? { x: 0, y: 0 };
  const clamp = (v, n) => Math.min(Math.max(v, 0), n - 1);
  inspect({ x: clamp(from.x + move[0], page.picture.width), y: clamp(from.y + move[1], page.picture.height) });
});

// ---- the template ------------------------------------------------------------

function templateNote() {
  const notes = [];
  const text = view.state.doc.toString();
  const typed = nameLines(text).template;
  const name = folderName(typed);
  if (page.template.kind === 'size') {
    notes.push(...templateHeader(page.template.width, page.template.height).warnings.map((w) => `warning: ${w}`));
  } else {
    notes.push(`Using ${page.template.label} (${page.template.bytes.length} bytes).`);
  }
  if (name === null) notes.push(`Line 1 (${JSON.stringify(typed)}) names no file inside the folder: the template is not stored.`);
  else if (name === 'config.txt') notes.push('Line 1 names config.txt itself: the template is not stored.');
  $('template-note').textContent = notes.join('\n');
}

function sizeFieldsChanged() {
  const width = Number($('template-width').value);
  const height = Number($('template-height').value);
  const valid = (v) => Number.isInteger(v) && v >= 1 && v <= MAX_DIMENSION;
  for (const [id, v] of [['template-width', width], ['template-height', height]]) {
    $(id).setAttribute('aria-invalid', String(!valid(v)));
  }
  if (!valid(width) || !valid(height)) {
    $('template-note').textContent = 'Width and height are whole numbers from 1 to 65535.';
    return;
  }
  setTemplate({ kind: 'size', width, height });
}

function setTemplate(template) {
  page.template = template;
  if (template.kind === 'size') {
    $('template-width').value = String(template.width);
    $('template-height').value = String(template.height);
  } else if (template.bytes.length >= HEADER_BYTES) {
    const { width, height } = paintedSize(template.bytes);
    $('template-width').value = String(width);
    $('template-height').value = String(height);
  }
  templateNote();
  save();
  repaint();
}

$('template-width').addEventListener('input', sizeFieldsChanged);
$('template-height').addEventListener('input', sizeFieldsChanged);

async function useDroppedFile(file) {
  const bytes = new Uint8Array(await file.arrayBuffer());
  setTemplate({ kind: 'file', bytes, label: file.name });
}
$('template-file').addEventListener('change', (event) => {
  const [file] = event.target.files;
  if (file) useDroppedFile(file);
  event.target.value = '';
});
document.addEventListener('dragover', (event) => {
  if (event.dataTransfer?.types.includes('Files')) {
    event.preventDefault();
    document.body.classList.add('dropping');
  }
});
document.addEventListener('dragleave', () => document.body.classList.remove('dropping'));
document.addEventListener('drop', (event) => {
  const [file] = event.dataTransfer?.files ?? [];
  document.body.classList.remove('dropping');
  if (!file) return;
  event.preventDefault();
  useDroppedFile(file);
});

// ---- keep and share ------------------------------------------------------------

function download(name, bytes, type) {
  const url = URL.createObjectURL(new Blob([bytes], { type }));
  const link = Object.assign(document.createElement('a'), { href: url, download: name });
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10000);
}
const baseName = (name) => name.split('/').pop();

$('download-config').addEventListener('click', () => download('config.txt', encoder.encode(view.state.doc.toString()), 'text/plain'));
$('download-bmp').addEventListener('click', () => {
  if (page.picture) download(baseName(page.picture.name), page.picture.file, 'image/bmp');
});
$('download-png').addEventListener('click', () => {
  if (!page.picture) return;
  $('picture').toBlob((blob) => {
    if (blob) download(baseName(page.picture.name).replace(/\.bmp$/i, '') + '.png', blob, 'image/png');
  }, 'image/png');
});

function templateSize() {
  if (page.template.kind === 'size') return page.template;
  return page.template.bytes.length >= HEADER_BYTES ? paintedSize(page.template.bytes) : { width: 256, height: 256 };
}

$('share').addEventListener('click', async () => {
  const { width, height } = templateSize();
  const fragment = encodeShare({ text: view.state.doc.toString(), width, height });
  window.history.replaceState(null, '', `#${fragment}`);
  const field = $('share-link');
  field.value = location.href;
  field.hidden = false;
  field.select();
  try {
    await navigator.clipboard.writeText(location.href);
    $('share').textContent = 'Link copied';
  } catch {
    $('share').textContent = 'Link below';
  }
  setTimeout(() => ($('share').textContent = 'Share link'), 2000);
});

function save() {
  try {
    const { width, height } = templateSize();
    localStorage.setItem(STORAGE_KEY, JSON.stringify({ text: view.state.doc.toString(), width, height }));
  } catch {
    // storage may be full or switched off; the page works without it
  }
}

function restore() {
  const shared = location.hash.length > 1 ? decodeShare(location.hash.slice(1)) : null;
  if (shared) return shared;
  try {
    const kept = JSON.parse(localStorage.getItem(STORAGE_KEY) ?? 'null');
    if (kept && typeof kept.text === 'string') return kept;
  } catch {
    // unreadable storage: start from an example
  }
  return null;
}

// ---- the gallery -------------------------------------------------------------

async function loadExample(name) {
  const [config, template] = await Promise.all(
    ['config.txt', 'template.bmp'].map(async (file) => {
      const response = await fetch(`examples/${name}/${file}`);
      if (!response.ok) throw new Error(`examples/${name}/${file}: ${response.status}`);
      return new Uint8Array(await response.arrayBuffer());
    }),
  );
  const text = new TextDecoder().decode(config);
  const { width, height } = paintedSize(template);
  const made = templateHeader(width, height).header;
  const same = template.length === made.length && template.every((b, i) => b === made[i]);
  page.template = same ? { kind: 'size', width, height } : { kind: 'file', bytes: template, label: `examples/${name}/template.bmp` };
  setText(text);
  setTemplate(page.template);
  for (const button of document.querySelectorAll('#gallery button')) {
    button.setAttribute('aria-pressed', String(button.dataset.example === name));
  }
}

async function buildGallery() {
  const response = await fetch('examples/index.json');
  const names = await response.json();
  const nav = $('gallery');
  for (const name of names) {
    const button = Object.assign(document.createElement('button'), { type: 'button', textContent: name });
    button.dataset.example = name;
    button.addEventListener('click', () => loadExample(name));
    nav.append(button);
  }
  return names;
}

// ---- start -------------------------------------------------------------------

async function start() {
  const names = await buildGallery();
  const kept = restore();
  if (kept) {
    page.template = { kind: 'size', width: kept.width ?? 256, height: kept.height ?? 256 };
    setText(kept.text);
    setTemplate(page.template);
  } else {
    await loadExample(names.includes('basic') ? 'basic' : names[0]);
  }
  document.body.dataset.ready = 'true';
}

start();
