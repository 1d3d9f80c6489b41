// The checker's thread: the engine runs here (the report and the run's record of each text, in
// one look), so that a long check never holds up the server. The engine reads the document's
// real folder itself, with the unsaved text standing for its config.txt. For a large picture
// the server has more of these threads each find the first fault in one band of the painting,
// and hands what they found to the look, which then paints nothing itself.
import { readFileSync, statSync } from 'node:fs';
import { parentPort } from 'node:worker_threads';
import { setFlagsFromString } from 'node:v8';
import { runInNewContext } from 'node:vm';
import { dirname } from 'node:path';
import { bandFaultFolder, check, reportFolder, runFolder, trace, traceFolder } from 'rulepaint-engine';

const LARGE_TEXT = 1024 * 1024;
setFlagsFromString('--expose-gc');
const collect = runInNewContext('gc');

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
  // Where the output went, as the engine resolved its name.
  const output = record.opens?.find((o) => o.role === 'output')?.path ?? null;
  return { stdout: done.stdout, status: done.status, output };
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
  try {
    if (message.warm) {
      await check({ 'config.txt': new Uint8Array(0) });
      parentPort.postMessage({ warm: true });
      return;
    }
    if (message.band) {
      const { files: { dir, config }, band, bands } = message.band;
      parentPort.postMessage({ band: await bandFaultFolder(dir, config, band, bands) });
      return;
    }
    const { files: { dir, config }, bands } = message;
    parentPort.postMessage(dir && isFolder(dir)
      ? await reportFolder(dir, config, { bands, handOver: true })
      : { report: await check({ 'config.txt': config }), trace: await trace({ 'config.txt': config }) });
    // As the server does after a large text: its copies here are collected at once.
    if (config.length >= LARGE_TEXT) collect();
  } catch (error) {
    parentPort.postMessage({ error: String(error?.message ?? error) });
  }
});
