// rulepaint's engine for Node: the .wasm beside this file is read here and handed to the
// engine, so nothing is fetched and no other file is opened.
import { readFileSync, openSync } from 'node:fs';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';
import instantiate from './engine-glue.js';
import { engineCalls } from './core.js';

const here = fileURLToPath(new URL('.', import.meta.url));
const wasmBinary = readFileSync(new URL('./engine.wasm', import.meta.url));

// The engine sees a process of its own: no handlers on the real one, no exit, and an empty
// standard input (a language server's input is its protocol).
let nullFd = null;
const engineProcess = {
  versions: process.versions,
  argv: [],
  env: {},
  platform: process.platform,
  hrtime: process.hrtime,
  on() {},
  exit(status) {
    throw new Error(`the engine ended with status ${status}`);
  },
  get stdin() {
    return { fd: (nullFd ??= openSync('/dev/null', 'r')) };
  },
};
const env = { process: engineProcess, require: createRequire(import.meta.url), __dirname: here, __filename: `${here}engine-glue.js` };

export const { run, check, trace } = engineCalls((options) => instantiate({ ...options, wasmBinary }, env));
