// The folder contract shared by run() and check(): which names a caller may
// give and how a plain object or a Map becomes a list of files.

export { nameSegments, folderEntries, latin1Text } from '../package/src/folder.js';

// The bytes of a JavaScript string of code points U+0000-U+00FF, one per byte.
export function latin1Bytes(text) {
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
  return bytes;
}
