// Makes the npm package rulepaint-engine from the playground's engine build, and packs it:
// node build.mjs --engine DIR_WITH_engine.js --version X.Y.Z --out PACKAGE_DIR --pack NPM_DIR
import { copyFileSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const args = Object.fromEntries(
  process.argv.slice(2).reduce((pairs, arg, i, all) => (arg.startsWith('--') ? [...pairs, [arg.slice(2), all[i + 1]]] : pairs), []),
);
for (const need of ['engine', 'version', 'out', 'pack']) {
  if (!args[need]) throw new Error(`build.mjs needs --${need}`);
}

rmSync(args.out, { recursive: true, force: true });
mkdirSync(args.out, { recursive: true });

// The emscripten glue as an ES module: the names it looks for in a CommonJS scope (process,
// require, __dirname, __filename) become the caller's, and its CommonJS export goes.
const glue = readFileSync(join(args.engine, 'engine.js'), 'utf8');
const tail = glue.lastIndexOf("if (typeof exports === 'object' && typeof module === 'object')");
if (tail < 0) throw new Error('engine.js does not end as the MODULARIZE build does');
writeFileSync(
  join(args.out, 'engine-glue.js'),
  `// The engine's emscripten glue, made by web/package/build.mjs.\n` +
    `export default function instantiate(options, { process, require, __dirname, __filename } = {}) {\n` +
    `${glue.slice(0, tail)}\nreturn createRulepaintEngine(options);\n}\n`,
);
copyFileSync(join(args.engine, 'engine.wasm'), join(args.out, 'engine.wasm'));
for (const file of ['core.js', 'folder.js', 'node.js', 'browser.js']) copyFileSync(join(here, 'src', file), join(args.out, file));
for (const file of ['index.d.ts', 'README.md']) copyFileSync(join(here, file), join(args.out, file));
copyFileSync(join(here, '..', '..', 'LICENSE'), join(args.out, 'LICENSE'));
// The published manifest: this one with its version, without the tools that test it.
const manifest = JSON.parse(readFileSync(join(here, 'package.json'), 'utf8'));
manifest.version = args.version;
delete manifest.devDependencies;
writeFileSync(join(args.out, 'package.json'), `${JSON.stringify(manifest, null, 2)}\n`);

mkdirSync(args.pack, { recursive: true });
execFileSync('npm', ['pack', '--silent', '--pack-destination', args.pack], { cwd: args.out, stdio: ['ignore', 'ignore', 'inherit'] });
