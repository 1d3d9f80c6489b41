// window.rulepaint: the engine's calls for scripts (each takes an AbortSignal)
// and what the page shows, for scripts and the tests.
import { BandPainter, pictureFile } from './bands.js';
import { withHeader } from './template.js';

export function createApi({ pool, workers, editor, shown, makeHeader, picture }) {
  let painter = null; // started at the first paint()

  async function paint(files, { signal, bands } = {}) {
    painter ??= new BandPainter('worker.js', workers);
    const result = await painter.paint(files, { signal, bands });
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

  return Object.freeze({
    run: (files, { signal } = {}) => pool.call('run', { files }, { signal }),
    check: (files, { signal } = {}) => pool.call('check', { files }, { signal }),
    paint,
    workers,
    get text() {
      return editor.text;
    },
    setText: (text) => editor.replace({ text }),
    get template() {
      return editor.template;
    },
    setTemplate: async (template) => editor.replace({ template: await withHeader({ ...editor.template, ...template }, makeHeader) }),
    // What is on show: the picture's text, template, size and fault, the checked text.
    state: () => ({
      text: shown.text,
      template: shown.template,
      checkedText: shown.checkedText,
      checkedTemplate: shown.checkedTemplate,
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
    // The folder of the picture on show, and the file rulepaint writes from it.
    files: () => shown.files,
    pictureFile: async () => {
      const result = shown.picture;
      if (!result?.painted) return null;
      await result.ready;
      return pictureFile(result);
    },
    // The pixels on the page's canvas, as the display drew them: {width, height, rgba}.
    shownPixels: () => picture.pixels(),
  });
}
