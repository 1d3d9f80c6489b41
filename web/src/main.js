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
import { createInspector } from './inspector.js';
import { createTemplateControls, withHeader } from './template.js';
import { createGallery } from './gallery.js';
import { restore, save } from './persistence.js';
import { createRuleMap } from './rule_map.js';
import { createNotice } from './notice.js';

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

const editor = createEditor($('editor'), { onChange: changed });
const notice = createNotice({ onUndo: () => editor.undo() });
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
const downloads = createDownloads({ editor, picture, current: () => shown.picture });
const ruleMap = createRuleMap({ painter, picture, editor, toggle: $('rule-map'), legend: $('legend') });

// ---- the live loop ------------------------------------------------------------

let lastTemplate = null;
function changed(edit) {
  live.edit(edit);
  // Kept right after the paint has started, not before it.
  setTimeout(() => save(edit), 0);
  if (edit.template !== lastTemplate) templates.sync(edit.template);
  lastTemplate = edit.template;
}

const live = createLiveLoop({
  painter,
  checker,
  patience: PATIENCE_MS,
  slowMs: SLOW_MS,
  onSlow: (arrived, band, total) => picture.progress(arrived, total, band),
  onPainted: (edit, result) => draw(edit, result),
  onStopped: (edit, error) => showStopped(error),
  onChecked: (edit, report) => checked(edit, report),
});
$('stop').addEventListener('click', () => live.stop());

function showStopped(error) {
  const message = error?.name === 'AbortError' ? 'Stopped: the picture was not finished. Edit the text or the template to paint again.' : `Not painted: ${error?.message ?? error}`;
  picture.draw(null, { error: { message } });
  inspector.follow(null);
  downloads.update();
}

// Where the run stopped, from the record of a look at this very text.
const stopped = (edit) => (shown.checkedText === edit.text ? stopPlace(shown.trace) : null);
const checkedFor = (edit) => (shown.checkedText === edit.text ? shown.trace : null);

function draw(edit, result) {
  const { files } = edit;
  Object.assign(shown, { text: edit.text, template: edit.template, files, picture: result });
  picture.draw(result, { error: stopMessage(result, stopped(edit), shown.report) });
  const drawn = performance.now();
  const ms = drawn - edit.at;
  show('status', `exit status ${result.refused ? '(not run)' : result.status}`);
  mark('status', 'status', String(result.status));
  show('stdout', result.printed);
  mark('stdout', 'empty', String(result.printed === ''));
  show('size-caption', result.header ? `${result.width} × ${result.height}` : '');
  // The time is shown a moment later, so that writing it is no part of it.
  setTimeout(() => show('timing', `drawn ${ms.toFixed(1)} ms after the edit, in ${result.bandCount > 1 ? `${result.bandCount} bands` : 'one band'}`), 0);
  templates.showRunSize?.(result);
  inspector.follow(result.painted ? { picture: result, files, trace: checkedFor(edit), bytesAt: (x, y) => pixelBytes(result, x, y) } : null);
  downloads.update();
  ruleMap.follow({ picture: result, files, trace: checkedFor(edit) });
  if (result.painted || result.refused) window.dispatchEvent(new CustomEvent('rulepaint-painted', { detail: { width: result.width, height: result.height, ms } }));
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
  if (shown.text === edit.text) {
    picture.setError(stopMessage(shown.picture, stopped(edit), report));
    inspector.trace(trace);
    ruleMap.trace(trace);
  }
  window.dispatchEvent(new CustomEvent('rulepaint-checked', { detail: { diagnostics: shown.diagnostics.length } }));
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

window.rulepaint = createApi({ pool: api, workers: WORKERS, editor, shown, makeHeader });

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
  // A phone shows lines unwrapped, so that the mark after byte 48 stays where it is.
  const narrow = window.matchMedia('(max-width: 860px)');
  editor.setWrapping(!narrow.matches);
  narrow.addEventListener('change', () => editor.setWrapping(!narrow.matches));
  document.body.dataset.ready = 'true';
}

start();
