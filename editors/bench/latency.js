'use strict';
// How long build/lsp/rulepaint-language-server takes from a change to its diagnostics (its
// debounce included: it is never longer than the last check took) on examples/basic (256 x 256)
// and on a 4096 x 4096 picture whose fault is at its last pixel, and its peak memory; then the
// peak memory with a 5 MB document opened and replaced 20 times. Medians of 21 changes each:
//   node editors/bench/latency.js
const fs = require('node:fs');
const os = require('node:os');
const { start, folderWith, repo } = require('../tests/lsp/support');

const CASES = [
  ['examples/basic, 256 x 256', null, fs.readFileSync(`${repo}/examples/basic/config.txt`, 'utf8')],
  ['4096 x 4096, fault at the last pixel', '4096x4096', 'big.bmp\nout.bmp\nif:(x*x+y*y)/7%3=1|x<4095|y<4095\nthen:x,y,x+y\nelse:1<2<3,2,3\n'],
];

(async () => {
  console.log(`${os.cpus().length} CPUs, load average ${os.loadavg().map((l) => l.toFixed(1)).join(' ')}`);
  for (const [label, template, text] of CASES) {
    const { dir, uri } = folderWith(text);
    if (template) fs.copyFileSync(`${repo}/examples/templates/${template}.bmp`, `${dir}/big.bmp`);
    const server = start();
    await server.initialize();
    server.connection.sendNotification('textDocument/didOpen', { textDocument: { uri, languageId: 'rulepaint', version: 1, text } });
    await server.diagnostics(uri, (p) => p.version === 1);
    const times = [];
    for (let version = 2; version <= 22; version++) {
      const began = performance.now();
      server.connection.sendNotification('textDocument/didChange', { textDocument: { uri, version }, contentChanges: [{ text: `${text}${'#'.repeat(version % 3)}\n` }] });
      await server.diagnostics(uri, (p) => p.version === version);
      times.push(performance.now() - began);
    }
    times.sort((a, b) => a - b);
    const peak = Number(/VmHWM:\s+(\d+) kB/.exec(fs.readFileSync(`/proc/${server.child.pid}/status`, 'utf8'))[1]) / 1024;
    console.log(`${label}: median ${times[10].toFixed(1)} ms (${times[0].toFixed(1)}-${times[20].toFixed(1)}), peak memory ${peak.toFixed(1)} MiB`);
    await server.stop();
    fs.rmSync(dir, { recursive: true, force: true });
  }
  // 5 MB of rules (100,000 short lines), opened, then replaced whole 20 times.
  const rules = Array.from({ length: 50000 }, (_, k) => `if:x<${k % 256}\nthen:${k % 256},0,0`).join('\n');
  const big = `template.bmp\nout.bmp\n${rules}\n`.padEnd(5 * 1000 * 1000, '#');
  const { dir, uri } = folderWith(big);
  const server = start();
  await server.initialize();
  const began = performance.now();
  server.connection.sendNotification('textDocument/didOpen', { textDocument: { uri, languageId: 'rulepaint', version: 1, text: big } });
  await server.diagnostics(uri, (p) => p.version === 1);
  const first = performance.now() - began;
  for (let version = 2; version <= 21; version++) {
    server.connection.sendNotification('textDocument/didChange', { textDocument: { uri, version }, contentChanges: [{ text: `${big.slice(0, -1)}${version % 10}` }] });
    await server.diagnostics(uri, (p) => p.version === version);
  }
  await server.connection.sendRequest('textDocument/semanticTokens/full', { textDocument: { uri } });
  await server.connection.sendRequest('textDocument/documentColor', { textDocument: { uri } });
  const peak = Number(/VmHWM:\s+(\d+) kB/.exec(fs.readFileSync(`/proc/${server.child.pid}/status`, 'utf8'))[1]) / 1024;
  console.log(`5 MB document: first diagnostics after ${first.toFixed(0)} ms, peak memory ${peak.toFixed(1)} MiB after 20 replacements, tokens and colours`);
  await server.stop();
  fs.rmSync(dir, { recursive: true, force: true });
})();
