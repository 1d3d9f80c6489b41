// The page's side of the engine worker: calls queue in the worker and each
// resolves; errors keep their kind (TypeError, RangeError).
const ERROR_KINDS = { TypeError, RangeError };

export class EngineClient {
  constructor(workerUrl) {
    this.worker = new Worker(workerUrl);
    this.pending = new Map();
    this.nextId = 1;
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
// the ones it replaced are dropped, and their promises resolve to null.
export class LatestOnly {
  constructor(perform) {
    this.perform = perform;
    this.running = false;
    this.waiting = null;
  }

  request(...args) {
    return new Promise((resolve, reject) => {
      if (this.waiting) this.waiting.resolve(null);
      this.waiting = { args, resolve, reject };
      if (!this.running) this.next();
    });
  }

  async next() {
    const job = this.waiting;
    this.waiting = null;
    if (!job) return;
    this.running = true;
    try {
      job.resolve(await this.perform(...job.args));
    } catch (error) {
      job.reject(error);
    }
    this.running = false;
    this.next();
  }
}
