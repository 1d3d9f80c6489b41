'use strict';
// The server's own reading of the protocol's frames and of its lifecycle rules, in front of the
// protocol library (which stops answering for good after one bad header, and buffers whatever
// length a header names). A bad header is logged and its message dropped: reading goes on at
// the next "Content-Length:". A message longer than MAX_MESSAGE_BYTES is logged and skipped
// as it streams past, never held. Requests before `initialize`, a second `initialize`, and
// changes that are not newer than the document's version are answered or dropped here.
const { AbstractMessageReader } = require('vscode-languageserver/node');

const MAX_MESSAGE_BYTES = 64 * 1024 * 1024;
const MAX_HEADER_BYTES = 8 * 1024;
const HEADER_END = Buffer.from('\r\n\r\n');
const LENGTH_FIELD = Buffer.from('Content-Length:');

// The protocol's error codes.
const SERVER_NOT_INITIALIZED = -32002;
const INVALID_REQUEST = -32600;

class FrameReader extends AbstractMessageReader {
  // `log(text)` says what was dropped; `answer(message)` writes a response of our own;
  // `refused(uri, bytes)` is told of a document's open or change that was too long to read.
  constructor(stream, { log, answer, refused = () => {} }) {
    super();
    this.stream = stream;
    this.log = log;
    this.answer = answer;
    this.refused = refused;
    this.skipped = null; // the first bytes of the message being skipped, and its length
    this.buffered = [];
    this.bufferedBytes = 0;
    this.skipping = 0; // bytes of a refused message still to pass
    this.bodyBytes = -1; // length of the body being read, or -1 while reading a header
    this.lost = false; // after a bad header: what comes before the next "Content-Length:" goes
    this.initialized = false;
    this.shutdown = false;
    this.versions = new Map(); // uri -> the newest version taken
  }

  listen(callback) {
    this.callback = callback;
    const onData = (chunk) => this.feed(chunk);
    const onEnd = () => this.fireClose();
    this.stream.on('data', onData);
    this.stream.on('end', onEnd);
    this.stream.on('error', (error) => this.fireError(error));
    return { dispose: () => { this.stream.off('data', onData); this.stream.off('end', onEnd); } };
  }

  take(bytes) {
    const all = this.buffered.length === 1 ? this.buffered[0] : Buffer.concat(this.buffered, this.bufferedBytes);
    const taken = all.subarray(0, bytes);
    const rest = all.subarray(bytes);
    this.buffered = rest.length ? [rest] : [];
    this.bufferedBytes = rest.length;
    return taken;
  }

  // Keeps the first bytes of a skipped message: they name its method and document.
  noteSkipped(bytes) {
    if (!this.skipped || this.skipped.head.length >= 4096) return;
    this.skipped.head = Buffer.concat([this.skipped.head, bytes.subarray(0, 4096 - this.skipped.head.length)]);
    if (this.skipped.head.length < 4096 && this.skipping > 0) return;
    const head = this.skipped.head.toString('utf8');
    const method = /"method"\s*:\s*"textDocument\/did(Open|Change)"/.exec(head);
    const uri = /"uri"\s*:\s*"((?:[^"\\]|\\.)*)"/.exec(head);
    if (method && uri) {
      try {
        this.refused(JSON.parse(`"${uri[1]}"`), this.skipped.length);
      } catch {
        // a name that is no JSON string: nothing to tell
      }
    }
    this.skipped.head = Buffer.alloc(4096);
  }

  feed(chunk) {
    if (this.skipping > 0) {
      const passed = Math.min(this.skipping, chunk.length);
      this.skipping -= passed;
      this.noteSkipped(chunk.subarray(0, passed));
      chunk = chunk.subarray(passed);
      if (chunk.length === 0) return;
    }
    this.buffered.push(chunk);
    this.bufferedBytes += chunk.length;
    for (;;) {
      if (this.bodyBytes < 0 && !this.readHeader()) return;
      if (this.skipping > 0) {
        // What is buffered of a refused message goes at once; the rest as it comes.
        const passed = Math.min(this.skipping, this.bufferedBytes);
        const taken = this.take(passed);
        this.skipping -= passed;
        this.noteSkipped(taken);
        if (this.skipping > 0) return;
        continue;
      }
      if (this.bufferedBytes < this.bodyBytes) return;
      const body = this.take(this.bodyBytes);
      this.bodyBytes = -1;
      this.deliver(body);
    }
  }

  // Reads one header if it is all here: true when a body's length is known (or a message is
  // being skipped), false to wait for more bytes.
  readHeader() {
    let all = this.buffered.length === 1 ? this.buffered[0] : Buffer.concat(this.buffered, this.bufferedBytes);
    this.buffered = all.length ? [all] : [];
    if (this.lost) {
      this.resync(all);
      if (this.lost) return false;
      all = this.buffered[0];
    }
    const end = all.indexOf(HEADER_END);
    if (end < 0 || end > MAX_HEADER_BYTES) {
      if (end < 0 && all.length <= MAX_HEADER_BYTES) return false;
      this.log(`a header of more than ${MAX_HEADER_BYTES} bytes: dropped up to the next Content-Length`);
      this.take(1);
      this.lost = true;
      return this.readHeader();
    }
    const fields = all.subarray(0, end).toString('latin1').split('\r\n');
    let length = null;
    for (const field of fields) {
      const m = /^content-length:[ \t]*(.*?)[ \t]*$/i.exec(field);
      if (m) length = /^[0-9]{1,16}$/.test(m[1]) ? Number(m[1]) : NaN;
    }
    if (length === null || Number.isNaN(length)) {
      this.take(end + HEADER_END.length);
      this.log(`a message header without a valid Content-Length (${JSON.stringify(fields.join(' | ').slice(0, 200))}): the message is dropped`);
      this.lost = true;
      return this.readHeader();
    }
    this.take(end + HEADER_END.length);
    if (length > MAX_MESSAGE_BYTES) {
      this.log(`a message of ${length} bytes, more than the ${MAX_MESSAGE_BYTES} this server reads: it is skipped`);
      this.skipping = length;
      this.skipped = { head: Buffer.alloc(0), length };
      this.bodyBytes = 0;
      return true;
    }
    this.bodyBytes = length;
    return true;
  }

  // Drops bytes up to the next "Content-Length:", where reading starts again (and `lost` ends).
  resync(all) {
    const at = all.indexOf(LENGTH_FIELD);
    if (at < 0) {
      // Keep a possible start of the field that the next chunk completes.
      const keep = all.subarray(Math.max(0, all.length - LENGTH_FIELD.length + 1));
      this.buffered = keep.length ? [Buffer.from(keep)] : [];
      this.bufferedBytes = keep.length;
      return;
    }
    this.buffered = [all.subarray(at)];
    this.bufferedBytes = all.length - at;
    this.lost = false;
  }

  deliver(body) {
    let message;
    try {
      message = JSON.parse(body.toString('utf8'));
    } catch {
      this.log(`a message that is no JSON (${body.length} bytes): dropped`);
      return;
    }
    if (message === null || typeof message !== 'object' || Array.isArray(message)) {
      this.log('a message that is no JSON-RPC object: dropped');
      return;
    }
    if (this.admit(message)) this.callback(message);
  }

  // The lifecycle's rules: whether `message` goes on to the server.
  admit(message) {
    const isRequest = message.id !== undefined && typeof message.method === 'string';
    const fail = (code, text) => {
      this.answer({ jsonrpc: '2.0', id: message.id, error: { code, message: text } });
      return false;
    };
    if (message.method === 'initialize') {
      if (this.initialized) return isRequest ? fail(INVALID_REQUEST, 'the server is already initialized') : false;
      this.initialized = true;
      return true;
    }
    if (!this.initialized) {
      if (message.method === 'exit') return true;
      if (isRequest) return fail(SERVER_NOT_INITIALIZED, `the server is not initialized: ${message.method} before initialize`);
      return false;
    }
    if (this.shutdown && isRequest) return fail(INVALID_REQUEST, `${message.method} after shutdown`);
    if (message.method === 'shutdown') this.shutdown = true;
    const document = message.params?.textDocument;
    if (message.method === 'textDocument/didOpen' && document) this.versions.set(document.uri, document.version);
    if (message.method === 'textDocument/didClose' && document) this.versions.delete(document.uri);
    if (message.method === 'textDocument/didChange' && document) {
      const known = this.versions.get(document.uri);
      if (typeof document.version !== 'number' || (known !== undefined && document.version <= known)) {
        this.log(`a change of ${document.uri} to version ${document.version}, not newer than ${known}: ignored`);
        return false;
      }
      this.versions.set(document.uri, document.version);
    }
    return true;
  }
}

module.exports = { FrameReader, MAX_MESSAGE_BYTES };
