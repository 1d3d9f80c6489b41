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
