// run(), check() and trace() on one engine instance: each call in a fresh in-memory folder, one
// call at a time, and the file system left as it was after each. The engine resolves every name
// itself, as the tool does; a name that leaves the call's folder is refused with an Error.

import { clearRun, filesUnder, folderEntries, latin1Text, makeFiles, walk, HOST } from './folder.js';

// A picture larger than this is refused before the run, as a RangeError.
const MAX_PICTURE_BYTES = 512 * 1024 * 1024;

// The engine's status for a run it refused to paint (see web/engine/wasm_api.cpp).
const REFUSED = -2;
// The byte field of a result that says why the call cannot be answered.
const REFUSAL = 5;

// Bytes field `k` of an engine result.
function resultBytes(e, result, k) {
  const at = e._rp_bytes(result, k);
  return e.HEAPU8.subarray(at, at + e._rp_size(result, k));
}
const resultText = (e, result, k) => latin1Text(resultBytes(e, result, k));

// The devices a run may name beside the engine's own /dev/null, /dev/random and /dev/urandom,
// made to behave as Linux's: /dev/zero reads zeros, /dev/full reads zeros and refuses writes.
function addDevices(FS) {
  // Folders whose entries know no prototype, so that a file named __proto__ is a file.
  const { MEMFS } = FS.filesystems;
  MEMFS.ops_table.dir.node.readdir = (node) => ['.', '..', ...Object.keys(node.contents)];
  const plain = MEMFS.createNode;
  MEMFS.createNode = (...args) => {
    const node = plain(...args);
    if (FS.isDir(node.mode)) node.contents = Object.assign(Object.create(null), node.contents);
    return node;
  };
  walk(FS, '/', (path, mode, node) => {
    if (FS.isDir(mode) && node.mount.type === MEMFS && !FS.isMountpoint(node)) {
      node.contents = Object.assign(Object.create(null), node.contents);
    }
  });
  FS.root.contents = Object.assign(Object.create(null), FS.root.contents);
  // A file written in pieces doubles its storage when it must grow (the file system's own
  // growth, an eighth at a time past 1 MiB, copies a picture's bytes dozens of times).
  MEMFS.expandFileStorage = (node, wanted) => {
    const had = node.contents ? node.contents.length : 0;
    if (had >= wanted) return;
    // A presized file grows to its full size at once (its first write replaces its storage).
    const grown = new Uint8Array(Math.max(wanted, had * 2, 256, node.presized ?? 0));
    if (node.usedBytes > 0) grown.set(node.contents.subarray(0, node.usedBytes));
    node.contents = grown;
  };
  FS.createDevice('/dev', 'zero', () => 0, () => {});
  FS.createDevice('/dev', 'full', () => 0, () => {
    throw new Error('no space left on device');
  });
  // A link's own text, as readlink(2) gives it: the engine's walker resolves it part by part
  // (the file system's own readlink makes it absolute by shortening "..").
  FS.readlink = (path) => {
    const { node } = FS.lookupPath(path);
    if (!node.node_ops.readlink) throw new FS.ErrnoError(28);
    return node.node_ops.readlink(node);
  };
}

// Gives the file at `path` room for `bytes` at once, when it is a file in memory (the output,
// just opened): its writes then never grow it.
function presize(FS, path, bytes) {
  if (bytes > MAX_PICTURE_BYTES) return;
  let node;
  try {
    ({ node } = FS.lookupPath(path));
  } catch {
    return;
  }
  if (!FS.isFile(node.mode) || node.mount.type !== FS.filesystems.MEMFS) return;
  node.presized = bytes;
  const had = node.contents?.length ?? 0;
  if (had >= bytes || node.usedBytes === 0) return;
  const room = new Uint8Array(bytes);
  room.set(node.contents.subarray(0, node.usedBytes));
  node.contents = room;
}

// A C string in the engine's memory, freed by the caller.
function cString(e, text) {
  const bytes = new TextEncoder().encode(text);
  const at = e._malloc(bytes.length + 1);
  e.HEAPU8.set(bytes, at);
  e.HEAPU8[at + bytes.length] = 0;
  return at;
}

// Where the engine resolves the next call's names: `start`, with `config` for its config.txt,
// `host` the mount of the real file system (or ''), confined or not.
export function setFolder(e, { start, config, host = '', confined }) {
  const texts = [start, config, host].map((t) => cString(e, t));
  try {
    e._rp_folder(texts[0], texts[1], texts[2], confined ? 1 : 0);
  } finally {
    texts.forEach((t) => e._free(t));
  }
}

// Throws the Error of a call the engine could not answer.
function refuseIfAsked(e, result) {
  if (e._rp_size(result, REFUSAL) > 0) throw new Error(`rulepaint-engine: ${resultText(e, result, REFUSAL)}`);
}

// The report and the record of a look, parsed.
export function lookResult(e, kind) {
  const result = kind === 'check' ? e._rp_report() : e._rp_look();
  try {
    refuseIfAsked(e, result);
    return JSON.parse(resultText(e, result, 1));
  } finally {
    e._rp_free(result);
  }
}

// The report and the record it was read from, in one look; `bands` is what a look painted in
// bands found (see bandFault), taken in place of painting where it fits.
export function reportAndTrace(e, bands) {
  const result = bands
    ? e._rp_report_banded(bands.width, bands.height, bands.fault ? bands.fault.x : -1, bands.fault ? bands.fault.y : 0)
    : e._rp_report();
  try {
    refuseIfAsked(e, result);
    return { report: JSON.parse(resultText(e, result, 1)), trace: JSON.parse(resultText(e, result, 2)) };
  } finally {
    e._rp_free(result);
  }
}

// The first fault in band `band` of `bands` of a look's painting: {reached, width, height,
// fault: {x, y} or null}, y in file order.
export function bandFault(e, band, bands) {
  const result = e._rp_look_band(band, bands);
  try {
    refuseIfAsked(e, result);
    const value = (i) => e._rp_value(result, i);
    return { reached: value(0) === 1, width: value(3), height: value(4), fault: value(1) ? { x: value(2), y: value(5) } : null };
  } finally {
    e._rp_free(result);
  }
}

// A whole run: status, what it printed (as bytes) and the picture's size, or a RangeError.
export function toolRun(e) {
  // The limit is decided on the header this very run reads.
  const result = e._rp_tool_run(MAX_PICTURE_BYTES);
  try {
    refuseIfAsked(e, result);
    const status = e._rp_value(result, 0);
    if (status === REFUSED) {
      const bytes = 54 + 3 * e._rp_value(result, 3) * e._rp_value(result, 4);
      throw new RangeError(
        `the picture would take ${bytes} bytes (54 + 3 x width x height), more than the 512 MiB a run may paint here`,
      );
    }
    return { status, messages: resultBytes(e, result, 0).slice() };
  } finally {
    e._rp_free(result);
  }
}

// Bytes a run writes to /dev/stdout itself (an output named so) reach standard output before
// the messages, which the tool gives out when it ends.
function deviceCollector() {
  let bytes = new Uint8Array(1024);
  let length = 0;
  return {
    byte(value) {
      if (value === null || value === undefined) return;
      if (length === bytes.length) {
        const grown = new Uint8Array(bytes.length * 2);
        grown.set(bytes);
        bytes = grown;
      }
      bytes[length++] = value;
    },
    reset() {
      length = 0;
    },
    taken: () => bytes.subarray(0, length),
  };
}

// `instantiate(moduleOptions)` resolves to an emscripten module of the engine.
export function engineCalls(instantiate) {
  const device = deviceCollector();
  let engine = null;
  const ready = () => {
    engine ??= instantiate({ stdout: (b) => device.byte(b), stderr: () => {}, print: () => {}, printErr: () => {} })
      .then((e) => {
        addDevices(e.FS);
        e.presize = (path, bytes) => presize(e.FS, path, bytes);
        const systemPaths = new Set();
        walk(e.FS, '/', (path) => systemPaths.add(path));
        return { e, systemPaths };
      })
      .catch((error) => {
        // A failed load is not kept: the next call tries again.
        engine = null;
        throw error;
      });
    return engine;
  };
  let runCount = 0;
  let queue = Promise.resolve();

  // `job(e, folder)` in a fresh folder holding `entries`, the folder cleared after.
  function inFolder({ e, systemPaths }, entries, job) {
    const { FS } = e;
    const folder = `/runs/${++runCount}`;
    FS.mkdirTree(folder);
    try {
      // The bytes are the call's own copy: the file system may keep them.
      makeFiles(FS, folder, entries);
      FS.chdir(folder);
      setFolder(e, { start: folder, config: `${folder}/config.txt`, confined: true });
      return job(e, folder);
    } finally {
      clearRun(FS, systemPaths);
    }
  }

  function perform(state, kind, entries) {
    return inFolder(state, entries, (e, folder) => {
      if (kind === 'check' || kind === 'trace') return lookResult(e, kind);
      device.reset();
      const { status, messages } = toolRun(e);
      const taken = device.taken();
      const stdoutBytes = new Uint8Array(taken.length + messages.length);
      stdoutBytes.set(taken);
      stdoutBytes.set(messages, taken.length);
      return { stdout: latin1Text(stdoutBytes), stdoutBytes, status, files: filesUnder(e.FS, folder) };
    });
  }

  // The inputs are taken (names checked, bytes copied) when the call is made, not when it starts.
  const enqueue = (work) => {
    const result = queue.then(() => ready()).then(work);
    queue = result.catch(() => {});
    return result;
  };
  const call = (kind) => (files) => {
    let entries;
    try {
      entries = folderEntries(files).map(([segments, bytes]) => [segments, bytes.slice()]);
    } catch (error) {
      return Promise.reject(error);
    }
    return enqueue((state) => perform(state, kind, entries));
  };
  return { run: call('run'), check: call('check'), trace: call('trace'), enqueue, HOST };
}
