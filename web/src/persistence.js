// What survives a reload: named sketches (text and template), each kept at
// every change. Every tab has a sketch of its own (its id in the tab's
// session storage) and writes only that sketch, so two tabs never overwrite
// each other. A share link opens as a new sketch and is then cleared from the
// address; an embed is kept only once its visitor edits it.
import { decodeShare } from './share.js';
import { validName, validSize } from './template.js';

const STORE = 'rulepaint.sketches';
const OLD_STORE = 'rulepaint.playground'; // one sketch, as kept before there were several
const TAB = 'rulepaint.sketch';

function readStore() {
  try {
    const value = JSON.parse(localStorage.getItem(STORE) ?? 'null');
    if (value && Array.isArray(value.sketches)) return value;
  } catch {
    // unreadable: start again
  }
  return { sketches: [], last: null };
}

function writeStore(store) {
  try {
    localStorage.setItem(STORE, JSON.stringify(store));
    return true;
  } catch {
    return false; // storage full or switched off: the page works without it
  }
}

// A template as stored (an upload's header as numbers) and back.
function storedTemplate(template) {
  const { made, madeFor, ...rest } = template;
  return { ...rest, upload: template.upload && { ...template.upload, header: Array.from(template.upload.header) } };
}
function templateFrom(t, fallback) {
  const template = { ...fallback };
  if (!t) return template;
  if (validSize(t.width) && validSize(t.height)) Object.assign(template, { width: t.width, height: t.height });
  if (typeof t.name === 'string' && validName(t.name)) template.name = t.name;
  const u = t.upload;
  if (u && Array.isArray(u.header) && u.header.length <= 54) {
    template.upload = { fileName: String(u.fileName), size: Number(u.size) || u.header.length, header: Uint8Array.from(u.header) };
  }
  return template;
}
const sketchFrom = (s, fallback) => (s && typeof s.text === 'string' ? { id: String(s.id), name: String(s.name ?? 'sketch'), text: s.text, template: templateFrom(s.template, fallback) } : null);

const newId = () => `${Date.now().toString(36)}-${Math.random().toString(36).slice(2, 8)}`;

// A name not yet taken: `base`, or `base 2`, `base 3`...
function freeName(store, base) {
  const taken = new Set(store.sketches.map((s) => s.name));
  if (!taken.has(base)) return base;
  for (let n = 2; ; ++n) if (!taken.has(`${base} ${n}`)) return `${base} ${n}`;
}

export function createSketches(fallback) {
  let current = null; // this tab's sketch id; null: not stored (an embed not yet edited)
  let pendingName = null; // the name a sketch not yet stored takes when first kept

  const tabId = () => {
    try {
      return sessionStorage.getItem(TAB);
    } catch {
      return null;
    }
  };
  const setTab = (id) => {
    current = id;
    try {
      if (id) sessionStorage.setItem(TAB, id);
      else sessionStorage.removeItem(TAB);
    } catch {
      // no session storage: this tab's sketch is found by the store's last
    }
  };

  function add(name, sketch) {
    const store = readStore();
    const entry = { id: newId(), name: freeName(store, name), text: sketch.text, template: storedTemplate(sketch.template), updated: Date.now() };
    store.sketches.push(entry);
    store.last = entry.id;
    writeStore(store);
    setTab(entry.id);
    return entry;
  }

  const api = {
    // The sketches, in the order they were made: {id, name}.
    list: () => readStore().sketches.map((s) => ({ id: s.id, name: s.name })),
    get current() {
      return current;
    },
    // Keeps `sketch` ({text, template}) as this tab's (made on its first edit when there is none).
    save(sketch) {
      if (!current) {
        add(pendingName ?? 'sketch', sketch);
        pendingName = null;
        return;
      }
      const store = readStore();
      const entry = store.sketches.find((s) => s.id === current);
      if (!entry) {
        // removed in another tab: kept again rather than lost
        add('sketch', sketch);
        return;
      }
      Object.assign(entry, { text: sketch.text, template: storedTemplate(sketch.template), updated: Date.now() });
      store.last = current;
      writeStore(store);
    },
    // A new sketch for this tab.
    create(name, sketch) {
      return add(name, sketch);
    },
    // This tab's sketch becomes `id`; its text and template.
    open(id) {
      const entry = readStore().sketches.find((s) => s.id === id);
      if (!entry) return null;
      setTab(id);
      const store = readStore();
      store.last = id;
      writeStore(store);
      return sketchFrom(entry, fallback);
    },
    rename(name) {
      const store = readStore();
      const entry = store.sketches.find((s) => s.id === current);
      if (!entry || !name.trim()) return false;
      entry.name = name.trim();
      return writeStore(store);
    },
    // Removes this tab's sketch; returns it, for an undo.
    remove() {
      const store = readStore();
      const at = store.sketches.findIndex((s) => s.id === current);
      if (at < 0) return null;
      const [gone] = store.sketches.splice(at, 1);
      writeStore(store);
      setTab(null);
      return { entry: gone, at };
    },
    // Puts back what remove() returned, as this tab's sketch.
    putBack({ entry, at }) {
      const store = readStore();
      store.sketches.splice(Math.min(at, store.sketches.length), 0, entry);
      writeStore(store);
      setTab(entry.id);
    },

    // Where the page starts: {start, problems, embed}. A share link becomes a
    // new sketch (an embed's only once edited); else this tab's sketch, else
    // the one last kept, else null (an example).
    start() {
      migrate(fallback);
      const fragment = location.hash.slice(1);
      const params = new URLSearchParams(fragment.length < 4096 ? fragment : '');
      const embed = params.get('embed') === '1' || fragment.startsWith('embed=1&');
      const shared = fragment.length > 0 ? decodeShare(fragment, fallback) : null;
      if (shared) {
        // Read once: what follows is kept in storage, not in the address.
        history.replaceState(null, '', `${location.pathname}${location.search}${embed ? '#embed=1' : ''}`);
      }
      const problems = shared?.problems ?? [];
      if (embed) {
        // Shows what it was given and nothing of the visitor's own; kept once edited.
        setTab(null);
        pendingName = 'from an embed';
        return { start: shared?.text !== undefined ? { text: shared.text, template: shared.template } : null, problems, embed };
      }
      if (shared?.text !== undefined) {
        const start = { text: shared.text, template: shared.template };
        add('shared', start);
        return { start, problems, embed };
      }
      const store = readStore();
      const mine = store.sketches.find((s) => s.id === tabId()) ?? store.sketches.find((s) => s.id === store.last) ?? store.sketches.at(-1);
      if (mine) {
        setTab(mine.id);
        return { start: sketchFrom(mine, fallback), problems, embed };
      }
      return { start: null, problems, embed };
    },
  };
  return api;
}

// The one sketch kept before there were several becomes the first of them.
function migrate(fallback) {
  try {
    const old = JSON.parse(localStorage.getItem(OLD_STORE) ?? 'null');
    if (!old || typeof old.text !== 'string') return;
    const store = readStore();
    const template = storedTemplate(templateFrom(old.template ?? { width: old.width, height: old.height }, fallback));
    store.sketches.unshift({ id: newId(), name: freeName(store, 'sketch'), text: old.text, template, updated: Date.now() });
    store.last ??= store.sketches[0].id;
    if (writeStore(store)) localStorage.removeItem(OLD_STORE);
  } catch {
    // nothing to bring over
  }
}
