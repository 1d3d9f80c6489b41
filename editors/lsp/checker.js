'use strict';
// Checks run one at a time on a worker thread. A newer text of a document supersedes its
// waiting check, and cancels its running one by ending the thread (a new one starts for the
// next check): a 4096 x 4096 picture's check never delays the check of the next keystroke.
const { Worker } = require('node:worker_threads');

class Checker {
  constructor(workerFile) {
    this.workerFile = workerFile;
    this.worker = null;
    this.current = null; // {key, resolve, onPart}
    this.waiting = new Map(); // key -> {files, resolve, onPart}
  }

  // Resolves to the thread's answer or {error}, or to null when a newer check of `key` replaced
  // it. What the thread sends before its answer ({part}) goes to `onPart` as it comes.
  check(key, files, onPart = () => {}) {
    this.waiting.get(key)?.resolve(null);
    return new Promise((resolve) => {
      this.waiting.set(key, { files, resolve, onPart });
      if (this.current?.key === key) this.cancelCurrent();
      this.pump();
    });
  }

  cancelCurrent() {
    const current = this.current;
    this.current = null;
    current.resolve(null);
    this.worker?.terminate();
    this.worker = null;
  }

  pump() {
    if (this.current || this.waiting.size === 0) return;
    const [key, job] = this.waiting.entries().next().value;
    this.waiting.delete(key);
    this.current = { key, resolve: job.resolve, onPart: job.onPart };
    this.thread().postMessage({ files: job.files });
  }

  thread() {
    if (this.worker) return this.worker;
    const worker = new Worker(this.workerFile);
    const finish = (answer) => {
      if (this.worker !== worker) return;
      const current = this.current;
      this.current = null;
      current?.resolve(answer);
      this.pump();
    };
    worker.on('message', (message) => {
      if (message.part === undefined) finish(message);
      else if (this.worker === worker) this.current?.onPart(message.part);
    });
    worker.on('error', (error) => finish({ error: String(error?.message ?? error) }));
    worker.on('exit', () => {
      if (this.worker !== worker) return;
      this.worker = null;
      const current = this.current;
      this.current = null;
      current?.resolve({ error: 'the checker ended' });
      this.pump();
    });
    this.worker = worker;
    return worker;
  }

  close() {
    this.worker?.terminate();
    this.worker = null;
  }
}

module.exports = { Checker };
