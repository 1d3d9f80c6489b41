// The template: the file the page's folder holds under a name the user sees
// (line 1 must name it, as in a real folder), made from a width and a height
// (by the engine, as rulepaint-template makes it) or uploaded. Of an upload
// only the 54 bytes rulepaint reads are kept.
import { nameSegments } from './files.js';

export const HEADER_BYTES = 54;
export const MAX_DIMENSION = 65535;
const $ = (id) => document.getElementById(id);

export const validSize = (v) => Number.isInteger(v) && v >= 1 && v <= MAX_DIMENSION;

export function validName(name) {
  try {
    nameSegments(name);
    return name !== 'config.txt';
  } catch {
    return false;
  }
}

// The bytes the template file holds in the page's folder: an upload's, or
// the header made for its size (`made`, from the engine).
export function templateBytes(template) {
  return template.upload ? template.upload.header : template.made ?? null;
}

// The page's folder: config.txt and the template under its name.
export function folderFiles(text, template) {
  const files = { 'config.txt': new TextEncoder().encode(text) };
  const bytes = templateBytes(template);
  if (validName(template.name) && bytes) files[template.name] = bytes;
  return files;
}

// `template` with the header of its size, made by the engine when it has none.
export async function withHeader(template, makeHeader) {
  if (template.upload || (template.made && template.madeFor === `${template.width}x${template.height}`)) return template;
  const made = await makeHeader(template.width, template.height);
  return { ...template, made, madeFor: `${template.width}x${template.height}` };
}

// What kind of picture a file's first bytes are, with its size when known.
export function sniffPicture(bytes) {
  const b = bytes;
  if (b.length >= 24 && b[0] === 0x89 && b[1] === 0x50 && b[2] === 0x4e && b[3] === 0x47) {
    const be = (at) => ((b[at] << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3]) >>> 0;
    return { kind: 'PNG', width: be(16), height: be(20) };
  }
  if (b.length >= 10 && b[0] === 0x47 && b[1] === 0x49 && b[2] === 0x46 && b[3] === 0x38) {
    return { kind: 'GIF', width: b[6] | (b[7] << 8), height: b[8] | (b[9] << 8) };
  }
  if (b.length >= 3 && b[0] === 0xff && b[1] === 0xd8 && b[2] === 0xff) {
    // The first start-of-frame segment holds the size.
    for (let at = 2; at + 9 < b.length; ) {
      if (b[at] !== 0xff) return { kind: 'JPEG', width: null, height: null };
      const marker = b[at + 1];
      if (marker === 0xff) {
        at += 1;
        continue;
      }
      const length = (b[at + 2] << 8) | b[at + 3];
      if (marker >= 0xc0 && marker <= 0xcf && marker !== 0xc4 && marker !== 0xc8 && marker !== 0xcc) {
        return { kind: 'JPEG', height: (b[at + 5] << 8) | b[at + 6], width: (b[at + 7] << 8) | b[at + 8] };
      }
      at += 2 + length;
    }
    return { kind: 'JPEG', width: null, height: null };
  }
  return null;
}

export function createTemplateControls({ editor, onNotice, makeHeader }) {
  const nameField = $('template-name');
  const widthField = $('template-width');
  const heightField = $('template-height');
  const offer = $('template-offer');
  let offered = null;

  function showNote(template) {
    const notes = [];
    if (template.upload) {
      notes.push(`Using ${template.upload.fileName} (${template.upload.size.toLocaleString('en')} bytes; its first ${template.upload.header.length} are kept, all rulepaint reads).`);
      if (template.upload.header.length < HEADER_BYTES) {
        notes.push(`It holds fewer than the ${HEADER_BYTES} bytes of a header: rulepaint stops at it.`);
      }
    }
    if (!validName(template.name)) {
      notes.push(`The name ${JSON.stringify(template.name)} cannot name a file in the folder: names are relative, '/'-separated, not config.txt.`);
    }
    $('template-note').textContent = notes.join('\n');
  }

  // Puts the template's fields in line with the editor's template.
  function sync(template) {
    if (document.activeElement !== nameField) nameField.value = template.name;
    nameField.setAttribute('aria-invalid', String(!validName(template.name)));
    for (const [field, value] of [[widthField, template.width], [heightField, template.height]]) {
      if (document.activeElement !== field || template.upload) field.value = template.upload ? '' : String(value);
      field.placeholder = template.upload ? 'file' : '';
      field.setAttribute('aria-invalid', 'false');
    }
    showNote(template);
  }

  let asked = 0;
  async function sizeChanged() {
    const width = Number(widthField.value);
    const height = Number(heightField.value);
    widthField.setAttribute('aria-invalid', String(!validSize(width)));
    heightField.setAttribute('aria-invalid', String(!validSize(height)));
    if (!validSize(width) || !validSize(height)) {
      $('template-note').textContent = 'Width and height are whole numbers from 1 to 65535.';
      return;
    }
    const ticket = ++asked;
    const template = await withHeader({ ...editor.template, width, height, upload: null }, makeHeader);
    if (ticket === asked) editor.replace({ template });
  }

  widthField.addEventListener('input', sizeChanged);
  heightField.addEventListener('input', sizeChanged);
  nameField.addEventListener('input', () => editor.replace({ template: { ...editor.template, name: nameField.value } }));

  offer.addEventListener('click', async () => {
    if (!offered) return;
    editor.replace({ template: await withHeader({ ...editor.template, width: offered.width, height: offered.height, upload: null }, makeHeader) });
    offer.hidden = true;
    onNotice(null);
  });

  async function upload(file) {
    offer.hidden = true;
    offered = null;
    // Only the start of the file is read: the header, or a picture's size.
    const start = new Uint8Array(await file.slice(0, 256 * 1024).arrayBuffer());
    const picture = sniffPicture(start);
    if (picture) {
      const known = validSize(picture.width) && validSize(picture.height);
      onNotice(
        `${file.name} is a ${picture.kind} picture${known ? ` of ${picture.width} × ${picture.height}` : ''}, not a BMP: rulepaint would copy its first 54 bytes as a header.` +
          (known ? ' The page can make a BMP template of its size instead.' : ''),
        'warning',
      );
      if (known) {
        offered = picture;
        offer.textContent = `Use a ${picture.width} × ${picture.height} BMP template`;
        offer.hidden = false;
      }
      return;
    }
    onNotice(null);
    editor.replace({ template: { ...editor.template, upload: { fileName: file.name, size: file.size, header: start.slice(0, HEADER_BYTES) } } });
  }

  $('template-file').addEventListener('change', (event) => {
    const [file] = event.target.files;
    if (file) upload(file);
    event.target.value = '';
  });
  document.addEventListener('dragover', (event) => {
    if (event.dataTransfer?.types.includes('Files')) {
      event.preventDefault();
      document.body.classList.add('dropping');
    }
  });
  document.addEventListener('dragleave', () => document.body.classList.remove('dropping'));
  document.addEventListener('drop', (event) => {
    const [file] = event.dataTransfer?.files ?? [];
    document.body.classList.remove('dropping');
    if (!file) return;
    event.preventDefault();
    upload(file);
  });

  // An uploaded template's size as the run read it, in the fields' place.
  function showRunSize(result) {
    if (!editor.template.upload) return;
    const [w, h] = result.header ? [String(result.width), String(result.height)] : ['file', 'file'];
    if (widthField.placeholder !== w) widthField.placeholder = w;
    if (heightField.placeholder !== h) heightField.placeholder = h;
  }

  return { sync, upload, showRunSize };
}
