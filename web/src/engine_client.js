// The page's side of the engine worker: calls queue in the worker and each
// resolves; errors keep their kind (TypeError, RangeError).
const ERROR_KINDS = { TypeError, RangeError };

export class EngineClient {
  constructor(workerUrl) {
    this.workerUrl = workerUrl;
    this.pending = new Map();
    this.nextId = 1;
    this.restarts = 0;
    this.start();
  }

  start() {
    this.worker = new Worker(this.workerUrl);
    this.worker.onmessage = (event) => {
      const { id, result, error } = event.data;
      const call = this.pending.get(id);
      this.pending.delete(id);
      if (error) call.reject(new (ERROR_KINDS[error.name] ?? Error)(error.message));
      else call.resolve(result);
    };
    this.worker.onerror = (event) => {
      const failure = new Error(`the engine worker failed: ${event.message}`);
      for (const call of this.pending.values()) call.reject(failure);
      this.pending.clear();
    };
  }

  // Stops whatever the worker is doing and starts a fresh one; the calls
  // under way resolve to null.
  restart() {
    this.restarts += 1;
    this.worker.terminate();
    for (const call of this.pending.values()) call.resolve(null);
    this.pending.clear();
    this.start();
  }

  call(kind, files, extra = {}) {
    const id = this.nextId++;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject });
      try {
        this.worker.postMessage({ id, kind, files, ...extra });
      } catch (error) {
        // a value the worker cannot receive, such as a function
        this.pending.delete(id);
        reject(new TypeError(`files cannot be sent to the engine: ${error.message}`));
      }
    });
  }
}

// Latest wins: while one call is under way, only the newest request waits;
// the ones it replaced are dropped, and their promises resolve to null. A
// call that has run for `patience` ms when a newer one comes is given up
// through `abandon` (which makes it resolve, to null), so that a huge
// picture never holds up the next edit for long.
export class LatestOnly {
  constructor(perform, { abandon = null, patience = 1000 } = {}) {
    this.perform = perform;
    this.abandon = abandon;
    this.patience = patience;
    this.running = null; // the start time of the call under way
    this.waiting = null;
    this.timer = 0;
  }

  request(...args) {
    return new Promise((resolve, reject) => {
      if (this.waiting) this.waiting.resolve(null);
      this.waiting = { args, resolve, reject };
      if (this.running === null) this.next();
      else this.giveUpLater();
    });
  }

  giveUpLater() {
    if (!this.abandon || this.timer) return;
    const wait = Math.max(0, this.running + this.patience - performance.now());
    this.timer = setTimeout(() => {
      this.timer = 0;
      if (this.running !== null && this.waiting) this.abandon();
    }, wait);
  }

  async next() {
    const job = this.waiting;
    this.waiting = null;
    if (!job) return;
    this.running = performance.now();
    try {
      job.resolve(await this.perform(...job.args));
    } catch (error) {
      job.reject(error);
    }
    this.running = null;
    clearTimeout(this.timer);
    this.timer = 0;
    this.next();
  }
}
