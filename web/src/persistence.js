// What survives a reload: the text and the template, kept at every change.
// A share link is read once and then cleared from the address, so that a
// reload brings back what was typed after opening it.
import { decodeShare } from './share.js';
import { validName, validSize } from './template.js';

const STORAGE_KEY = 'rulepaint.playground';

export function save({ text, template }) {
  try {
    const { made, madeFor, ...rest } = template;
    const kept = { text, template: { ...rest, upload: template.upload && { ...template.upload, header: Array.from(template.upload.header) } } };
    localStorage.setItem(STORAGE_KEY, JSON.stringify(kept));
  } catch {
    // storage may be full or switched off; the page works without it
  }
}

function kept(fallback) {
  try {
    const value = JSON.parse(localStorage.getItem(STORAGE_KEY) ?? 'null');
    if (!value || typeof value.text !== 'string') return null;
    const t = value.template ?? { width: value.width, height: value.height };
    const template = { ...fallback };
    if (validSize(t.width) && validSize(t.height)) Object.assign(template, { width: t.width, height: t.height });
    if (typeof t.name === 'string' && validName(t.name)) template.name = t.name;
    const u = t.upload;
    if (u && Array.isArray(u.header) && u.header.length <= 54) {
      template.upload = { fileName: String(u.fileName), size: Number(u.size) || u.header.length, header: Uint8Array.from(u.header) };
    }
    return { text: value.text, template };
  } catch {
    return null; // unreadable storage: start from an example
  }
}

// Where the page starts: a share link once, else what was kept, else null.
// `problems` says what a share link held that could not be used.
export function restore(fallback) {
  const fragment = location.hash.slice(1);
  const params = new URLSearchParams(fragment.length < 4096 ? fragment : '');
  const embed = params.get('embed') === '1' || fragment.startsWith('embed=1&');
  const shared = fragment.length > 0 ? decodeShare(fragment, fallback) : null;
  const stored = kept(fallback);
  if (shared) {
    // Read once: what follows is kept in storage, not in the address.
    history.replaceState(null, '', `${location.pathname}${location.search}${embed ? '#embed=1' : ''}`);
    const text = shared.text ?? stored?.text ?? null;
    const start = text === null ? null : { text, template: shared.text !== undefined ? shared.template : stored?.template ?? shared.template };
    if (start) save(start);
    return { start, problems: shared.problems ?? [], embed };
  }
  return { start: stored, problems: [], embed };
}
