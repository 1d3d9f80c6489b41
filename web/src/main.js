// The playground page: wires the editor, the band painter, the picture, the
// checker's diagnostics, the inspector, the template, the gallery, what is
// kept, and window.rulepaint together. Each of those is a module of its own.
import { createEditor, DEFAULT_TEMPLATE } from './editor.js';
import { BandPainter, REFUSED, pictureFile, pixelBytes } from './bands.js';
import { EngineWorker, WorkerPool } from './workers.js';
import { createPicture, MAX_PNG_SIDE } from './picture.js';
import { createDiagnostics, reportDiagnostics } from './diagnostics.js';
import { createInspector } from './inspector.js';
import { createTemplateControls, folderFiles, withHeader } from './template.js';
import { createGallery } from './gallery.js';
import { restore, save } from './persistence.js';
import { encodeShare } from './share.js';
import { ruleMapPalette } from './rule_map.js';

const $ = (id) => document.getElementById(id);
// Writes to the page only what changed: every write costs a layout.
function show(id, text) {
  const element = $(id);
  if (element.textContent !== text) element.textContent = text;
}
function mark(id, key, value) {
  const element = $(id);
  if (element.dataset[key] !== value) element.dataset[key] = value;
}
const WORKERS = Math.max(1, Math.min(16, navigator.hardwareConcurrency || 4));
// A paint that has run this long when a newer edit comes is given up for it.
const PATIENCE_MS = 500;
// A paint slower than this shows its bands as they come, and a Stop button.
const SLOW_MS = 200;

const painter = new BandPainter('worker.js', WORKERS);
const checker = new EngineWorker('worker.js');
const api = new WorkerPool('worker.js', { max: 4 });
let apiPainter = null;

// ---- what the page shows ----------------------------------------------------

const shown = {
  text: null, // the text and template of the picture on show
  template: null,
  files: null,
  picture: null, // the stitched picture
  drawnAt: 0,
  checkedText: null,
  diagnostics: [],
  report: null,
};

function notice(message, severity = 'warning', { undo = false } = {}) {
  const box = $('notice');
  if (!message) {
    box.hidden = true;
    box.replaceChildren();
    return;
  }
  const text = document.createElement('span');
  text.textContent = message;
  const parts = [text];
  if (undo) {
    const button = Object.assign(document.createElement('button'), { type: 'button', textContent: 'Undo' });
    button.addEventListener('click', () => {
      editor.undo();
      notice(null);
    });
    parts.push(' ', button);
  }
  const close = Object.assign(document.createElement('button'), { type: 'button', textContent: '×', className: 'close' });
  close.setAttribute('aria-label', 'Dismiss');
  close.addEventListener('click', () => notice(null));
  parts.push(close);
  box.replaceChildren(...parts);
  box.dataset.severity = severity;
  box.hidden = false;
}

const editor = createEditor($('editor'), { onChange: changed });
const picture = createPicture({ onGoToLine: (line) => editor.goToLine(line) });
const diagnostics = createDiagnostics({ list: $('diagnostics'), editor });
const makeHeader = async (width, height) => (await api.call('header', { width, height })).header;
const templates = createTemplateControls({ editor, onNotice: notice, makeHeader });
const inspector = createInspector({
  out: $('inspector'),
  picture,
  ask: (files, x, y) => checker.call('inspect', { files, x, y }),
});
const gallery = createGallery({ nav: $('gallery'), editor, onNotice: notice });

// ---- the live loop: every edit painted in bands, the newest first ------------

let waiting = null; // the newest edit not yet painted
let running = null; // the edit being painted

let lastTemplate = null;
function changed(edit) {
  waiting = edit;
  if (!running) paintNext();
  else if (performance.now() - running.started > PATIENCE_MS) painter.stop();
  // Kept right after the paint has started, not before it.
  setTimeout(() => save(edit), 0);
  if (edit.template !== lastTemplate) templates.sync(edit.template);
  lastTemplate = edit.template;
}

async function paintNext() {
  const edit = waiting;
  waiting = null;
  if (!edit) return;
  running = edit;
  edit.started = performance.now();
  const files = folderFiles(edit.text, edit.template);
  edit.files = files;
  let slow = false;
  const timer = setTimeout(() => {
    slow = true;
    showProgress(0);
  }, SLOW_MS);
  let arrived = 0;
  let result = null;
  let stopped = null;
  try {
    result = await painter.paint(files, {
      bands: bandsFor(shown.picture),
      onBand: (band) => {
        arrived += 1;
        if (slow) showProgress(arrived, band);
      },
    });
  } catch (error) {
    stopped = error;
  }
  clearTimeout(timer);
  if (!$('progress').hidden) $('progress').hidden = true;
  running = null;
  if (result) draw(edit, files, result);
  else if (!waiting) showStopped(stopped);
  // The checker waits for the picture, so that they do not share the cores.
  checkLatest(edit);
  paintNext();
}

// Bands for the next picture, from the size of the last: a band of a small
// picture costs more in messages than it saves.
function bandsFor(last) {
  if (!last?.header) return painter.size;
  return Math.max(1, Math.min(painter.size, Math.ceil((last.width * last.height) / 8192)));
}

let progressBands = [];
function showProgress(arrived, band) {
  $('progress').hidden = false;
  $('progress-text').textContent = `painting: ${arrived} of ${painter.size} bands`;
  if (band && band.header && band.status !== REFUSED && band.fault === '') progressBands.push(band);
  // Bands are drawn early only in file order up to the first that is missing,
  // so that nothing past a fault is ever shown.
  progressBands.sort((a, b) => a.band - b.band);
  let k = 0;
  while (k < progressBands.length && progressBands[k].band === k) {
    const b = progressBands[k];
    const first = Math.floor((b.band * b.height) / b.bands);
    const end = Math.floor(((b.band + 1) * b.height) / b.bands);
    if (!b.drawn) picture.band(b, { first, end, rgba: b.rgba });
    b.drawn = true;
    k += 1;
  }
}

function showStopped(error) {
  progressBands = [];
  const message = error?.name === 'AbortError' ? 'Stopped: the picture was not finished. Edit the text or the template to paint again.' : `Not painted: ${error?.message ?? error}`;
  picture.draw(null, { error: { message } });
  inspector.follow(null);
  updateDownloads();
}

$('stop').addEventListener('click', () => painter.stop());

function describeRun(result) {
  if (result.refused) {
    const bytes = 54 + 3 * result.width * result.height;
    return `At ${result.width} × ${result.height} the picture would take ${bytes.toLocaleString('en')} bytes, more than the 512 MiB the page paints (rulepaint itself would write it).`;
  }
  return null;
}

function firstError(report) {
  return reportDiagnostics(report).find((d) => d.severity === 'error') ?? null;
}

// The message over the picture: what stopped the run, at its line when the
// checker has placed it for this text.
function overlayError(edit, result) {
  if (!result) return null;
  const refused = describeRun(result);
  if (refused) return { message: refused };
  const complete = result.painted && result.fault === null;
  if (complete) return null;
  const placed = shown.checkedText === edit.text ? firstError(shown.report) : null;
  if (result.fault) {
    const f = result.fault;
    return { message: `The run stopped at pixel x = ${f.x}, y = ${f.y} (pixel ${f.index} in file order): ${f.message.trim()}`, line: placed?.line };
  }
  if (placed) return { message: placed.message, line: placed.line };
  return { message: result.printed.trim() || 'The run paints no picture.' };
}

function draw(edit, files, result) {
  progressBands = [];
  Object.assign(shown, { text: edit.text, template: edit.template, files, picture: result });
  picture.draw(result, { error: overlayError(edit, result) });
  const drawn = performance.now();
  shown.drawnAt = drawn;
  const ms = drawn - edit.at;
  show('status', `exit status ${result.refused ? '(not run)' : result.status}`);
  mark('status', 'status', String(result.status));
  show('stdout', result.printed);
  mark('stdout', 'empty', String(result.printed === ''));
  show('size-caption', result.header ? `${result.width} × ${result.height}` : '');
  // The time is shown a moment later, so that writing it is no part of it.
  setTimeout(() => show('timing', `drawn ${ms.toFixed(1)} ms after the edit, in ${result.bands.length || 1} bands`), 0);
  templates.showRunSize?.(result);
  inspector.follow(result.painted ? { picture: result, files, report: shown.checkedText === edit.text ? shown.report : null, bytesAt: (x, y) => pixelBytes(result, x, y) } : null);
  updateDownloads();
  if ($('rule-map').checked) paintMap();
  if (result.painted || result.refused) window.dispatchEvent(new CustomEvent('rulepaint-painted', { detail: { width: result.width, height: result.height, ms } }));
  window.dispatchEvent(new CustomEvent('rulepaint-shown', { detail: { painted: result.painted } }));
}

// ---- the checker: diagnostics, rule lines and the error's place --------------

let checkWaiting = null;
let checkRunning = null;
function checkLatest(edit) {
  checkWaiting = edit;
  if (!checkRunning) checkNext();
  else if (performance.now() - checkRunning.started > 1000) checker.stop(new DOMException('replaced by a newer edit', 'AbortError'));
}

async function checkNext() {
  const edit = checkWaiting;
  checkWaiting = null;
  if (!edit) return;
  checkRunning = edit;
  edit.checkStarted = performance.now();
  checkRunning.started = edit.checkStarted;
  let report = null;
  try {
    report = await checker.call('check', { files: edit.files ?? folderFiles(edit.text, edit.template) });
  } catch {
    report = null;
  }
  checkRunning = null;
  if (report && !checkWaiting && editor.text === edit.text) {
    shown.checkedText = edit.text;
    shown.report = report;
    shown.diagnostics = reportDiagnostics(report);
    diagnostics.show(shown.diagnostics);
    if (shown.text === edit.text) {
      picture.setError(overlayError(edit, shown.picture));
      inspector.report(report);
      updateLegend();
    }
    window.dispatchEvent(new CustomEvent('rulepaint-checked', { detail: { diagnostics: shown.diagnostics.length } }));
  }
  checkNext();
}

// ---- the inspector -----------------------------------------------------------

picture.canvas.addEventListener('mousemove', (event) => {
  const pixel = picture.pixelAt(event);
  if (pixel) inspector.point(pixel);
});
picture.canvas.addEventListener('keydown', (event) => {
  const step = event.shiftKey ? 10 : 1;
  const moves = { ArrowLeft: [-step, 0], ArrowRight: [step, 0], ArrowUp: [0, step], ArrowDown: [0, -step] };
  const move = moves[event.key];
  if (!move) return;
  event.preventDefault();
  inspector.move(...move);
});
$('zoom').addEventListener('change', () => picture.layout());
$('fullscreen').addEventListener('click', () => picture.fullscreen());

// ---- the rule map --------------------------------------------------------------

let mapTicket = 0;
async function paintMap() {
  const ticket = ++mapTicket;
  const result = shown.picture;
  if (!result?.painted || result.fault) {
    picture.hideMap();
    $('legend').hidden = true;
    return;
  }
  try {
    const n = painter.size;
    const bands = await Promise.all(painter.workers.map((w, k) => w.call('map', { files: shown.files, band: k, bands: n })));
    if (ticket !== mapTicket || shown.picture !== result) return;
    const codes = new Uint8Array(result.width * result.height);
    // Bands come top row first within themselves; the last band is the top of the picture.
    let at = 0;
    for (let k = n - 1; k >= 0; --k) {
      codes.set(bands[k].codes, at);
      at += bands[k].codes.length;
    }
    picture.showMap(codes, result.width, result.height, ruleMapPalette);
    shown.mapCodes = new Set(codes);
    updateLegend();
  } catch {
    // a newer edit stopped the workers: its own map follows
  }
}

function updateLegend() {
  const legend = $('legend');
  if (!$('rule-map').checked || !shown.mapCodes) {
    legend.hidden = true;
    return;
  }
  const rules = shown.report?.rules ?? [];
  const items = [...shown.mapCodes].sort((a, b) => a - b).map((code) => {
    const item = document.createElement('li');
    const swatch = document.createElement('span');
    swatch.className = 'swatch';
    const c = ruleMapPalette[code] ?? 0;
    swatch.style.background = `rgb(${c & 255}, ${(c >> 8) & 255}, ${(c >> 16) & 255})`;
    const button = document.createElement('button');
    button.type = 'button';
    button.className = 'link';
    if (code === 254) button.textContent = 'no rule: black';
    else if (code === 255) button.textContent = 'a fault';
    else {
      const rule = code >> 1;
      const branch = code & 1 ? 'else' : 'then';
      const line = rules[rule]?.[branch] ?? rules[rule]?.if;
      button.textContent = `rule ${rule + 1}, ${branch}${line ? ` (line ${line})` : ''}`;
      if (line) button.addEventListener('click', () => editor.goToLine(line));
    }
    item.append(swatch, button);
    return item;
  });
  legend.replaceChildren(...items);
  legend.hidden = false;
}

$('rule-map').addEventListener('change', () => {
  if ($('rule-map').checked) paintMap();
  else {
    picture.hideMap();
    $('legend').hidden = true;
  }
});

// ---- downloads and sharing -------------------------------------------------------

function download(name, bytes, type) {
  const url = URL.createObjectURL(new Blob([bytes], { type }));
  const link = Object.assign(document.createElement('a'), { href: url, download: name });
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10000);
}
const baseName = (name) => name.split('/').pop() || 'out.bmp';

function updateDownloads() {
  const result = shown.picture;
  let reason = null;
  if (!result || !result.painted) reason = result?.refused ? 'Nothing to download: the picture is too large to paint here.' : 'Nothing to download: the run wrote no picture.';
  const set = (element, key, value) => {
    if (element[key] !== value) element[key] = value;
  };
  set($('download-bmp'), 'disabled', reason !== null);
  const pngReason = reason ?? (picture.shown?.tooLarge ? 'No PNG: the picture is too large to show here; the BMP is there.' : null);
  set($('download-png'), 'disabled', pngReason !== null);
  show('download-reason', pngReason ?? '');
  set($('download-reason'), 'hidden', pngReason === null);
  for (const option of $('png-scale').options) {
    set(option, 'disabled', result?.painted === true && Math.max(result.width, result.height) * Number(option.value) > MAX_PNG_SIDE);
  }
}

$('download-config').addEventListener('click', () => download('config.txt', new TextEncoder().encode(editor.text), 'text/plain'));
$('download-bmp').addEventListener('click', () => {
  if (shown.picture?.painted) download(baseName(shown.picture.output), pictureFile(shown.picture), 'image/bmp');
});
$('download-png').addEventListener('click', async () => {
  if (!shown.picture?.painted) return;
  const scale = Number($('png-scale').value);
  const blob = await picture.png(scale);
  const name = baseName(shown.picture.output).replace(/\.bmp$/i, '');
  if (blob) download(`${name}${scale > 1 ? `@${scale}x` : ''}.png`, blob, 'image/png');
});

$('share').addEventListener('click', async () => {
  const fragment = encodeShare({ text: editor.text, template: editor.template });
  const link = `${location.origin}${location.pathname}${location.search}#${fragment}`;
  const field = $('share-link');
  field.value = link;
  field.hidden = false;
  field.select();
  try {
    await navigator.clipboard.writeText(link);
    $('share').textContent = 'Link copied';
  } catch {
    $('share').textContent = 'Link below';
  }
  setTimeout(() => ($('share').textContent = 'Share link'), 2000);
});

$('vim').addEventListener('change', () => {
  editor.setVim($('vim').checked);
  try {
    localStorage.setItem('rulepaint.vim', $('vim').checked ? '1' : '0');
  } catch {
    // not kept
  }
});

// ---- window.rulepaint: for scripts and the tests ----------------------------------

async function paintFiles(files, { signal, bands } = {}) {
  apiPainter ??= new BandPainter('worker.js', WORKERS);
  const result = await apiPainter.paint(files, { signal, bands });
  return {
    status: result.status,
    refused: result.refused,
    stdout: result.printed,
    width: result.width,
    height: result.height,
    written: result.written,
    fault: result.fault,
    output: result.output,
    file: pictureFile(result),
  };
}

window.rulepaint = Object.freeze({
  run: (files, { signal } = {}) => api.call('run', { files }, { signal }),
  check: (files, { signal } = {}) => api.call('check', { files }, { signal }),
  paint: paintFiles,
  workers: WORKERS,
  get text() {
    return editor.text;
  },
  setText: (text) => editor.replace({ text }),
  get template() {
    return editor.template;
  },
  setTemplate: async (template) => editor.replace({ template: await withHeader({ ...editor.template, ...template }, makeHeader) }),
  // What is on show: the picture's text, size, pixels and file, the checked text.
  state: () => ({
    text: shown.text,
    template: shown.template,
    checkedText: shown.checkedText,
    diagnostics: shown.diagnostics,
    picture: shown.picture && {
      painted: shown.picture.painted,
      refused: shown.picture.refused,
      status: shown.picture.status,
      width: shown.picture.width,
      height: shown.picture.height,
      written: shown.picture.written,
      fault: shown.picture.fault,
      files: Object.keys(shown.files),
    },
  }),
  files: () => shown.files,
  pictureFile: () => (shown.picture?.painted ? pictureFile(shown.picture) : null),
});

// ---- start -------------------------------------------------------------------------

async function start() {
  await gallery.build();
  const { start: kept, problems, embed } = restore(DEFAULT_TEMPLATE);
  if (embed) document.body.classList.add('embed');
  if (problems.length) notice(problems.join(' '), 'error');
  if (kept) editor.replace({ text: kept.text, template: await withHeader(kept.template, makeHeader), undoable: false });
  else await gallery.load('basic', { undoable: false });
  try {
    if (localStorage.getItem('rulepaint.vim') === '1') {
      $('vim').checked = true;
      editor.setVim(true);
    }
  } catch {
    // no storage
  }
  editor.setWrapping(!window.matchMedia('(max-width: 860px)').matches);
  document.body.dataset.ready = 'true';
}

start();
