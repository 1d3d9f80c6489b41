// The folder contract of run() and check(), for the package and the page alike:
// which names a caller may give, how a plain object or a Map becomes a list of
// files, and the walk over the engine's file system that finds what a run left.

// Where the Node build mounts the real file system for the language server's checks: never
// walked, never cleared.
export const HOST = '/host';

// Splits a relative, '/'-separated name into its segments, or throws a
// TypeError: an empty, '.' or '..' segment would name a place outside the
// folder, or the same file twice.
export function nameSegments(name) {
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

// Turns `files` (a plain object or a Map from names to Uint8Array) into
// [[segments, bytes], ...], checking every name and value and that no name
// is both a file and a folder of another.
export function folderEntries(files) {
  if (files === null || typeof files !== 'object') {
    throw new TypeError('files must be an object (or a Map) from names to Uint8Array');
  }
  const pairs = files instanceof Map ? [...files.entries()] : Object.entries(files);
  const entries = [];
  const kinds = new Map(); // path -> 'file' | 'folder'
  for (const [name, bytes] of pairs) {
    const segments = nameSegments(name);
    if (!(bytes instanceof Uint8Array)) throw new TypeError(`file ${name}: its contents must be a Uint8Array`);
    let folder = '';
    for (let i = 0; i + 1 < segments.length; ++i) {
      folder = i === 0 ? segments[0] : `${folder}/${segments[i]}`;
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

// One code point U+0000-U+00FF per byte, as run() gives stdout.
export function latin1Text(bytes) {
  let text = '';
  for (let i = 0; i < bytes.length; i += 8192) {
    text += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
  }
  return text;
}

// Every entry below `path` of an emscripten file system, /dev and /proc included (a run can
// write into them too), each visited with its path, mode and node; /proc/self/fd, which lists
// the open streams, cannot be looked at and is passed by. The walk goes from node to node, not
// by looking every path up again from the root, so a deep tree costs time linear in its size.
export function walk(FS, path, visit, node = FS.lookupPath(path, { follow: false }).node) {
  const dir = FS.isMountpoint(node) ? node.mounted.root : node;
  let names;
  try {
    names = dir.contents && typeof dir.contents === 'object' && !(dir.contents instanceof Uint8Array)
      ? Object.keys(dir.contents)
      : FS.readdir(path).filter((name) => name !== '.' && name !== '..');
  } catch {
    return;
  }
  for (const name of names) {
    const child = path === '/' ? `/${name}` : `${path}/${name}`;
    if (child === HOST) continue;
    let childNode;
    try {
      childNode = dir.contents?.[name] ?? FS.lookupPath(child, { follow: false }).node;
    } catch {
      continue;
    }
    const mode = FS.isMountpoint(childNode) ? childNode.mounted.root.mode : childNode.mode;
    visit(child, mode, childNode);
    if (FS.isDir(mode)) walk(FS, child, visit, childNode);
  }
}

// Every regular file under `folder`, by its name there, in an object without a prototype, so
// that a file named __proto__ or constructor is kept as any other. A file in memory hands over
// its own bytes (the folder is cleared after the call, so nothing else holds them), trimmed to
// its length when its storage has room to spare; any other is read.
export function filesUnder(FS, folder) {
  const files = Object.create(null);
  walk(FS, folder, (path, mode, node) => {
    if (!FS.isFile(mode)) return;
    const { contents, usedBytes } = node;
    files[path.slice(folder.length + 1)] =
      contents instanceof Uint8Array
        ? contents.length === usedBytes
          ? contents
          : contents.slice(0, usedBytes)
        : FS.readFile(path);
  });
  return files;
}

// Removes whatever a call left anywhere beyond `systemPaths` (names in config.txt may leave
// the folder), so that each call starts from the same file system: node by node, deepest first.
export function clearRun(FS, systemPaths) {
  FS.chdir('/');
  const added = [];
  walk(FS, '/', (path, mode, node) => {
    if (!systemPaths.has(path)) added.push([path, mode, node]);
  });
  for (const [path, mode, node] of added.reverse()) {
    try {
      if (FS.isMountpoint(node)) continue;
      const { parent } = node;
      if (FS.isDir(mode)) parent.node_ops.rmdir(parent, node.name);
      else parent.node_ops.unlink(parent, node.name);
      FS.destroyNode(node);
    } catch {
      // an entry the file system keeps (or inside a folder already gone)
      void path;
    }
  }
}

// Makes the files of `entries` ([[segments, bytes], ...]) below the folder `folder`, node by
// node: each folder once, each file holding its bytes (the caller's own copy) as they are.
export function makeFiles(FS, folder, entries) {
  const { MEMFS } = FS.filesystems;
  const root = FS.lookupPath(folder).node;
  const folders = new Map([['', root]]);
  for (const [segments, bytes] of entries) {
    let at = root;
    let key = '';
    for (let i = 0; i < segments.length - 1; ++i) {
      key += `/${segments[i]}`;
      let next = folders.get(key);
      if (!next) {
        next = MEMFS.node_ops.mknod(at, segments[i], 0o40777, 0);
        folders.set(key, next);
      }
      at = next;
    }
    const file = MEMFS.node_ops.mknod(at, segments[segments.length - 1], 0o100666, 0);
    file.contents = bytes;
    file.usedBytes = bytes.length;
  }
}
