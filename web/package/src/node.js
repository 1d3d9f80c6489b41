// rulepaint's engine for Node: the .wasm beside this file is read here and handed to the
// engine, so nothing is fetched. run(), check() and trace() open no file of the disk; the
// *Folder calls read a real folder (the language server's checks) through the real file system,
// mounted read-only in use: the looks write nothing, and only runFolder() writes, as rulepaint.
import { openSync, readFileSync, readlinkSync, realpathSync } from 'node:fs';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';
import instantiate from './engine-glue.js';
import { bandFault, engineCalls, lookResult, reportAndTrace, setFolder, toolRun } from './core.js';
import { latin1Text } from './folder.js';

const here = fileURLToPath(new URL('.', import.meta.url));
let source = null;

// Where the engine's .wasm comes from (a path, a file: URL, or its bytes), before the first call;
// by default the file beside this module.
export function setEngineSource(where) {
  source = where;
}
const wasmBinary = () => {
  const where = source ?? new URL('./engine.wasm', import.meta.url);
  return where instanceof ArrayBuffer || ArrayBuffer.isView(where) ? where : readFileSync(where);
};

// The engine sees a process of its own: no handlers on the real one, no exit, and an empty
// standard input (a language server's input is its protocol).
let nullFd = null;
const engineProcess = {
  versions: process.versions,
  argv: [],
  env: {},
  platform: process.platform,
  hrtime: process.hrtime,
  // The real file system's open flags, for the mount of the host.
  binding: (name) => process.binding(name),
  on() {},
  exit(status) {
    throw new Error(`the engine ended with status ${status}`);
  },
  get stdin() {
    return { fd: (nullFd ??= openSync('/dev/null', 'r')) };
  },
};
const env = { process: engineProcess, require: createRequire(import.meta.url), __dirname: here, __filename: `${here}engine-glue.js` };

// The real file system at HOST. Its FIFOs, devices and sockets become nodes too, so that the
// engine can see what they are (it opens none of them); a link gives its own text.
function mountHost(e, host) {
  const { FS } = e;
  const { NODEFS } = FS.filesystems;
  const plain = NODEFS.createNode;
  NODEFS.createNode = (parent, name, mode, dev) => {
    if (FS.isDir(mode) || FS.isFile(mode) || FS.isLink(mode)) return plain(parent, name, mode, dev);
    const node = FS.createNode(parent, name, mode);
    node.node_ops = NODEFS.node_ops;
    node.stream_ops = NODEFS.stream_ops;
    return node;
  };
  NODEFS.node_ops.readlink = (node) => {
    try {
      return readlinkSync(NODEFS.realPath(node));
    } catch (error) {
      throw new FS.ErrnoError(NODEFS.convertNodeCode(error));
    }
  };
  FS.mkdir(host);
  FS.mount(NODEFS, { root: '/' }, host);
  return e;
}

let hostAt = null;
const calls = engineCalls((options) =>
  instantiate({ ...options, wasmBinary: wasmBinary() }, env).then((e) => mountHost(e, (hostAt = calls.HOST))),
);
export const { run, check, trace } = calls;

// The engine's name of the real folder `dir`.
function hostFolder(dir) {
  if (typeof dir !== 'string') throw new TypeError('the folder must be a path');
  return `${hostAt}${realpathSync(dir)}`.replace(/\/$/, '');
}

// `look(e)` at the real folder `dir` with `config` (bytes) standing for its config.txt, or the
// folder's own config.txt without it.
// `given`: the caller hands the bytes over (it neither reads nor changes them again), so they
// are taken without a copy.
function lookAtFolder(look, dir, config, given = false) {
  if (config !== undefined && !(config instanceof Uint8Array)) {
    return Promise.reject(new TypeError('config must be a Uint8Array'));
  }
  const copy = given ? config : config?.slice();
  return calls.enqueue(({ e }) => {
    const start = hostFolder(dir);
    let stand = `${start}/config.txt`;
    if (copy) {
      e.FS.mkdirTree('/buffer');
      // The copy is the file's own: no second copy in the file system.
      e.FS.writeFile('/buffer/config.txt', copy, { canOwn: true });
      stand = '/buffer/config.txt';
    }
    try {
      setFolder(e, { start, config: stand, host: hostAt, confined: false });
      return look(e);
    } finally {
      if (copy) e.FS.unlink('/buffer/config.txt');
    }
  });
}

export const checkFolder = (dir, config) => lookAtFolder((e) => lookResult(e, 'check'), dir, config);
export const traceFolder = (dir, config) => lookAtFolder((e) => lookResult(e, 'trace'), dir, config);

// The report and the record of one look at the folder, as checkFolder() and traceFolder() give
// them; with `bands` (what bandFaultFolder() found in every band, joined: {width, height, fault})
// the look takes their outcome in place of painting where it fits, and says the same.
export function reportFolder(dir, config, { bands, handOver = false } = {}) {
  if (bands !== undefined && !(Number.isInteger(bands?.width) && Number.isInteger(bands?.height))) {
    return Promise.reject(new TypeError('bands must give the width and height they painted'));
  }
  const given = bands && { width: bands.width, height: bands.height, fault: bands.fault ? { x: bands.fault.x | 0, y: bands.fault.y | 0 } : null };
  return lookAtFolder((e) => reportAndTrace(e, given), dir, config, handOver === true);
}

// The first fault of band `band` of `bands` of the look's painting (rows as the playground's
// bands cut them), each band on an engine of its own (a worker thread): {reached, width, height,
// fault: {x, y} | null}, y in file order (0 the first row written).
export function bandFaultFolder(dir, config, band, bands) {
  if (!Number.isInteger(band) || !Number.isInteger(bands) || bands < 1 || band < 0 || band >= bands) {
    return Promise.reject(new RangeError('band must be one of 0 to bands - 1'));
  }
  return lookAtFolder((e) => bandFault(e, band, bands), dir, config);
}

// rulepaint run in the real folder `dir` as the tool runs there: it writes what the tool writes.
// `file` (a path) stands for the folder's config.txt when given.
export function runFolder(dir, file) {
  return calls.enqueue(({ e }) => {
    const start = hostFolder(dir);
    const config = file === undefined ? `${start}/config.txt` : `${hostAt}${realpathSync(file)}`;
    setFolder(e, { start, config, host: hostAt, confined: false });
    const { status, messages } = toolRun(e);
    return { stdout: latin1Text(messages), stdoutBytes: messages, status };
  });
}
