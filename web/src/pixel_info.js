// The inspector: a pixel's place, its bytes as written and the rule and line
// that paint it, always for the picture and text on show.
const PROMPT = 'Point at the picture (or focus it and use the arrow keys) to inspect a pixel.';

export function createInspector({ out, picture, ask }) {
  let cursor = null;
  let current = null; // {picture, files, trace, bytesAt}: what the answers are about
  let asked = 0;
  let pinned = false; // a click holds the inspector on its pixel; another click lets it follow again

  function describeServing(s, trace) {
    if (s.stops) return 'the run stops before it paints';
    if (s.fault) return `the run faults here: ${s.fault.trim()}`;
    if (s.rule === null || s.rule < 0 || !s.branch) return 'no rule paints it: black';
    const origin = trace?.rules?.[s.rule] ?? {};
    const ifLine = origin.if ? ` (if on line ${origin.if})` : '';
    const line = origin[s.branch];
    const what = line ? `its ${s.branch} line, line ${line}` : s.branch === 'then' ? 'its then part, which has no line: black' : `its ${s.branch} line`;
    return `rule ${s.rule + 1}${ifLine}, ${what}`;
  }

  async function refresh() {
    const ticket = ++asked;
    const shown = current?.picture;
    if (!cursor || !shown || cursor.x >= shown.width || cursor.y >= shown.height) {
      if (out.textContent !== PROMPT) {
        out.textContent = PROMPT;
        delete out.dataset.rule;
        delete out.dataset.branch;
        picture.setCursor(null);
      }
      return;
    }
    const pixel = cursor;
    picture.setCursor(pixel);
    const where = `x = ${pixel.x}, y = ${pixel.y}`;
    const about = current;
    out.dataset.pending = 'true';
    let serving;
    let bytes;
    try {
      [bytes, serving] = await Promise.all([about.bytesAt(pixel.x, pixel.y), ask(about.files, pixel.x, pixel.y, about.picture.handed)]);
    } catch {
      return; // an answer for a text that has moved on, or a stopped worker
    }
    if (ticket !== asked) return;
    const written = bytes ? `bytes ${bytes[0]}, ${bytes[1]}, ${bytes[2]} (blue, green, red)` : 'not written: the run stopped before this pixel';
    out.textContent = `${pinned ? 'pinned, ' : ''}${where}: ${written}; ${describeServing(serving, current.trace)}`;
    // Its lines are kept to two, so that nothing moves; the whole text is its title.
    out.title = out.textContent;
    out.dataset.rule = serving.rule === null || serving.rule === undefined ? '' : String(serving.rule);
    out.dataset.branch = serving.branch ?? '';
    out.dataset.pending = 'false';
  }

  const api = {
    // The picture and text the answers are about; null: there is none.
    follow(state) {
      current = state;
      refresh();
    },
    // The run's record (its rules' lines) arrived for the text on show.
    trace(trace) {
      if (current) current.trace = trace;
      refresh();
    },
    point(pixel) {
      cursor = pixel;
      refresh();
    },
    move(dx, dy) {
      const shown = current?.picture;
      if (!shown) return;
      const from = cursor ?? { x: 0, y: 0 };
      const clamp = (v, n) => Math.min(Math.max(v, 0), n - 1);
      this.point({ x: clamp(from.x + dx, shown.width), y: clamp(from.y + dy, shown.height) });
    },
  };

  picture.canvas.addEventListener('mousemove', (event) => {
    const pixel = picture.pixelAt(event);
    if (pixel && !pinned) api.point(pixel);
  });
  picture.canvas.addEventListener('click', (event) => {
    const pixel = picture.pixelAt(event);
    if (!pixel) return;
    pinned = !(pinned && cursor && pixel.x === cursor.x && pixel.y === cursor.y);
    out.dataset.pinned = String(pinned);
    api.point(pixel);
  });
  picture.canvas.addEventListener('keydown', (event) => {
    const step = event.shiftKey ? 10 : 1;
    const moves = { ArrowLeft: [-step, 0], ArrowRight: [step, 0], ArrowUp: [0, step], ArrowDown: [0, -step] };
    const move = moves[event.key];
    if (!move) return;
    event.preventDefault();
    api.move(...move);
  });
  return api;
}
