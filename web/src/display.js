// The Web Worker that draws the picture. It holds the page's canvas, and the
// band workers hand it their bands straight, so that a picture is drawn as
// soon as its bands are painted, whatever the page's own thread is busy with
// (after a key, that thread runs the editor and a frame before any message).
// Bands are drawn in file order up to the first that faults: nothing after a
// fault is ever shown.
const MAX_CANVAS_SIDE = 16384;

let canvas = null;
let context = null;
let paint = null; // the newest paint: {id, got: [], next, done}

function begin(band) {
  const fits = band.width <= MAX_CANVAS_SIDE && band.height <= MAX_CANVAS_SIDE;
  const [w, h] = fits ? [band.width, band.height] : [0, 0];
  if (canvas.width !== w || canvas.height !== h) {
    canvas.width = w;
    canvas.height = h;
  }
  return fits;
}

function draw(band) {
  const first = Math.floor((band.band * band.height) / band.bands);
  const end = Math.floor(((band.band + 1) * band.height) / band.bands);
  if (end > first && band.width > 0) {
    const pixels = new Uint8ClampedArray(band.rgba.buffer, band.rgba.byteOffset, 4 * band.width * (end - first));
    context.putImageData(new ImageData(pixels, band.width, end - first), 0, band.height - end);
  }
  // After a fault the rows of later bands hold nothing of this picture.
  if (band.fault && band.height - end > 0) context.clearRect(0, 0, band.width, band.height - end);
}

// The band's pixels, drawn or not, passed on to the page, which keeps them.
function passOn(band) {
  self.postMessage({ kind: 'band', id: band.id, band: band.band, rgba: band.rgba }, [band.rgba.buffer]);
}

// Tells the page a picture is drawn, with the start of the first frame after
// it, the one that shows it (the canvas is this worker's: no other thread's
// frame is waited for). Without a frame in time, the report goes anyway.
function reportDrawn(id) {
  const at = performance.timeOrigin + performance.now();
  let sent = false;
  // The moment the frame's callback runs (a worker's frame time stamp may
  // precede the drawing it follows).
  const report = (framed) => {
    if (sent) return;
    sent = true;
    self.postMessage({ kind: 'drawn', id, at, frame: framed ? performance.timeOrigin + performance.now() : null });
  };
  self.requestAnimationFrame?.(() => report(true));
  setTimeout(() => report(false), 100);
}

function take(band) {
  if (!paint || band.id > paint.id) {
    for (const waiting of paint?.got ?? []) if (waiting && !waiting.passed) passOn(waiting);
    paint = { id: band.id, got: [], next: 0, done: false, fits: false };
  }
  if (band.id !== paint.id || paint.done) {
    passOn(band);
    return;
  }
  paint.got[band.band] = band;
  while (!paint.done && paint.got[paint.next]) {
    const next = paint.got[paint.next];
    if (!next.painted) {
      paint.done = true; // a run that reached no pixels: the page shows why
      break;
    }
    if (paint.next === 0) paint.fits = begin(next);
    if (paint.fits) draw(next);
    passOn(next);
    next.passed = true;
    paint.next += 1;
    if (next.fault || paint.next === next.bands) paint.done = true;
  }
  if (paint.done) {
    reportDrawn(paint.id);
    for (const left of paint.got) if (left && !left.passed) {
      passOn(left);
      left.passed = true;
    }
  }
}

self.onmessage = async (event) => {
  const message = event.data;
  if (message.kind === 'canvas') {
    canvas = message.canvas;
    context = canvas.getContext('2d');
  } else if (message.kind === 'port') {
    message.port.onmessage = (e) => take(e.data);
  } else if (message.kind === 'pixels') {
    const data = canvas.width ? context.getImageData(0, 0, canvas.width, canvas.height).data : new Uint8ClampedArray();
    self.postMessage({ kind: 'answer', ask: message.ask, value: { width: canvas.width, height: canvas.height, rgba: data } }, [data.buffer]);
  } else if (message.kind === 'png') {
    // Nearest neighbour at `scale` times the size.
    const out = new OffscreenCanvas(canvas.width * message.scale, canvas.height * message.scale);
    const scaled = out.getContext('2d');
    scaled.imageSmoothingEnabled = false;
    scaled.drawImage(canvas, 0, 0, out.width, out.height);
    self.postMessage({ kind: 'answer', ask: message.ask, value: await out.convertToBlob({ type: 'image/png' }) });
  }
};
