'use strict';
// How long build/lsp/rulepaint-language-server takes from a change to its diagnostics, past
// its 150 ms debounce, on examples/basic (256 x 256) and on a 4096 x 4096 picture whose fault
// is at its last pixel, and its peak memory. Medians of 21 changes each:
//   node editors/bench/latency.js
const fs = require('node:fs');
const os = require('node:os');
const { start, folderWith, repo } = require('../tests/lsp/support');

const DEBOUNCE_MS = 150;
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
      times.push(performance.now() - began - DEBOUNCE_MS);
    }
    times.sort((a, b) => a - b);
    const peak = Number(/VmHWM:\s+(\d+) kB/.exec(fs.readFileSync(`/proc/${server.child.pid}/status`, 'utf8'))[1]) / 1024;
    console.log(`${label}: median ${times[10].toFixed(1)} ms (${times[0].toFixed(1)}-${times[20].toFixed(1)}), peak memory ${peak.toFixed(1)} MiB`);
    await server.stop();
    fs.rmSync(dir, { recursive: true, force: true });
  }
})();
