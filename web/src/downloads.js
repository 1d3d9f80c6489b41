// Downloads and share links: config.txt, the BMP as rulepaint writes it, a
// PNG at 1x to 8x; disabled, with the reason, when there is nothing.
import { pictureFile } from './bands.js';
import { MAX_PNG_SIDE } from './picture.js';
import { encodeShare } from './share.js';
import { zipSync } from 'fflate';
import { nameSegments } from './files.js';

const $ = (id) => document.getElementById(id);
const set = (element, key, value) => {
  if (element[key] !== value) element[key] = value;
};

function download(name, bytes, type) {
  const url = URL.createObjectURL(new Blob([bytes], { type }));
  const link = Object.assign(document.createElement('a'), { href: url, download: name });
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10000);
}
const baseName = (name) => name.split('/').pop() || 'out.bmp';
// The name a file keeps in the zip: as in the folder when it is a name there.
function nameInFolder(name) {
  try {
    nameSegments(name);
    return name;
  } catch {
    return baseName(name);
  }
}

// The folder of the picture on show as a zip: config.txt, the template (its
// 54 bytes, all rulepaint reads) and the picture, as rulepaint would leave them.
export async function folderZip(files, result) {
  const entries = {};
  for (const [name, bytes] of Object.entries(files)) entries[name] = bytes;
  if (result?.painted) {
    await result.ready;
    entries[nameInFolder(result.output)] = pictureFile(result);
  }
  return zipSync(entries, { level: 6, mtime: new Date('2000-01-01T00:00:00Z') });
}

export function createDownloads({ editor, picture, current, files }) {
  $('download-zip').addEventListener('click', async () => {
    const folder = files();
    if (folder) download('rulepaint.zip', await folderZip(folder, current()), 'application/zip');
  });
  $('download-template').addEventListener('click', () => {
    const folder = files();
    const name = editor.template.name;
    if (folder?.[name]) download(baseName(name), folder[name], 'image/bmp');
  });
  $('download-config').addEventListener('click', () => download('config.txt', new TextEncoder().encode(editor.text), 'text/plain'));
  $('download-bmp').addEventListener('click', async () => {
    const result = current();
    if (!result?.painted) return;
    await result.ready;
    download(baseName(result.output), pictureFile(result), 'image/bmp');
  });
  $('download-png').addEventListener('click', async () => {
    const result = current();
    if (!result?.painted) return;
    const scale = Number($('png-scale').value);
    const blob = await picture.png(scale);
    const name = baseName(result.output).replace(/\.bmp$/i, '');
    if (blob) download(`${name}${scale > 1 ? `@${scale}x` : ''}.png`, blob, 'image/png');
  });

  $('share').addEventListener('click', async () => {
    const fragment = encodeShare({ text: editor.text, template: editor.template });
    const link = `${location.origin}${location.pathname}${location.search}#${fragment}`;
    const field = $('share-link');
    field.value = link;
    field.hidden = false;
    field.select();
    try {
      await navigator.clipboard.writeText(link);
      $('share').textContent = 'Link copied';
    } catch {
      $('share').textContent = 'Link below';
    }
    setTimeout(() => ($('share').textContent = 'Share link'), 2000);
  });

  return {
    // The buttons for the picture on show.
    update() {
      const result = current();
      let reason = null;
      if (!result?.painted) reason = result?.refused ? 'Nothing to download: the picture is too large to paint here.' : 'Nothing to download: the run wrote no picture.';
      set($('download-bmp'), 'disabled', reason !== null);
      const pngReason = reason ?? (picture.shown?.tooLarge ? 'No PNG: the picture is too large to show here; the BMP is there.' : null);
      set($('download-png'), 'disabled', pngReason !== null);
      // Its line is kept when empty, so that nothing below it moves.
      if ($('download-reason').textContent !== (pngReason ?? '')) $('download-reason').textContent = pngReason ?? '';
      for (const option of $('png-scale').options) {
        set(option, 'disabled', result?.painted === true && Math.max(result.width, result.height) * Number(option.value) > MAX_PNG_SIDE);
      }
    },
  };
}
