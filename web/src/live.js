// The live loop: the newest edit painted in bands, then checked. While a
// picture is painted only the newest edit waits; one that has run longer
// than `patience` when a newer edit comes is given up for it.
import { folderFiles } from './template.js';

export function createLiveLoop({ painter, checker, patience = 500, slowMs = 200, onStart, onSlow, onPainted, onStopped, onChecked }) {
  let paints = 0;
  let waiting = null; // the newest edit not yet painted
  let running = null; // the edit being painted
  let checkWaiting = null;
  let checkRunning = null;

  async function paintNext() {
    const edit = waiting;
    waiting = null;
    if (!edit) return;
    running = edit;
    edit.started = performance.now();
    edit.files = folderFiles(edit.text, edit.template);
    edit.paint = ++paints;
    onStart?.(edit);
    let slow = false;
    let arrived = 0;
    let total = null; // the bands of this paint, once its header is read
    const timer = setTimeout(() => {
      slow = true;
      onSlow(arrived, total);
    }, slowMs);
    let result = null;
    let stopped = null;
    try {
      result = await painter.paint(edit.files, {
        paint: edit.paint,
        onStart: (n) => {
          edit.headerAt = performance.now();
          total = n;
          if (slow) onSlow(arrived, total);
        },
        onBand: () => {
          edit.bandsAt = performance.now();
          arrived += 1;
          if (slow) onSlow(arrived, total);
        },
      });
    } catch (error) {
      stopped = error;
    }
    clearTimeout(timer);
    running = null;
    if (result) {
      onPainted(edit, result);
    } else if (!waiting) onStopped(edit, stopped);
    // The checker waits for the picture, so that they do not share the cores.
    check(edit);
    paintNext();
  }

  function check(edit) {
    checkWaiting = edit;
    if (!checkRunning) checkNext();
    else if (performance.now() - checkRunning.started > 1000) checker.stop(new DOMException('replaced by a newer edit', 'AbortError'));
  }

  async function checkNext() {
    const edit = checkWaiting;
    checkWaiting = null;
    if (!edit) return;
    checkRunning = { edit, started: performance.now() };
    let look = null;
    try {
      look = await checker.call('look', { files: edit.files });
    } catch {
      look = null; // stopped for a newer edit
    }
    checkRunning = null;
    if (look && !checkWaiting) onChecked(edit, look);
    checkNext();
  }

  return {
    // The number of the newest paint begun.
    get latest() {
      return paints;
    },
    edit(edit) {
      waiting = edit;
      if (!running) paintNext();
      else if (performance.now() - running.started > patience) painter.stop();
    },
    stop: () => painter.stop(),
  };
}
