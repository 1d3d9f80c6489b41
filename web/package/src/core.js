// run() and check() on one engine instance: each call in a fresh in-memory folder, one call at
// a time, and the file system left as it was after each.

import { clearRun, filesUnder, folderEntries, latin1Text, walk } from './folder.js';

// A picture larger than this is refused before the run, as a RangeError.
const MAX_PICTURE_BYTES = 512 * 1024 * 1024;

// The engine's status for a run it refused to paint (see web/engine/wasm_api.cpp).
const REFUSED = -2;

// Bytes field `k` of an engine result, one code point per byte.
function resultText(e, result, k) {
  const at = e._rp_bytes(result, k);
  return latin1Text(e.HEAPU8.subarray(at, at + e._rp_size(result, k)));
}

// `instantiate(moduleOptions)` resolves to an emscripten module of the engine.
export function engineCalls(instantiate) {
  // Bytes a run writes to /dev/stdout itself (an output named so) reach standard output
  // before the messages, which the tool gives out when it ends.
  let device = new Uint8Array(1024);
  let deviceLength = 0;
  const deviceByte = (byte) => {
    if (byte === null || byte === undefined) return;
    if (deviceLength === device.length) {
      const grown = new Uint8Array(device.length * 2);
      grown.set(device);
      device = grown;
    }
    device[deviceLength++] = byte;
  };
  let engine = null;
  const ready = () =>
    (engine ??= instantiate({ stdout: deviceByte, stderr: () => {}, print: () => {}, printErr: () => {} }).then((e) => {
      const systemPaths = new Set();
      walk(e.FS, '/', (path) => systemPaths.add(path));
      return { e, systemPaths };
    }));
  let runCount = 0;
  let queue = Promise.resolve();

  function perform({ e, systemPaths }, kind, files) {
    const { FS } = e;
    const entries = folderEntries(files);
    const folder = `/runs/${++runCount}`;
    FS.mkdirTree(folder);
    try {
      for (const [segments, bytes] of entries) {
        if (segments.length > 1) FS.mkdirTree(`${folder}/${segments.slice(0, -1).join('/')}`);
        FS.writeFile(`${folder}/${segments.join('/')}`, bytes);
      }
      FS.chdir(folder);
      if (kind === 'check' || kind === 'trace') {
        const result = kind === 'check' ? e._rp_report() : e._rp_look();
        try {
          return JSON.parse(resultText(e, result, 1));
        } finally {
          e._rp_free(result);
        }
      }
      deviceLength = 0;
      // The limit is decided on the header this very run reads.
      const result = e._rp_tool_run(MAX_PICTURE_BYTES);
      let status;
      let messages;
      try {
        status = e._rp_value(result, 0);
        if (status === REFUSED) {
          const bytes = 54 + 3 * e._rp_value(result, 3) * e._rp_value(result, 4);
          throw new RangeError(
            `the picture would take ${bytes} bytes (54 + 3 x width x height), more than the 512 MiB a run may paint here`,
          );
        }
        messages = resultText(e, result, 0);
      } finally {
        e._rp_free(result);
      }
      const stdout = latin1Text(device.subarray(0, deviceLength)) + messages;
      return { stdout, status, files: filesUnder(FS, folder) };
    } finally {
      clearRun(FS, systemPaths);
    }
  }

  const call = (kind) => (files) => {
    const result = queue.then(() => ready()).then((state) => perform(state, kind, files));
    queue = result.catch(() => {});
    return result;
  };
  return { run: call('run'), check: call('check'), trace: call('trace') };
}
