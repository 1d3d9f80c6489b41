'use strict';
// Checks run one at a time on a worker thread, a large picture's painting split in bands over
// more threads. A newer text of a document supersedes its waiting check, and cancels its running
// one: the old answer is dropped at once, and the thread is let finish unless that takes longer
// than starting a new one would (then it is ended, and a new one starts for the next check).
// A thread is kept from check to check: starting one and its engine costs about 40 ms.
const { Worker } = require('node:worker_threads');

// About what a new thread costs before it can check (measured: 36-42 ms on 15 CPUs): a
// superseded check still running after this is ended rather than waited for.
const GRACE_MS = 40;

// One worker thread, one call at a time; started when first called, and again after it ends.
class Thread {
  constructor(file) {
    this.file = file;
    this.worker = null;
    this.call = null; // {resolve, onPart}
    this.warming = null; // a warm() under way
  }

  get busy() {
    return this.call !== null;
  }

  // Resolves to the thread's answer, or {error} when it fails or ends first. What `transfer`
  // lists goes to the thread without a copy, and is gone here.
  ask(message, onPart = () => {}, transfer = []) {
    return new Promise((resolve) => {
      this.call = { resolve, onPart };
      this.start().postMessage(message, transfer);
    });
  }

  answer(worker, value) {
    if (this.worker !== worker) return;
    const call = this.call;
    this.call = null;
    call?.resolve(value);
  }

  start() {
    if (this.worker) return this.worker;
    const worker = new Worker(this.file);
    worker.on('message', (message) => {
      if (message?.part === undefined) this.answer(worker, message);
      else if (this.worker === worker) this.call?.onPart(message.part);
    });
    worker.on('error', (error) => this.answer(worker, { error: String(error?.message ?? error) }));
    worker.on('exit', () => {
      this.answer(worker, { error: 'the checker ended' });
      if (this.worker === worker) this.worker = null;
    });
    this.worker = worker;
    return worker;
  }

  // Starts the thread and its engine before its first check needs them.
  warm() {
    if (this.worker || this.warming) return;
    this.warming = this.ask({ warm: true }).then(() => {
      this.warming = null;
    });
  }

  // Ends the thread; a call under way answers {error}.
  end() {
    const worker = this.worker;
    if (!worker) return;
    this.answer(worker, { error: 'the checker ended' });
    this.worker = null;
    worker.terminate();
  }
}

// The bands' findings joined as the painting of the whole picture would find them: the first
// fault in file order is that of the first band that met one. Null when they do not make one
// picture (a band did not get to its painting, or the template changed between their reads).
function joinBands(found) {
  if (found.some((f) => !f || f.error || !f.reached)) return null;
  const { width, height } = found[0];
  if (found.some((f) => f.width !== width || f.height !== height)) return null;
  return { width, height, fault: found.find((f) => f.fault)?.fault ?? null };
}

class Checker {
  // `threads`: at most this many threads paint one check's bands.
  constructor(workerFile, { threads = 1 } = {}) {
    this.main = new Thread(workerFile);
    this.bandThreads = Array.from({ length: Math.max(0, threads) }, () => new Thread(workerFile));
    this.current = null; // {key, resolve, onPart, stale, threads}
    this.waiting = new Map(); // key -> {files, resolve, onPart, bands}
  }

  get threads() {
    return this.bandThreads.length;
  }

  set threads(count) {
    for (const thread of this.bandThreads.splice(Math.max(0, count))) thread.end();
    while (this.bandThreads.length < count) this.bandThreads.push(new Thread(this.main.file));
  }

  // Resolves to the thread's answer or {error}, or to null when a newer check of `key` replaced
  // it. What the thread sends before its answer ({part}) goes to `onPart` as it comes. With
  // `bands` > 1 (and a folder) the look's painting is split in that many bands (at most one a
  // thread), each found on a thread of its own, and the look takes what they found. With
  // `handOver`, files.config's buffer (when it is its own) goes to the thread without a copy,
  // and is gone from the caller.
  check(key, files, onPart = () => {}, { bands = 1, handOver = false } = {}) {
    this.waiting.get(key)?.resolve(null);
    return new Promise((resolve) => {
      this.waiting.set(key, { files, resolve, onPart, bands, handOver });
      if (this.current?.key === key) this.cancelCurrent();
      this.pump();
    });
  }

  cancelCurrent() {
    const current = this.current;
    if (current.stale) return;
    current.stale = true;
    current.resolve(null);
    setTimeout(() => {
      if (this.current === current) for (const thread of current.threads) thread.end();
    }, GRACE_MS).unref?.();
  }

  pump() {
    if (this.current || this.waiting.size === 0) return;
    const [key, job] = this.waiting.entries().next().value;
    this.waiting.delete(key);
    const current = { key, resolve: job.resolve, onPart: job.onPart, stale: false, threads: [this.main] };
    this.current = current;
    this.run(current, job).then((answer) => {
      this.current = null;
      if (!current.stale) current.resolve(answer);
      this.pump();
    });
  }

  async run(current, job) {
    const n = Math.min(job.bands, this.bandThreads.length);
    let bands;
    if (n > 1 && job.files.dir) {
      const threads = this.bandThreads.slice(0, n);
      current.threads = threads;
      await Promise.all(threads.map((thread) => thread.warming));
      const found = await Promise.all(threads.map((thread, band) => thread.ask({ band: { files: job.files, band, bands: n } })));
      if (current.stale) return null;
      bands = joinBands(found.map((f) => f.band ?? f)) ?? undefined;
      current.threads = [this.main];
    }
    // A large text is handed over, not copied (a config whose buffer is its own only).
    const { config } = job.files;
    const own = job.handOver && config instanceof Uint8Array && config.byteOffset === 0 && config.byteLength === config.buffer.byteLength;
    return this.main.ask({ files: job.files, bands }, (part) => {
      if (!current.stale) current.onPart(part);
    }, own ? [config.buffer] : []);
  }

  // Starts the threads that `bands` bands would take (a check a document's record says will
  // be split), so that its first split check does not wait for them.
  warm(bands) {
    for (const thread of this.bandThreads.slice(0, bands > 1 ? bands : 0)) thread.warm();
  }

  close() {
    for (const thread of [this.main, ...this.bandThreads]) thread.end();
  }
}

module.exports = { Checker, joinBands };
