// The playground page: wires the editor, the band painter, the picture, the
// checker's diagnostics, the inspector, the template, the gallery, what is
// kept, and window.rulepaint together. Each of those is a module of its own.
import { createEditor, DEFAULT_TEMPLATE } from './editor.js';
import { BandPainter, pixelBytes } from './bands.js';
import { createApi } from './api.js';
import { EngineWorker, WorkerPool } from './workers.js';
import { createPicture } from './picture.js';
import { createDownloads } from './downloads.js';
import { createLiveLoop } from './live.js';
import { createDiagnostics, reportDiagnostics, stopMessage, stopPlace } from './diagnostics.js';
import { fixChanges } from './editor_parts.js';
import { createInspector } from './pixel_info.js';
import { createTemplateControls, withHeader } from './template.js';
import { createGallery } from './gallery.js';
import { createSketches } from './persistence.js';
import { createSketchControls } from './sketches.js';
import { createRuleMap } from './rule_map.js';
import { createNotice } from './notice.js';
import { createCard } from './card.js';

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

const checker = new EngineWorker('worker.js');
const api = new WorkerPool('worker.js', { max: 4 });

// ---- what the page shows ----------------------------------------------------

const shown = {
  text: null, // the text and template of the picture on show
  template: null,
  files: null,
  picture: null, // the stitched picture
  checkedText: null,
  diagnostics: [],
  report: null, // the checker's, and the record of the look it read
  trace: null,
};

const editor = createEditor($('editor'), { onChange: changed, onFixKey: fixAtCursor });
const notice = createNotice();
const sketches = createSketches(DEFAULT_TEMPLATE);
const picture = createPicture({ onGoToLine: (line) => editor.goToLine(line), onDrawn: displayDrew, onPixels: pixelsCame });
const painter = new BandPainter('worker.js', WORKERS, { display: picture.display });
const diagnostics = createDiagnostics({ list: $('diagnostics'), editor, applyFix });
const makeHeader = async (width, height) => (await api.call('header', { width, height })).header;
const templates = createTemplateControls({ editor, onNotice: notice, makeHeader });
const inspector = createInspector({
  out: $('inspector'),
  picture,
  ask: (files, x, y, header) => checker.call('inspect', { files, x, y, header }),
});
const gallery = createGallery({ nav: $('gallery'), editor, onNotice: notice });
const downloads = createDownloads({ editor, picture, current: () => shown.picture, files: () => shown.files });
createCard({ dialog: $('card'), open: $('card-open') });
const sketchControls = createSketchControls({
  sketches,
  editor,
  onNotice: notice,
  // A sketch opened from the list: its own text and history.
  open: async (sketch) => load(async () => editor.load({ text: sketch.text, template: await withHeader(sketch.template, makeHeader) })),
});
const ruleMap = createRuleMap({ painter, picture, editor, toggle: $('rule-map'), legend: $('legend') });

// ---- the live loop ------------------------------------------------------------

let lastTemplate = null;
let loading = false;
// Puts a text and template in the editor without keeping them as an edit.
async function load(run) {
  loading = true;
  try {
    await run();
  } finally {
    loading = false;
  }
}
function changed(edit) {
  live.edit(edit);
  // Kept right after the paint has started, not before it; a text the page
  // itself loaded is kept only once edited.
  if (!loading) setTimeout(() => sketchControls.saved(sketches.save(edit)), 0);
  if (edit.template !== lastTemplate) templates.sync(edit.template);
  lastTemplate = edit.template;
}

const live = createLiveLoop({
  painter,
  checker,
  patience: PATIENCE_MS,
  slowMs: SLOW_MS,
  onSlow: (arrived, total) => picture.progress(arrived, total),
  onStart: (edit) => painting.set(edit.paint, edit),
  onPainted: (edit, result) => draw(edit, result),
  onStopped: (edit, error) => {
    painting.delete(edit.paint);
    showStopped(edit, error);
  },
  onChecked: (edit, report) => checked(edit, report),
});
$('stop').addEventListener('click', () => live.stop());

// The run's end in words; its exit status beside them, for those who look for it.
function statusWords(result) {
  if (result.refused) return 'too large to paint here';
  return `${result.status === 0 ? 'rulepaint succeeds' : 'rulepaint fails'} (exit status ${result.status})`;
}

// What a screen reader hears of a change: its result once, when the picture
// and the check of one text and template are both in (never a pointer's move).
let announcedFor = null;
function announceOnce(words, about) {
  if (about === announcedFor) return;
  announcedFor = about;
  // The same words again are a new message: cleared first, so that they are read again.
  const region = $('announce');
  if (region.textContent === words) region.textContent = '';
  show('announce', words);
}
function announceResult() {
  const result = shown.picture;
  if (!result || shown.checkedText !== shown.text || shown.checkedTemplate !== shown.template) return;
  const errors = shown.diagnostics.filter((d) => d.severity === 'error').length;
  const warnings = shown.diagnostics.filter((d) => d.severity === 'warning').length;
  const picture = result.painted ? `${result.width} × ${result.height} picture${result.fault ? `, stopped at pixel ${result.fault.index}` : ''}` : 'no picture';
  const problems = errors + warnings === 0 ? 'no problems' : [errors && `${errors} error${errors > 1 ? 's' : ''}`, warnings && `${warnings} warning${warnings > 1 ? 's' : ''}`].filter(Boolean).join(', ');
  announceOnce(`${statusWords(result)}: ${picture}; ${problems}.`, result);
}

// A paint that was stopped (or failed in its worker) leaves no picture: what
// is on show is then that edit's text and template, unpainted.
function showStopped(edit, error) {
  const stoppedByUser = error?.name === 'AbortError';
  const message = stoppedByUser ? 'Stopped: the picture was not finished. Edit the text or the template to paint again.' : `Not painted: ${error?.message ?? error}`;
  Object.assign(shown, { text: edit.text, template: edit.template, files: edit.files, picture: null, stopped: { message } });
  picture.draw(null, { error: shown.stopped });
  show('status', stoppedByUser ? 'stopped: not painted' : 'not painted');
  announceOnce(stoppedByUser ? 'Stopped: not painted.' : 'Not painted.', shown.stopped);
  mark('status', 'status', 'stopped');
  show('stdout', '');
  mark('stdout', 'empty', 'true');
  show('size-caption', '');
  inspector.follow(null);
  ruleMap.follow({ picture: null, files: edit.files, trace: null });
  downloads.update();
}

// Where the run stopped, from the record of a look at this very text.
const stopped = (edit) => (shown.checkedText === edit.text ? stopPlace(shown.trace) : null);
const checkedFor = (edit) => (shown.checkedText === edit.text ? shown.trace : null);

function draw(edit, result) {
  const { files } = edit;
  keepPixels(edit, result);
  Object.assign(shown, { text: edit.text, template: edit.template, files, picture: result, stopped: null });
  picture.draw(result, { error: stopMessage(result, stopped(edit), shown.report) });
  edit.result = result;
  edit.shownAt = performance.now();
  announce(edit);
  show('status', statusWords(result));
  mark('status', 'status', String(result.status));
  show('stdout', result.printed);
  mark('stdout', 'empty', String(result.printed === ''));
  show('size-caption', result.header ? `${result.width} × ${result.height}` : '');
  templates.showRunSize?.(result);
  inspector.follow(result.painted ? { picture: result, files, trace: checkedFor(edit), bytesAt: async (x, y) => (await result.ready, pixelBytes(result, x, y)) } : null);
  downloads.update();
  ruleMap.follow({ picture: result, files, trace: checkedFor(edit) });
}

// Pixels the display has drawn come back to the page for the picture they
// belong to (some may come before the picture itself).
const pictures = new Map(); // paint id -> stitched picture, the latest few
const early = new Map(); // paint id -> [[band, rgba]] come before their picture
function pixelsCame({ id, band, rgba }) {
  const result = pictures.get(id);
  if (result) result.fill(band, rgba);
  else if (id >= (live.latest ?? 0)) (early.get(id) ?? early.set(id, []).get(id)).push([band, rgba]);
}
function keepPixels(edit, result) {
  pictures.set(edit.paint, result);
  for (const [band, rgba] of early.get(edit.paint) ?? []) result.fill(band, rgba);
  for (const id of [...pictures.keys()]) if (id < edit.paint - 2) pictures.delete(id);
  for (const id of [...early.keys()]) if (id <= edit.paint) early.delete(id);
}

// The display drew paint `id` (its bands) at `at`, in the time since the
// epoch; the page tells of a picture drawn once both it and the display are
// done with the edit.
const painting = new Map(); // paint id -> edit
function displayDrew({ id, at, frame }) {
  const edit = painting.get(id);
  if (!edit) return;
  edit.drawnAt = at - performance.timeOrigin;
  edit.frameAt = frame === null ? null : frame - performance.timeOrigin;
  announce(edit);
}
function announce(edit) {
  const result = edit.result;
  if (!result || edit.announced) return;
  // A picture the display does not draw (none, or too large to show) is told of once the page shows it.
  const displayed = result.painted && !picture.shown?.tooLarge;
  if (displayed && edit.drawnAt === undefined) return;
  edit.announced = true;
  painting.delete(edit.paint);
  const ms = (displayed ? edit.drawnAt : edit.shownAt) - edit.at;
  // The picture reaches the screen with the first frame after it is drawn
  // (the display's own, for a picture it drew): `frameMs` runs from the key
  // to that frame's start.
  if (result.painted || result.refused) {
    const tell = (frame) => {
      // Where the time went, from the key: the paint begun, the template read, the last band in.
      const phases = { started: edit.started - edit.at, header: edit.headerAt - edit.at, bands: edit.bandsAt - edit.at };
      window.dispatchEvent(new CustomEvent('rulepaint-painted', { detail: { width: result.width, height: result.height, ms, frameMs: frame - edit.at, phases } }));
    };
    if (displayed && edit.frameAt !== null) tell(edit.frameAt);
    else requestAnimationFrame(tell);
  }
  // The time is shown a moment later, so that writing it is no part of the next one.
  setTimeout(() => show('timing', `drawn ${ms.toFixed(1)} ms after the edit, in ${result.bandCount > 1 ? `${result.bandCount} bands` : 'one band'}`), 0);
}

// The checker's report and the run's record: diagnostics, rule lines and
// where the run stopped.
function checked(edit, { report, trace }) {
  if (editor.text !== edit.text) return;
  shown.checkedText = edit.text;
  shown.checkedTemplate = edit.template;
  shown.report = report;
  shown.trace = trace;
  shown.diagnostics = reportDiagnostics(report);
  diagnostics.show(shown.diagnostics);
  editor.showReport(report, edit.text);
  if (shown.text === edit.text && shown.template === edit.template) {
    picture.setError(shown.stopped ?? stopMessage(shown.picture, stopped(edit), report));
    inspector.trace(trace);
    ruleMap.trace(trace);
  }
  announceResult();
  window.dispatchEvent(new CustomEvent('rulepaint-checked', { detail: { diagnostics: shown.diagnostics.length } }));
}

// ---- the checker's fixes -------------------------------------------------------

// A fix's edits are places in the text that was checked: applied to that text only.
function applyFix(fix) {
  if (editor.text !== shown.checkedText) {
    notice('The text has changed since it was checked: the fix waits for the check of the new text.', 'info');
    return false;
  }
  editor.change(fixChanges(editor.view.state.doc, fix.edits), 'input.fix');
  return true;
}

// Ctrl+.: the first proven fix of a diagnostic on the cursor's line (a
// suggestion is applied only by choosing it).
function fixAtCursor() {
  const line = editor.cursorLine;
  const fix = shown.diagnostics.filter((d) => d.line === line).flatMap((d) => d.fixes).find((f) => !f.suggestion);
  return fix ? applyFix(fix) : false;
}

// ---- the inspector -----------------------------------------------------------

$('zoom').addEventListener('change', () => picture.layout());
$('fullscreen').addEventListener('click', () => picture.fullscreen());

$('vim').addEventListener('change', () => {
  editor.setVim($('vim').checked);
  try {
    localStorage.setItem('rulepaint.vim', $('vim').checked ? '1' : '0');
  } catch {
    // not kept
  }
});

// ---- window.rulepaint: for scripts and the tests ----------------------------------

window.rulepaint = createApi({ pool: api, workers: WORKERS, editor, shown, makeHeader, picture });

// ---- start -------------------------------------------------------------------------

async function start() {
  await gallery.build();
  const { start: kept, problems, embed } = sketches.start();

// Offline once visited, and installable: the service worker keeps the site.
if ('serviceWorker' in navigator) navigator.serviceWorker.register('sw.js').catch(() => {});
  if (embed) document.body.classList.add('embed');
  if (problems.length) notice(problems.join(' '), 'error');
  const template = kept && (await withHeader(kept.template, makeHeader));
  await load(async () => (kept ? editor.replace({ text: kept.text, template, undoable: false }) : gallery.load('basic', { undoable: false })));
  sketchControls.show();
  try {
    if (localStorage.getItem('rulepaint.vim') === '1') {
      $('vim').checked = true;
      editor.setVim(true);
    }
  } catch {
    // no storage
  }
  // A phone shows lines unwrapped, so that the mark after byte 48 stays where it is.
  const narrow = window.matchMedia('(max-width: 860px)');
  editor.setWrapping(!narrow.matches);
  narrow.addEventListener('change', () => editor.setWrapping(!narrow.matches));
  document.body.dataset.ready = 'true';
}

start();

// Offline once visited, and installable: the service worker keeps the site.
if ('serviceWorker' in navigator) navigator.serviceWorker.register('sw.js').catch(() => {});
