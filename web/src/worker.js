// The Web Worker that runs the engine, one call at a time, each in a fresh
// in-memory folder. Messages: {id, kind: 'run' | 'check' | 'inspect', files,
// x, y}; answers: {id, result} or {id, error: {name, message}}.
import { folderEntries, latin1Text } from './files.js';

/* global createRulepaintEngine */
importScripts('engine.js');

// A picture larger than this is refused before the run, as a RangeError.
const MAX_PICTURE_BYTES = 512 * 1024 * 1024;

// Bytes a run writes to /dev/stdout itself (an output named so): they reach
// standard output during the run, before the messages, which the tool's
// buffered stdout gives out when it ends.
let device = new Uint8Array(1024);
let deviceLength = 0;
function deviceByte(byte) {
  if (byte === null || byte === undefined) return;
  if (deviceLength === device.length) {
    const grown = new Uint8Array(device.length * 2);
    grown.set(device);
    device = grown;
  }
  device[deviceLength++] = byte;
}

const enginePromise = createRulepaintEngine({
  stdout: deviceByte,
  stderr: () => {},
  locateFile: (name) => name,
});

// What the latest call printed, byte for byte: one code point per byte.
function printed(engine) {
  const at = engine._rp_printed_data();
  const messages = latin1Text(engine.HEAPU8.subarray(at, at + engine._rp_printed_size()));
  return latin1Text(device.subarray(0, deviceLength)) + messages;
}

let runCount = 0;
let systemPaths = null; // everything in the file system before the first run

// Every entry below `path`, /dev and /proc included: a run can write into
// them too. /proc/self/fd, which lists the open streams, cannot be looked at
// and is passed by.
function walk(FS, path, visit) {
  for (const name of FS.readdir(path)) {
    if (name === '.' || name === '..') continue;
    const child = path === '/' ? `/${name}` : `${path}/${name}`;
    let mode;
    try {
      mode = FS.lstat(child).mode;
    } catch {
      continue;
    }
    visit(child, mode);
    if (FS.isDir(mode)) walk(FS, child, visit);
  }
}

function makeFolder(FS, entries) {
  const folder = `/runs/${++runCount}`;
  FS.mkdirTree(folder);
  for (const [segments, bytes] of entries) {
    if (segments.length > 1) FS.mkdirTree(`${folder}/${segments.slice(0, -1).join('/')}`);
    FS.writeFile(`${folder}/${segments.join('/')}`, bytes);
  }
  FS.chdir(folder);
  return folder;
}

// Every regular file under the folder, a fresh Uint8Array each.
function filesUnder(FS, folder) {
  const files = {};
  walk(FS, folder, (path, mode) => {
    if (FS.isFile(mode)) files[path.slice(folder.length + 1)] = FS.readFile(path);
  });
  return files;
}

// Removes whatever the run left anywhere (names in config.txt may leave the
// folder), so that each call starts from the same file system.
function clearRun(FS) {
  FS.chdir('/');
  const added = [];
  walk(FS, '/', (path, mode) => {
    if (!systemPaths.has(path)) added.push([path, mode]);
  });
  for (const [path, mode] of added.reverse()) {
    try {
      if (FS.isDir(mode)) FS.rmdir(path);
      else FS.unlink(path);
    } catch {
      // an entry inside a folder already gone
    }
  }
}

async function perform(message) {
  const engine = await enginePromise;
  const { FS } = engine;
  if (systemPaths === null) {
    systemPaths = new Set();
    walk(FS, '/', (path) => systemPaths.add(path));
  }
  const entries = folderEntries(message.files);
  const folder = makeFolder(FS, entries);
  try {
    if (message.kind === 'run') {
      if (engine._rp_picture_bytes() > MAX_PICTURE_BYTES) {
        throw new RangeError(
          `the picture would take ${engine._rp_picture_bytes()} bytes (54 + 3 x width x height), more than the 512 MiB a run may paint here`,
        );
      }
      deviceLength = 0;
      const status = engine._rp_run();
      return { stdout: printed(engine), status, files: filesUnder(FS, folder) };
    }
    if (message.kind === 'check') {
      if (!engine._rp_check) throw new Error('this engine was built without the checker');
      return JSON.parse(engine.UTF8ToString(engine._rp_check()));
    }
    if (message.kind === 'inspect') {
      if (!engine._rp_inspect) throw new Error('this engine was built without the inspector');
      return JSON.parse(engine.UTF8ToString(engine._rp_inspect(message.x, message.y)));
    }
    throw new TypeError(`unknown call ${message.kind}`);
  } finally {
    clearRun(FS);
  }
}

self.onmessage = async (event) => {
  const message = event.data;
  try {
    const result = await perform(message);
    const transfer = result && result.files ? Object.values(result.files).map((bytes) => bytes.buffer) : [];
    self.postMessage({ id: message.id, result }, transfer);
  } catch (error) {
    self.postMessage({ id: message.id, error: { name: error?.name ?? 'Error', message: String(error?.message ?? error) } });
  }
};
