// The picture on the page: drawn by a worker of its own (display.js) as the
// bands come, the last complete picture dimmed beneath wherever the latest run
// wrote nothing, the first error over it, zoom, marks, fullscreen and the PNG.
const MAX_CANVAS_SIDE = 16384;
const $ = (id) => document.getElementById(id);

export function createPicture({ onGoToLine, onDrawn, onPixels }) {
  const canvas = $('picture');
  const display = new Worker('display.js');
  const offscreen = canvas.transferControlToOffscreen();
  display.postMessage({ kind: 'canvas', canvas: offscreen }, [offscreen]);
  let asked = 0;
  const answers = new Map();
  display.onmessage = (event) => {
    const message = event.data;
    if (message.kind === 'drawn') onDrawn(message);
    else if (message.kind === 'band') onPixels(message);
    else if (message.kind === 'answer') {
      answers.get(message.ask)?.(message.value);
      answers.delete(message.ask);
    }
  };
  const ask = (kind, extra = {}) =>
    new Promise((resolve) => {
      answers.set(++asked, resolve);
      display.postMessage({ kind, ask: asked, ...extra });
    });
  const lastGood = $('last-good');
  const map = $('map');
  const stage = $('stage');
  const overlay = $('overlay');
  let shown = null; // the picture on show: {width, height, written, fault, complete, tooLarge}
  let complete = null; // the stitched picture on show when it is whole, for the last good one
  let cursor = null;
  let box = { width: 0, height: 0 }; // the stage's size, kept by a ResizeObserver: no layout is forced
  let laidOut = ''; // the sizes last given to the canvases
  new ResizeObserver(([entry]) => {
    box = { width: entry.contentRect.width, height: entry.contentRect.height };
    laidOut = '';
    this_.layout();
  }).observe(stage);

  // Keeps the whole picture on show as the last good one, before a picture
  // that is not whole replaces it.
  function keepLastGood() {
    if (!complete) return;
    const { width, height } = complete;
    lastGood.width = width;
    lastGood.height = height;
    const context = lastGood.getContext('2d');
    for (const band of complete.bands) {
      const rows = band.end - band.first;
      if (rows === 0 || width === 0 || !band.rgba) continue;
      const pixels = new Uint8ClampedArray(band.rgba.buffer, band.rgba.byteOffset, 4 * width * rows);
      context.putImageData(new ImageData(pixels, width, rows), 0, height - band.end);
    }
    lastGood.dataset.width = String(width);
    lastGood.dataset.height = String(height);
    complete = null;
  }

  const this_ = {
    canvas,
    get shown() {
      return shown;
    },
    // A slow picture's progress: `arrived` of `total` bands (the display
    // draws them as they come).
    progress(arrived, total) {
      $('progress').hidden = false;
      const said = total === null ? 'painting…' : total === 1 ? 'painting, in one band…' : `painting: ${arrived} of ${total} bands`;
      if ($('progress-text').textContent !== said) $('progress-text').textContent = said;
    },

    // Shows a stitched picture (or none), with the message to put over it.
    draw(picture, { error = null } = {}) {
      if (!$('progress').hidden) $('progress').hidden = true;
      const whole = picture?.painted && picture.fault === null && picture.written === picture.width * picture.height;
      if (!whole) keepLastGood();
      if (picture?.painted) {
        const tooLarge = picture.width > MAX_CANVAS_SIDE || picture.height > MAX_CANVAS_SIDE;
        shown = { width: picture.width, height: picture.height, written: picture.written, fault: picture.fault, complete: whole && !tooLarge, tooLarge };
        complete = whole && !tooLarge ? picture : null;
      } else {
        shown = null;
        complete = null;
      }
      // Beneath a partial picture only when the two are the same size: stretched, it would mislead.
      const sameSize = !shown || (Number(lastGood.dataset.width) === shown.width && Number(lastGood.dataset.height) === shown.height);
      const dim = !shown?.complete && lastGood.width > 0 && sameSize;
      if (lastGood.hidden !== !dim) lastGood.hidden = !dim;
      const state = shown?.tooLarge ? 'too-large' : shown?.complete ? 'good' : shown ? 'partial' : 'none';
      if (stage.dataset.state !== state) stage.dataset.state = state;
      // In place of a picture too large to show: its size, never older pixels.
      const tooLargeText = shown?.tooLarge
        ? `The picture is ${shown.width} × ${shown.height} pixels, more than the ${MAX_CANVAS_SIDE} a side this page can show. Its BMP is ready to download.`
        : '';
      if ($('too-large').textContent !== tooLargeText) $('too-large').textContent = tooLargeText;
      if ($('too-large').hidden !== !shown?.tooLarge) $('too-large').hidden = !shown?.tooLarge;
      this.setError(error);
      this.layout();
    },

    // The first error over the picture, with a link to its line.
    setError(error) {
      if (!error) {
        if (!overlay.hidden) {
          overlay.hidden = true;
          overlay.replaceChildren();
        }
        return;
      }
      const text = document.createElement('span');
      text.textContent = error.message;
      const parts = [text];
      if (error.line) {
        const link = document.createElement('button');
        link.type = 'button';
        link.className = 'link';
        link.textContent = `line ${error.line}`;
        link.addEventListener('click', () => onGoToLine(error.line));
        parts.unshift(link, document.createTextNode(': '));
      }
      overlay.replaceChildren(...parts);
      overlay.hidden = false;
    },

    // The rule map over the picture: one colour a rule and branch.
    showMap(codes, width, height, palette) {
      if (!codes || width > MAX_CANVAS_SIDE || height > MAX_CANVAS_SIDE) {
        map.hidden = true;
        return;
      }
      map.width = width;
      map.height = height;
      const rgba = new Uint32Array(width * height);
      for (let i = 0; i < codes.length; ++i) rgba[i] = palette[codes[i]] ?? 0;
      map.getContext('2d').putImageData(new ImageData(new Uint8ClampedArray(rgba.buffer), width, height), 0, 0);
      map.hidden = false;
      this.layout();
    },
    hideMap() {
      map.hidden = true;
    },
    // A map of another size is of some other picture: hidden until this
    // picture's own map comes, never stretched over it.
    hideMapOfOtherSize(width, height) {
      if (map.width !== width || map.height !== height) map.hidden = true;
    },

    zoom() {
      const size = shown ?? (lastGood.width ? { width: Number(lastGood.dataset.width), height: Number(lastGood.dataset.height) } : null);
      if (!size || size.width === 0 || size.height === 0) return { zoom: 1, size };
      const chosen = $('zoom').value;
      if (chosen !== 'fit') return { zoom: Number(chosen), size };
      if (box.width === 0) {
        const rect = stage.getBoundingClientRect();
        box = { width: rect.width, height: rect.height };
      }
      // The stage's own height, however small the frame (an embed may be 300 px high).
      const fit = Math.min((box.width - 2) / size.width, ((box.height > 0 ? box.height : 120) - 2) / size.height);
      return { zoom: fit >= 1 ? Math.floor(fit) : fit, size };
    },

    layout() {
      const { zoom, size } = this.zoom();
      if (!size) return;
      const key = `${size.width}x${size.height}@${zoom}`;
      if (key !== laidOut) {
        laidOut = key;
        for (const c of [canvas, lastGood, map]) {
          c.style.width = `${size.width * zoom}px`;
          c.style.height = `${size.height * zoom}px`;
        }
      }
      placeMark($('fault-mark'), shown?.fault, zoom, size);
      placeMark($('cursor-mark'), cursor, zoom, size);
    },

    setCursor(pixel) {
      cursor = pixel;
      this.layout();
    },

    // The pixel under a pointer event, y = 0 at the bottom.
    pixelAt(event) {
      const rect = canvas.getBoundingClientRect();
      if (!shown || rect.width === 0) return null;
      const x = Math.floor(((event.clientX - rect.left) / rect.width) * shown.width);
      const row = Math.floor(((event.clientY - rect.top) / rect.height) * shown.height);
      if (x < 0 || row < 0 || x >= shown.width || row >= shown.height) return null;
      return { x, y: shown.height - 1 - row };
    },

    // The picture as a PNG at `scale` times its size, nearest neighbour.
    png: (scale) => ask('png', { scale }),
    // The canvas's pixels as drawn: {width, height, rgba}.
    pixels: () => ask('pixels'),
    display,

    fullscreen() {
      if (document.fullscreenElement) document.exitFullscreen();
      else stage.requestFullscreen?.().catch(() => {});
    },
  };
  return this_;
}

// Puts a mark over pixel {x, y} (y = 0 at the bottom) of the zoomed view.
function placeMark(mark, pixel, zoom, size) {
  if (!pixel || !size || pixel.x >= size.width || pixel.y >= size.height) {
    mark.hidden = true;
    return;
  }
  const side = Math.max(zoom, 6);
  const centre = (v) => (v + 0.5) * zoom - side / 2;
  mark.style.left = `${centre(pixel.x)}px`;
  mark.style.top = `${centre(size.height - 1 - pixel.y)}px`;
  mark.style.width = mark.style.height = `${side}px`;
  mark.hidden = false;
}

export const MAX_PNG_SIDE = MAX_CANVAS_SIDE;
