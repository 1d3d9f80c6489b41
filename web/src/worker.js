// A Web Worker with an engine of its own, one call at a time. Messages: {id,
// kind: 'run' | 'read-header' | 'band' | 'map' | 'check' | 'look' | 'inspect',
// files, ...} and {id, kind: 'header', width, height} (a template's header);
// answers: {id, result} or {id, error: {name, message}}. {kind: 'display',
// port} names the worker that draws the bands, and has no answer. A band,
// the map and the inspector take `header`, what 'read-header' read for their
// paint, so that every worker sees the one header of that paint.
import { folderEntries, latin1Text } from './files.js';
import { clearRun, filesUnder, walk } from '../package/src/folder.js';

/* global createRulepaintEngine */
importScripts('engine.js');

// A picture larger than this is not painted here (decided on the header the
// run itself read), as a RangeError.
const MAX_PICTURE_BYTES = 512 * 1024 * 1024;
const REFUSED = -2;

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

function tooLarge(width, height) {
  const bytes = 54 + 3 * width * height;
  return new RangeError(
    `the picture would take ${bytes} bytes (54 + 3 x ${width} x ${height}), more than the 512 MiB a run may paint here`,
  );
}

let runCount = 0;
let systemPaths = null; // everything in the file system before the first run

function makeFolder(FS, folder, entries) {
  FS.mkdirTree(folder);
  const made = [];
  for (const [segments, bytes] of entries) {
    for (let i = 1; i < segments.length; ++i) {
      const path = `${folder}/${segments.slice(0, i).join('/')}`;
      if (!FS.analyzePath(path).exists) {
        FS.mkdir(path);
        made.push(path);
      }
    }
    const path = `${folder}/${segments.join('/')}`;
    FS.writeFile(path, bytes);
    made.push(path);
  }
  FS.chdir(folder);
  return made;
}

// A whole run: what it printed, its status and every file it left.
function wholeRun(engine, entries) {
  const { FS } = engine;
  const folder = `/runs/${++runCount}`;
  makeFolder(FS, folder, entries);
  try {
    deviceLength = 0;
    const result = engine._rp_tool_run(MAX_PICTURE_BYTES);
    try {
      const status = engine._rp_value(result, 0);
      if (status === REFUSED) throw tooLarge(engine._rp_value(result, 3), engine._rp_value(result, 4));
      const at = engine._rp_bytes(result, 0);
      const messages = latin1Text(engine.HEAPU8.subarray(at, at + engine._rp_size(result, 0)));
      return { stdout: latin1Text(device.subarray(0, deviceLength)) + messages, status, files: filesUnder(FS, folder) };
    } finally {
      engine._rp_free(result);
    }
  } finally {
    clearRun(FS, systemPaths);
  }
}

// Calls `call(at, size)` with the handed header in the engine's memory
// (size -1: none handed).
function withHandedHeader(engine, header, call) {
  if (!header) return call(0, -1);
  const at = engine._malloc(Math.max(1, header.length));
  try {
    engine.HEAPU8.set(header, at);
    return call(at, header.length);
  } finally {
    engine._free(at);
  }
}

// The calls that write nothing but what they are given (a band's run removes
// an output it made): the folder is emptied again file by file.
function inFolder(engine, entries, call) {
  const { FS } = engine;
  const made = makeFolder(FS, '/live', entries);
  try {
    const result = call();
    try {
      // Copied out before the result is freed: freeing writes into its memory.
      const fields = Array.from({ length: 5 }, (_, k) => {
        const at = engine._rp_bytes(result, k);
        return engine.HEAPU8.slice(at, at + engine._rp_size(result, k));
      });
      const values = Array.from({ length: 8 }, (_, i) => engine._rp_value(result, i));
      return { values, bytes: (k) => fields[k] };
    } finally {
      engine._rp_free(result);
    }
  } finally {
    FS.chdir('/');
    for (const path of made.reverse()) {
      try {
        if (FS.isDir(FS.lstat(path).mode)) FS.rmdir(path);
        else FS.unlink(path);
      } catch {
        // gone already
      }
    }
  }
}

async function perform(message) {
  const engine = await enginePromise;
  if (systemPaths === null) {
    systemPaths = new Set();
    walk(engine.FS, '/', (path) => systemPaths.add(path));
  }
  if (message.kind === 'header') {
    const result = engine._rp_template(message.width, message.height);
    try {
      const at = engine._rp_bytes(result, 1);
      return { header: engine.HEAPU8.slice(at, at + engine._rp_size(result, 1)) };
    } finally {
      engine._rp_free(result);
    }
  }
  const entries = folderEntries(message.files);
  switch (message.kind) {
    case 'run':
      return wholeRun(engine, entries);
    case 'read-header': {
      const { values, bytes } = inFolder(engine, entries, () => engine._rp_header());
      return { opened: values[0] === 1, regular: values[1] === 1, width: values[2], height: values[3], header: bytes(0) };
    }
    case 'band': {
      const { values, bytes } = withHandedHeader(engine, message.header, (at, size) =>
        inFolder(engine, entries, () => engine._rp_band(message.band, message.bands, MAX_PICTURE_BYTES, at, size)),
      );
      const [status, ending, , width, height, finished, hasHeader, outputOpened] = values;
      return {
        band: message.band,
        bands: message.bands,
        status,
        ending,
        width,
        height,
        finished,
        header: hasHeader ? bytes(3) : null,
        outputOpened: outputOpened === 1,
        printed: latin1Text(bytes(0)),
        fault: latin1Text(bytes(1)),
        rgba: bytes(2),
        output: latin1Text(bytes(4)),
      };
    }
    case 'map': {
      const { values, bytes } = withHandedHeader(engine, message.header, (at, size) =>
        inFolder(engine, entries, () => engine._rp_map(message.band, message.bands, MAX_PICTURE_BYTES, at, size)),
      );
      if (values[0] === REFUSED) throw new Error('the run stops before it paints, or its picture is too large to map');
      return { codes: bytes(2), width: values[3], height: values[4] };
    }
    case 'check': {
      const { bytes } = inFolder(engine, entries, () => engine._rp_report());
      return JSON.parse(new TextDecoder().decode(bytes(1)));
    }
    case 'look': {
      // The checker's report and the record of the run it was read from.
      const { bytes } = inFolder(engine, entries, () => engine._rp_report());
      const text = (k) => JSON.parse(new TextDecoder().decode(bytes(k)));
      return { report: text(1), trace: text(2) };
    }
    case 'inspect': {
      const { values, bytes } = withHandedHeader(engine, message.header, (at, size) =>
        inFolder(engine, entries, () => engine._rp_pixel(message.x, message.y, MAX_PICTURE_BYTES, at, size)),
      );
      if (values[0] === REFUSED) return { rule: null, stops: true };
      const branch = [null, 'then', 'else'][values[1]];
      const fault = latin1Text(bytes(1));
      return { rule: values[0], branch, colour: values.slice(2, 5), fault: fault === '' ? null : fault };
    }
    default:
      throw new TypeError(`unknown call ${message.kind}`);
  }
}

// Where a band also goes: the worker that draws the picture (none for calls
// that only want the bytes).
let display = null;

self.onmessage = async (event) => {
  const message = event.data;
  if (message.kind === 'display') {
    display = message.port;
    return;
  }
  try {
    const result = await perform(message);
    const transfer = [];
    if (result?.files) transfer.push(...Object.values(result.files).map((bytes) => bytes.buffer));
    if (result?.rgba) transfer.push(result.rgba.buffer);
    if (message.kind === 'band' && display && message.paint !== undefined) {
      // The pixels go to the display, which draws them and passes them on to
      // the page; the page hears the rest at once.
      const painted = result.header !== null && result.status !== REFUSED;
      display.postMessage({ id: message.paint, band: result.band, bands: result.bands, width: result.width, height: result.height, painted, fault: result.fault !== '', rgba: result.rgba }, [result.rgba.buffer]);
      result.rgba = null;
      transfer.length = 0;
    }
    self.postMessage({ id: message.id, result }, transfer);
  } catch (error) {
    self.postMessage({ id: message.id, error: { name: error?.name ?? 'Error', message: String(error?.message ?? error) } });
  }
};
