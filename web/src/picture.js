// The picture on the page: the bands of the latest run drawn as they come,
// the last complete picture dimmed beneath wherever the latest run wrote
// nothing, the first error over it, zoom, marks, fullscreen and the PNG.
const MAX_CANVAS_SIDE = 16384;
const $ = (id) => document.getElementById(id);

export function createPicture({ onGoToLine }) {
  const canvas = $('picture');
  const lastGood = $('last-good');
  const map = $('map');
  const stage = $('stage');
  const overlay = $('overlay');
  let shown = null; // the picture drawn in `canvas`: {width, height, written, fault, complete}
  let cursor = null;
  let box = { width: 0, height: 0 }; // the stage's size, kept by a ResizeObserver: no layout is forced
  let laidOut = ''; // the sizes last given to the canvases
  let early = []; // bands of a slow picture drawn before it is whole
  new ResizeObserver(([entry]) => {
    box = { width: entry.contentRect.width, height: entry.contentRect.height };
    laidOut = '';
    this_.layout();
  }).observe(stage);

  function clear(target) {
    target.width = 0;
    target.height = 0;
  }

  // Keeps what the canvas shows as the last good picture before a picture
  // that is not complete is drawn over it.
  function keepLastGood() {
    if (!shown?.complete || canvas.width === 0) return;
    lastGood.width = canvas.width;
    lastGood.height = canvas.height;
    lastGood.getContext('2d').drawImage(canvas, 0, 0);
    lastGood.dataset.width = String(shown.width);
    lastGood.dataset.height = String(shown.height);
  }

  function drawBand(context, picture, band) {
    const rows = band.end - band.first;
    if (rows === 0 || picture.width === 0) return;
    const pixels = new Uint8ClampedArray(band.rgba.buffer, band.rgba.byteOffset, 4 * picture.width * rows);
    context.putImageData(new ImageData(pixels, picture.width, rows), 0, picture.height - band.end);
  }

  // Starts a picture of `width` x `height`, complete or not; a canvas of the
  // same size is kept (resizing one allocates it anew).
  function begin(width, height, complete) {
    if (!complete) keepLastGood();
    const fits = width <= MAX_CANVAS_SIDE && height <= MAX_CANVAS_SIDE;
    const [w, h] = fits ? [width, height] : [0, 0];
    if (canvas.width !== w || canvas.height !== h) {
      canvas.width = w;
      canvas.height = h;
    } else if (!complete && w > 0) {
      canvas.getContext('2d').clearRect(0, 0, w, h);
    }
    return fits ? canvas.getContext('2d') : null;
  }

  const this_ = {
    canvas,
    get shown() {
      return shown;
    },
    // Draws one band early (a slow picture shows its progress); `draw` later
    // draws the whole picture again.
    band(picture, band) {
      const context = canvas.width === picture.width && canvas.height === picture.height && canvas.dataset.progress === 'true'
        ? canvas.getContext('2d')
        : begin(picture.width, picture.height, false);
      canvas.dataset.progress = 'true';
      if (context) drawBand(context, picture, band);
    },

    // A slow picture's progress: `arrived` of `total` bands, each drawn once
    // every band before it in file order has come without a fault, so that
    // nothing past a fault is ever shown.
    progress(arrived, total, band) {
      $('progress').hidden = false;
      $('progress-text').textContent = `painting: ${arrived} of ${total} bands`;
      if (band?.header && band.status >= 0 && band.fault === '') early.push(band);
      early.sort((a, b) => a.band - b.band);
      for (let k = 0; k < early.length && early[k].band === k; ++k) {
        const b = early[k];
        if (b.drawn) continue;
        const first = Math.floor((b.band * b.height) / b.bands);
        const end = Math.floor(((b.band + 1) * b.height) / b.bands);
        this.band(b, { first, end, rgba: b.rgba });
        b.drawn = true;
      }
    },

    // Shows a stitched picture (or none), with the message to put over it.
    draw(picture, { error = null } = {}) {
      early = [];
      if (!$('progress').hidden) $('progress').hidden = true;
      canvas.dataset.progress = 'false';
      if (picture?.painted) {
        const context = begin(picture.width, picture.height, picture.fault === null && picture.written === picture.width * picture.height);
        if (context) for (const band of picture.bands) drawBand(context, picture, band);
        shown = {
          width: picture.width,
          height: picture.height,
          written: picture.written,
          fault: picture.fault,
          complete: picture.fault === null && context !== null,
          tooLarge: context === null,
        };
      } else {
        keepLastGood();
        clear(canvas);
        shown = null;
      }
      // Beneath a partial picture only when the two are the same size: stretched, it would mislead.
      const sameSize = !shown || (Number(lastGood.dataset.width) === shown.width && Number(lastGood.dataset.height) === shown.height);
      const dim = !shown?.complete && lastGood.width > 0 && sameSize;
      if (lastGood.hidden !== !dim) lastGood.hidden = !dim;
      const state = shown?.complete ? 'good' : shown ? 'partial' : 'none';
      if (stage.dataset.state !== state) stage.dataset.state = state;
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

    zoom() {
      const size = shown ?? (lastGood.width ? { width: Number(lastGood.dataset.width), height: Number(lastGood.dataset.height) } : null);
      if (!size || size.width === 0 || size.height === 0) return { zoom: 1, size };
      const chosen = $('zoom').value;
      if (chosen !== 'fit') return { zoom: Number(chosen), size };
      if (box.width === 0) {
        const rect = stage.getBoundingClientRect();
        box = { width: rect.width, height: rect.height };
      }
      const fit = Math.min((box.width - 2) / size.width, (Math.max(box.height, 120) - 2) / size.height);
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
    png(scale) {
      return new Promise((resolve) => {
        const out = document.createElement('canvas');
        out.width = canvas.width * scale;
        out.height = canvas.height * scale;
        const context = out.getContext('2d');
        context.imageSmoothingEnabled = false;
        context.drawImage(canvas, 0, 0, out.width, out.height);
        out.toBlob(resolve, 'image/png');
      });
    },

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
