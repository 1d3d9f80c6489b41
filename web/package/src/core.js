// run() and check() on one engine instance: each call in a fresh in-memory folder, one call at
// a time, and the file system left as it was after each.

// A picture larger than this is refused before the run, as a RangeError.
const MAX_PICTURE_BYTES = 512 * 1024 * 1024;

function nameSegments(name) {
  if (typeof name !== 'string') throw new TypeError(`file name ${String(name)} is not a string`);
  const segments = name.split('/');
  for (const segment of segments) {
    if (segment === '' || segment === '.' || segment === '..') {
      throw new TypeError(
        `file name ${JSON.stringify(name)}: names are relative, '/'-separated, with no empty, '.' or '..' part`,
      );
    }
    if (segment.includes('\0')) throw new TypeError(`file name ${JSON.stringify(name)} holds a NUL`);
  }
  return segments;
}

// `files` (an object or a Map from names to Uint8Array) as [[segments, bytes], ...], every name
// checked, and no name both a file and a folder of another.
function folderEntries(files) {
  if (files === null || typeof files !== 'object') {
    throw new TypeError('files must be an object (or a Map) from names to Uint8Array');
  }
  const pairs = files instanceof Map ? [...files.entries()] : Object.entries(files);
  const entries = [];
  const kinds = new Map();
  for (const [name, bytes] of pairs) {
    const segments = nameSegments(name);
    if (!(bytes instanceof Uint8Array)) throw new TypeError(`file ${name}: its contents must be a Uint8Array`);
    for (let i = 1; i < segments.length; ++i) {
      const folder = segments.slice(0, i).join('/');
      if (kinds.get(folder) === 'file') throw new TypeError(`${folder} is both a file and a folder`);
      kinds.set(folder, 'folder');
    }
    const path = segments.join('/');
    if (kinds.has(path)) throw new TypeError(`${path} is given twice or is also a folder`);
    kinds.set(path, 'file');
    entries.push([segments, bytes]);
  }
  return entries;
}

function latin1Text(bytes) {
  let text = '';
  for (let i = 0; i < bytes.length; i += 8192) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
  return text;
}

// Every entry below `path`; /proc/self/fd cannot be looked at and is passed by.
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
      const out = {};
      walk(FS, folder, (path, mode) => {
        if (FS.isFile(mode)) out[path.slice(folder.length + 1)] = FS.readFile(path);
      });
      return { stdout, status, files: out };
    } finally {
      // Whatever the call left anywhere goes (names in config.txt may leave the folder).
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
          // inside a folder already gone
        }
      }
    }
  }

  const call = (kind) => (files) => {
    const result = queue.then(() => ready()).then((state) => perform(state, kind, files));
    queue = result.catch(() => {});
    return result;
  };
  return { run: call('run'), check: call('check'), trace: call('trace') };
}
