// The checker's thread: the engine runs here, so that a long check never holds up the server,
// which cancels a check that a newer text has made useless by ending this thread.
import { parentPort } from 'node:worker_threads';
import { check } from 'rulepaint-engine';

parentPort.on('message', async ({ files }) => {
  try {
    parentPort.postMessage({ report: await check(files) });
  } catch (error) {
    parentPort.postMessage({ error: String(error?.message ?? error) });
  }
});
