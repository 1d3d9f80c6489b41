// Builds the static site: bundles the page and the worker with esbuild (all
// from node_modules, nothing fetched), copies the engine and the examples.
// node build.mjs --engine DIR_WITH_engine.js --examples EXAMPLES_DIR --out SITE_DIR
import { copyFileSync, existsSync, mkdirSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { dirname, join, relative } from 'node:path';
import { createHash } from 'node:crypto';
import { fileURLToPath } from 'node:url';
import { manToHtml } from './man.mjs';

const here = dirname(fileURLToPath(import.meta.url));
if (!existsSync(join(here, 'node_modules', 'esbuild'))) {
  console.error('The playground needs its npm packages: run `npm ci --prefix web` in the repository first.');
  process.exit(1);
}
const { build } = await import('esbuild');
const args = Object.fromEntries(
  process.argv.slice(2).reduce((pairs, arg, i, all) => (arg.startsWith('--') ? [...pairs, [arg.slice(2), all[i + 1]]] : pairs), []),
);
const out = args.out ?? join(here, '..', 'build', 'wasm', 'site');
const engineDir = args.engine ?? join(here, '..', 'build', 'wasm', 'web');
const examplesDir = args.examples ?? join(here, '..', 'examples');
const docsDir = args.docs ?? join(here, '..', 'docs');

rmSync(out, { recursive: true, force: true });
mkdirSync(out, { recursive: true });

await build({
  entryPoints: { main: join(here, 'src', 'main.js'), worker: join(here, 'src', 'worker.js'), display: join(here, 'src', 'display.js') },
  bundle: true,
  format: 'iife',
  target: 'es2022',
  minify: true,
  legalComments: 'none',
  outdir: out,
  logLevel: 'warning',
});

for (const file of ['index.html', 'style.css', 'manifest.webmanifest', 'icon-192.png', 'icon-512.png']) copyFileSync(join(here, 'src', file), join(out, file));
for (const file of ['engine.js', 'engine.wasm']) copyFileSync(join(engineDir, file), join(out, file));

// The gallery: every example folder with a config.txt, with it the template
// its line 1 names, under that name.
const examples = [];
mkdirSync(join(out, 'examples'));
for (const name of readdirSync(examplesDir).sort()) {
  const folder = join(examplesDir, name);
  if (!statSync(folder).isDirectory() || !existsSync(join(folder, 'config.txt'))) continue;
  const config = readFileSync(join(folder, 'config.txt'));
  const template = config.toString('latin1').split('\n')[0].replace(/\r$/, '');
  mkdirSync(join(out, 'examples', name));
  copyFileSync(join(folder, 'config.txt'), join(out, 'examples', name, 'config.txt'));
  mkdirSync(dirname(join(out, 'examples', name, template)), { recursive: true });
  copyFileSync(join(folder, template), join(out, 'examples', name, template));
  examples.push({ name, template });
}
writeFileSync(join(out, 'examples', 'index.json'), JSON.stringify(examples));

// The manual pages as pages of the site, each linking to the others.
mkdirSync(join(out, 'man'));
const pages = readdirSync(docsDir).filter((name) => name.endsWith('.1')).sort();
const links = Object.fromEntries(pages.map((name) => [name.replace(/\.1$/, ''), `${name}.html`]));
for (const name of pages) writeFileSync(join(out, 'man', `${name}.html`), manToHtml(readFileSync(join(docsDir, name), 'utf8'), { links }));

// The service worker, with every file of the site to keep and a version that
// changes with any of their bytes.
const siteFiles = [];
const walkSite = (folder) => {
  for (const name of readdirSync(folder).sort()) {
    const path = join(folder, name);
    if (statSync(path).isDirectory()) walkSite(path);
    else siteFiles.push(relative(out, path).split('\\').join('/'));
  }
};
walkSite(out);
const hash = createHash('sha256');
for (const file of siteFiles) hash.update(file).update(readFileSync(join(out, file)));
const list = ['./', ...siteFiles.filter((file) => file !== 'index.html')];
writeFileSync(
  join(out, 'sw.js'),
  `self.SITE_VERSION = ${JSON.stringify(hash.digest('hex').slice(0, 16))};\nself.SITE_FILES = ${JSON.stringify(list)};\n${readFileSync(join(here, 'src', 'sw.js'), 'utf8')}`,
);
