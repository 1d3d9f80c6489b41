// The page's side of the engine workers: one worker with one call at a time,
// and a pool that gives each call an idle worker, so that a long call holds up
// no later one. A call given an AbortSignal ends when it fires: its worker is
// stopped at once and replaced.
const ERROR_KINDS = { TypeError, RangeError };

export function abortError(signal) {
  const reason = signal?.reason;
  if (reason instanceof Error) return reason;
  return new DOMException('the call was stopped', 'AbortError');
}

export class EngineWorker {
  // `onStart(worker)` is heard each time a worker starts (again).
  constructor(url, { onStart = null } = {}) {
    this.url = url;
    this.onStart = onStart;
    this.nextId = 1;
    this.pending = new Map();
    this.start();
  }

  start() {
    this.worker = new Worker(this.url);
    this.onStart?.(this.worker);
    this.worker.onmessage = (event) => {
      const { id, result, error } = event.data;
      const call = this.pending.get(id);
      if (!call) return;
      this.pending.delete(id);
      if (error) call.reject(new (ERROR_KINDS[error.name] ?? Error)(error.message));
      else call.resolve(result);
    };
    // A worker that dies (out of memory, say) fails its calls and is started again.
    this.worker.onerror = (event) => {
      event.preventDefault?.();
      this.fail(new Error(`the engine worker failed${event.message ? `: ${event.message}` : ''}`));
      this.replace();
    };
  }

  fail(error) {
    for (const call of this.pending.values()) call.reject(error);
    this.pending.clear();
  }

  // Stops whatever the worker is doing and starts a fresh one.
  replace() {
    this.worker.terminate();
    this.start();
  }

  stop(error) {
    this.fail(error);
    this.replace();
  }

  get busy() {
    return this.pending.size > 0;
  }

  call(kind, payload = {}, { signal } = {}) {
    if (signal?.aborted) return Promise.reject(abortError(signal));
    const id = this.nextId++;
    return new Promise((resolve, reject) => {
      const done = () => signal?.removeEventListener('abort', onAbort);
      const onAbort = () => {
        if (this.pending.has(id)) this.stop(abortError(signal));
      };
      this.pending.set(id, {
        resolve: (value) => {
          done();
          resolve(value);
        },
        reject: (error) => {
          done();
          reject(error);
        },
      });
      signal?.addEventListener('abort', onAbort, { once: true });
      try {
        this.worker.postMessage({ id, kind, ...payload });
      } catch (error) {
        // a value the worker cannot receive, such as a function
        this.pending.delete(id);
        done();
        reject(new TypeError(`files cannot be sent to the engine: ${error.message}`));
      }
    });
  }
}

// Up to `max` workers, started as calls need them; calls beyond that wait in
// order for the next idle one.
export class WorkerPool {
  constructor(url, { max = 4 } = {}) {
    this.url = url;
    this.max = max;
    this.workers = [];
    this.queue = [];
  }

  call(kind, payload, { signal } = {}) {
    if (signal?.aborted) return Promise.reject(abortError(signal));
    return new Promise((resolve, reject) => {
      const job = { kind, payload, signal, resolve, reject };
      if (signal) {
        job.onAbort = () => {
          const at = this.queue.indexOf(job);
          if (at >= 0) {
            this.queue.splice(at, 1);
            reject(abortError(signal));
          }
        };
        signal.addEventListener('abort', job.onAbort, { once: true });
      }
      this.queue.push(job);
      this.next();
    });
  }

  next() {
    while (this.queue.length > 0) {
      let worker = this.workers.find((w) => !w.busy);
      if (!worker && this.workers.length < this.max) {
        worker = new EngineWorker(this.url);
        this.workers.push(worker);
      }
      if (!worker) return;
      const job = this.queue.shift();
      if (job.onAbort) job.signal.removeEventListener('abort', job.onAbort);
      worker
        .call(job.kind, job.payload, { signal: job.signal })
        .then(job.resolve, job.reject)
        .finally(() => this.next());
    }
  }
}
