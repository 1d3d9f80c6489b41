// What the checker's report knows of one line of the text it checked: the
// words of `rulepaint-check --explain` for the rule the line belongs to, and
// the colour a colour line paints, for the editor's hover and swatches.
import v from '../../editors/language/vocabulary.json' with { type: 'json' };

// The rule (index and record) and the part of it that line `line` is.
export function ruleOfLine(report, line) {
  const rules = report?.rules ?? [];
  for (let index = 0; index < rules.length; ++index) {
    const rule = rules[index];
    for (const part of ['if', 'then', 'else']) if (rule[part] === line) return { index, rule, part };
  }
  return null;
}

// The byte a value paints: its low eight bits.
export const paintedByte = (value) => ((value % 256) + 256) % 256;

const range = (f) => (f.constant || f.smallest === f.largest ? `${f.smallest}` : `${f.smallest} to ${f.largest}`);
const wraps = (f) => (f.constant && paintedByte(f.smallest) !== f.smallest ? ` (painted as ${paintedByte(f.smallest)})` : '');
const percent = (share) => `${(100 * share).toFixed(share > 0 && share < 0.001 ? 3 : 1)}%`;

// The facts of line `line` in words (lines of text), or null when the report
// has none for it.
export function lineFacts(report, line) {
  const found = ruleOfLine(report, line);
  if (!found) return null;
  const { index, rule, part } = found;
  const lines = [`rule ${index + 1} (if line ${rule.if}${rule.then ? `, then line ${rule.then}` : ''}${rule.else ? `, else line ${rule.else}` : ''})`];
  // Counts of a sample are of its rows alone: said as shares of the picture.
  const sample = report.facts?.sampled ? report.facts : null;
  const ofSample = sample ? ` (from a sample of ${sample.rows_used.toLocaleString('en')} rows)` : '';
  if (part === 'if') {
    const c = rule.condition;
    if (!c) return lines.join('\n');
    lines.push(rule.region ? `the condition holds at ${rule.region}` : c.constant ? `the condition is ${c.smallest} at every pixel that reaches it` : `the condition runs from ${c.smallest} to ${c.largest}`);
    lines.push(sample ? `about ${percent(c.pixels / Math.max(sample.pixels, 1))} of the pixels reach it${ofSample}` : `${c.pixels.toLocaleString('en')} pixels reach it`);
    return lines.join('\n');
  }
  const facts = rule[`${part}_facts`];
  if (!facts) return lines.join('\n');
  lines.push(sample ? `${part} paints about ${percent(facts.share)} of the picture${ofSample}` : `${part} paints ${facts.pixels.toLocaleString('en')} pixels (${percent(facts.share)})`);
  facts.colours.forEach((f, k) => {
    if (f) lines.push(`${v.fields[k]}: ${range(f)}${wraps(f)}`);
  });
  return lines.join('\n');
}

// The bytes [blue, green, red] that colour line `line` paints everywhere
// it paints, with the columns of its three texts; null unless all three
// are one value each. `text` (the line) stands in for a line that paints
// no pixel: its three fields as plain numbers.
export function lineColour(report, line, text) {
  const found = ruleOfLine(report, line);
  if (!found || found.part === 'if') return null;
  const colours = found.rule[`${found.part}_facts`]?.colours ?? [];
  if (colours.length === 3 && colours.every((f) => f && f.constant && f.line === line)) {
    return { bytes: colours.map((f) => paintedByte(f.smallest)), from: colours[0].column, to: colours[2].end_column };
  }
  const body = new RegExp(`^${v.leadingColon}*${found.part}${v.keywordColon}`).exec(text);
  if (!body) return null;
  const fields = text.slice(body[0].length).split(v.fieldSeparator);
  if (fields.length !== 3 || !fields.every((f) => /^[ \t]*[0-9]{1,3}[ \t]*$/.test(f))) return null;
  return { bytes: fields.map((f) => paintedByte(Number(f))), from: body[0].length + 1, to: text.length };
}

// "#rrggbb" of [blue, green, red], and back.
export const hexOf = ([b, g, r]) => `#${[r, g, b].map((c) => c.toString(16).padStart(2, '0')).join('')}`;
export const bytesOf = (hex) => [5, 3, 1].map((at) => parseInt(hex.slice(at, at + 2), 16));
