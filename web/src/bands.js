// A picture painted as bands of rows, one band a worker, each worker with its
// own engine, stitched in file order: the first fault in file order wins, and
// exactly the pixels before it are kept, as rulepaint writes them.
import { EngineWorker, abortError } from './workers.js';

export const REFUSED = -2;
const HEADER_BYTES = 54;

// The rows [first, end) of band k of n for height h, as the engine cuts them.
export const bandRows = (k, n, h) => [Math.floor((k * h) / n), Math.floor(((k + 1) * h) / n)];

// Pixels a band is worth at least: a smaller one costs more in messages and
// waits for a core than it saves (measured in the browser tests' timings).
const PIXELS_PER_BAND = 65536;

// Bands for a picture of w x h pixels (0 x 0: not known) on `workers`: a band
// of a small picture costs more in messages than it saves.
export const bandsFor = (w, h, workers) => (w > 0 && h > 0 ? Math.max(1, Math.min(workers, Math.ceil((w * h) / PIXELS_PER_BAND))) : 1);

export class BandPainter {
  // With `display` (the worker that draws), each band worker also hands its
  // bands to it, through a channel of their own made whenever it starts.
  constructor(url, count, { display = null } = {}) {
    const onStart = display
      ? (worker) => {
          const channel = new MessageChannel();
          worker.postMessage({ kind: 'display', port: channel.port1 }, [channel.port1]);
          display.postMessage({ kind: 'port', port: channel.port2 }, [channel.port2]);
        }
      : null;
    this.workers = Array.from({ length: Math.max(1, count) }, () => new EngineWorker(url, { onStart }));
    this.sizes = new Map(); // header bytes read from a regular file -> what the read gave
  }

  get size() {
    return this.workers.length;
  }

  // The template's read without a worker, when it is certain: line 1 names
  // a file of the folder itself (a regular file, the same bytes in every
  // worker), whose header was read before. Else null: the first worker reads it.
  known(files) {
    const config = files['config.txt'];
    const end = config?.indexOf(10) ?? -1;
    if (end < 1 || end > 98) return null;
    const name = String.fromCharCode(...config.subarray(0, end));
    if (name === 'config.txt' || /[\r\x1a]/.test(name) || !Object.hasOwn(files, name)) return null;
    const header = files[name].slice(0, HEADER_BYTES);
    return this.sizes.get(String.fromCharCode(...header)) ?? null;
  }

  // Paints `files` in `bands` bands (at most one a worker; by default as
  // many as the picture's size makes worth their messages); `onStart(n)`
  // hears how many, `onBand(result)` each band as it comes; `paint` numbers
  // the picture for the display. The template is read once, by the first
  // worker, and its bytes handed to every band.
  async paint(files, { signal, bands = null, onStart = null, onBand = null, paint } = {}) {
    const read = this.known(files) ?? (await this.workers[0].call('read-header', { files }, { signal }));
    if (read.opened && read.regular) this.sizes.set(String.fromCharCode(...read.header), read);
    const header = read.opened ? read.header : null;
    const n = Math.max(1, Math.min(bands ?? bandsFor(read.width, read.height, this.workers.length), this.workers.length));
    onStart?.(n);
    const calls = this.workers.slice(0, n).map((worker, k) =>
      worker.call('band', { files, band: k, bands: n, paint, header }, { signal }).then((result) => {
        onBand?.(result);
        return result;
      }),
    );
    const picture = stitch(await Promise.all(calls));
    picture.handed = header;
    return picture;
  }

  // Stops every band under way; the workers are replaced.
  stop(reason) {
    for (const worker of this.workers) if (worker.busy) worker.stop(reason ?? abortError());
  }
}

// The bands of one run as one picture. The run up to its pixels is the same
// in every band; the band that meets the first fault speaks for the run.
export function stitch(results) {
  const n = results.length;
  // Bands read from one header (handed to each) agree on it; bands that do not
  // are no one picture, and are never joined.
  const read = results.filter((r) => r.status !== REFUSED && r.header);
  const same = (a, b) => a.length === b.length && a.every((byte, i) => byte === b[i]);
  if (read.some((r) => !same(r.header, read[0].header)) || results.some((r) => r.width !== results[0].width || r.height !== results[0].height)) {
    throw new Error('the bands of this paint read different templates');
  }
  const faulty = results.findIndex((r) => r.status !== REFUSED && r.fault !== '');
  const winner = faulty >= 0 ? results[faulty] : results[0];
  const { width, height } = winner;
  const painted = winner.header !== null && winner.status !== REFUSED;
  const kept = [];
  let written = 0;
  if (painted) {
    for (let k = 0; k < (faulty >= 0 ? faulty + 1 : n); ++k) {
      const [first, end] = bandRows(k, n, height);
      kept.push({ first, end, rgba: results[k].rgba });
      written += k === faulty ? results[k].finished : (end - first) * width;
    }
  }
  return withPixels({
    status: winner.status,
    refused: winner.status === REFUSED,
    ending: winner.ending,
    printed: winner.printed,
    width,
    height,
    header: winner.header,
    output: winner.output,
    outputOpened: winner.outputOpened,
    painted,
    written,
    bandCount: n,
    bands: kept,
    fault:
      faulty >= 0 && width > 0
        ? { index: written, x: written % width, y: Math.floor(written / width), message: winner.fault }
        : null,
  });
}

// A picture whose bands' pixels may come later (from the display, which
// draws them first): `ready` resolves once every kept band has them, and
// `fill(k, rgba)` gives band k its pixels.
function withPixels(picture) {
  let resolve;
  picture.ready = new Promise((done) => (resolve = done));
  const check = () => {
    if (picture.bands.every((band) => band.rgba)) resolve();
  };
  picture.fill = (k, rgba) => {
    const band = picture.bands[k];
    if (band && !band.rgba) band.rgba = rgba;
    check();
  };
  check();
  return picture;
}

// The file rulepaint writes for a stitched picture (once its pixels are
// there): the header it copied, then three bytes a written pixel in file order.
export function pictureFile(picture) {
  if (!picture.painted) return null;
  const { width, written } = picture;
  const file = new Uint8Array(HEADER_BYTES + 3 * written);
  file.set(picture.header);
  for (const band of picture.bands) {
    for (let y = band.first; y < band.end; ++y) {
      const start = y * width;
      if (start >= written) return file;
      const count = Math.min(width, written - start);
      let from = 4 * (band.end - 1 - y) * width;
      let to = HEADER_BYTES + 3 * start;
      for (let x = 0; x < count; ++x, from += 4, to += 3) {
        file[to] = band.rgba[from + 2];
        file[to + 1] = band.rgba[from + 1];
        file[to + 2] = band.rgba[from];
      }
    }
  }
  return file;
}

// The three bytes of pixel (x, y) as written, or null when it was not (or
// its pixels are not there yet).
export function pixelBytes(picture, x, y) {
  if (!picture?.painted || y * picture.width + x >= picture.written) return null;
  const band = picture.bands.find((b) => y >= b.first && y < b.end);
  if (!band?.rgba) return null;
  const at = 4 * ((band.end - 1 - y) * picture.width + x);
  return [band.rgba[at + 2], band.rgba[at + 1], band.rgba[at]];
}
