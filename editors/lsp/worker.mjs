// The checker's thread: the engine runs here (the report and the run's record of each text), so that a long check never holds up the server,
// which cancels a check that a newer text has made useless by ending this thread. The engine reads
// the document's real folder itself, with the unsaved text standing for its config.txt.
import { readFileSync, statSync } from 'node:fs';
import { parentPort } from 'node:worker_threads';
import { dirname, resolve } from 'node:path';
import { check, checkFolder, runFolder, trace, traceFolder } from 'rulepaint-engine';

// A document in a folder that does not exist (yet) is checked with no other file beside it.
const isFolder = (dir) => {
  try {
    return statSync(dir).isDirectory();
  } catch {
    return false;
  }
};

// A paint: rulepaint run on the saved file, standing for its folder's config.txt, which writes.
async function paint(file) {
  const dir = dirname(file);
  const done = await runFolder(dir, file);
  const record = await traceFolder(dir, new Uint8Array(readFileSync(file)));
  const output = record.names?.[1]?.name;
  return { stdout: done.stdout, status: done.status, output: output ? resolve(dir, output) : null };
}

parentPort.on('message', async (message) => {
  if (message.paint) {
    try {
      parentPort.postMessage(await paint(message.paint));
    } catch (error) {
      parentPort.postMessage({ error: String(error?.message ?? error) });
    }
    return;
  }
  const { files: { dir, config } } = message;
  try {
    const look = dir && isFolder(dir)
      ? { check: () => checkFolder(dir, config), trace: () => traceFolder(dir, config) }
      : { check: () => check({ 'config.txt': config }), trace: () => trace({ 'config.txt': config }) };
    // The report first, so that diagnostics show before the record is made.
    const report = await look.check();
    parentPort.postMessage({ part: { report } });
    // The report went with the part: the answer carries the record alone, not a second copy.
    parentPort.postMessage({ trace: await look.trace() });
  } catch (error) {
    parentPort.postMessage({ error: String(error?.message ?? error) });
  }
});
