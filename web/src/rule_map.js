// The rule map's colours: each rule a hue, its else branch a darker shade of
// it; no rule grey, a fault red-striped black. As canvas words (alpha, blue,
// green, red from the high byte down).
const HUES = [210, 30, 120, 280, 0, 170, 60, 320, 240, 90];

function rgb(h, s, l) {
  const f = (n) => {
    const k = (n + h / 30) % 12;
    const a = s * Math.min(l, 1 - l);
    return Math.round(255 * (l - a * Math.max(-1, Math.min(k - 3, 9 - k, 1))));
  };
  return [f(0), f(8), f(4)];
}

const word = ([r, g, b]) => (0xff000000 | (b << 16) | (g << 8) | r) >>> 0;

export const ruleMapPalette = {};
HUES.forEach((hue, rule) => {
  ruleMapPalette[2 * rule] = word(rgb(hue, 0.75, 0.62));
  ruleMapPalette[2 * rule + 1] = word(rgb(hue, 0.75, 0.32));
});
ruleMapPalette[254] = word([128, 128, 128]);
ruleMapPalette[255] = word([200, 0, 40]);

// The rule map over the picture on show, painted in bands by the painter's
// workers, and its legend, whose entries go to the lines.
export function createRuleMap({ painter, picture, editor, toggle, legend }) {
  let ticket = 0;
  let current = null; // {picture, files, trace}
  let codesSeen = null;

  function showLegend() {
    if (!toggle.checked || !codesSeen) {
      legend.hidden = true;
      return;
    }
    const rules = current?.trace?.rules ?? [];
    const items = [...codesSeen].sort((a, b) => a - b).map((code) => {
      const item = document.createElement('li');
      const swatch = document.createElement('span');
      swatch.className = 'swatch';
      const c = ruleMapPalette[code] ?? 0;
      swatch.style.background = `rgb(${c & 255}, ${(c >> 8) & 255}, ${(c >> 16) & 255})`;
      const button = document.createElement('button');
      button.type = 'button';
      button.className = 'link';
      if (code === 254) button.textContent = 'no rule: black';
      else if (code === 255) button.textContent = 'a fault';
      else {
        const rule = code >> 1;
        const branch = code & 1 ? 'else' : 'then';
        const line = rules[rule]?.[branch] ?? rules[rule]?.if;
        button.textContent = `rule ${rule + 1}, ${branch}${line ? ` (line ${line})` : ''}`;
        if (line) button.addEventListener('click', () => editor.goToLine(line));
      }
      item.append(swatch, button);
      return item;
    });
    legend.replaceChildren(...items);
    legend.hidden = false;
  }

  async function paint() {
    const mine = ++ticket;
    const result = current?.picture;
    codesSeen = null;
    if (!toggle.checked || !result?.painted || result.fault || picture.shown?.tooLarge) {
      picture.hideMap();
      legend.hidden = true;
      return;
    }
    picture.hideMapOfOtherSize(result.width, result.height);
    try {
      const n = painter.size;
      // The header the picture was painted from, so that every band maps that picture.
      const header = result.handed;
      const bands = await Promise.all(painter.workers.map((w, k) => w.call('map', { files: current.files, band: k, bands: n, header })));
      if (mine !== ticket) return;
      const { width, height } = result;
      // A band of another size maps some other reading of the files: no map then.
      if (bands.some((b) => b.width !== width || b.height !== height)) throw new Error('the bands map pictures of other sizes');
      const codes = new Uint8Array(width * height);
      // Each band holds its top row first; the last band is the top of the picture.
      let at = 0;
      for (let k = n - 1; k >= 0; --k) {
        codes.set(bands[k].codes, at);
        at += bands[k].codes.length;
      }
      picture.showMap(codes, result.width, result.height, ruleMapPalette);
      codesSeen = new Set(codes);
      showLegend();
    } catch {
      // a newer edit stopped the workers (its own map follows), or there is no map to show
      if (mine === ticket) {
        picture.hideMap();
        legend.hidden = true;
      }
    }
  }

  toggle.addEventListener('change', paint);
  return {
    // The picture on show changed.
    follow(state) {
      current = state;
      if (toggle.checked) paint();
    },
    // The run's record (its rules' lines) for the text on show.
    trace(trace) {
      if (current) current.trace = trace;
      showLegend();
    },
  };
}
