// The checker's thread: the engine runs here (the report and the run's record of each text), so that a long check never holds up the server,
// which cancels a check that a newer text has made useless by ending this thread.
import { parentPort } from 'node:worker_threads';
import { check, trace } from 'rulepaint-engine';

parentPort.on('message', async ({ files }) => {
  try {
    // The report first, so that diagnostics show before the record is made.
    const report = await check(files);
    parentPort.postMessage({ part: { report } });
    parentPort.postMessage({ report, trace: await trace(files) });
  } catch (error) {
    parentPort.postMessage({ error: String(error?.message ?? error) });
  }
});
