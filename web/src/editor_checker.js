// What the checker knows, in the editor: a swatch after each colour line that
// paints one colour (blue, green, red as written; a picker writes the three
// values back) and, on hover over a rule's line, the facts --explain gives.
import { Decoration, EditorView, WidgetType, hoverTooltip } from '@codemirror/view';
import { RangeSetBuilder, StateEffect, StateField } from '@codemirror/state';
import v from '../../editors/language/vocabulary.json' with { type: 'json' };
import { bytesOf, hexOf, lineColour, lineFacts } from './explain.js';

// The report for the document it was made from.
export const setReport = StateEffect.define();

class Swatch extends WidgetType {
  constructor(bytes) {
    super();
    this.bytes = bytes;
  }
  eq(other) {
    return other.bytes.every((b, k) => b === this.bytes[k]);
  }
  toDOM(view) {
    const label = document.createElement('label');
    label.className = 'cm-swatch';
    label.style.background = hexOf(this.bytes);
    const [b, g, r] = this.bytes;
    label.title = `paints blue ${b}, green ${g}, red ${r}: choose another colour`;
    const input = Object.assign(document.createElement('input'), { type: 'color', value: hexOf(this.bytes) });
    input.setAttribute('aria-label', `colour of this line: blue ${b}, green ${g}, red ${r}`);
    input.addEventListener('change', () => writeColour(view, view.posAtDOM(label), bytesOf(input.value)));
    label.append(input);
    return label;
  }
  ignoreEvent() {
    return true;
  }
}

// Writes [blue, green, red] as the three fields of the colour line at `pos`.
function writeColour(view, pos, bytes) {
  const line = view.state.doc.lineAt(pos);
  const head = new RegExp(`^${v.leadingColon}*(${v.branches.join('|')})${v.keywordColon}`).exec(line.text);
  if (!head) return;
  view.dispatch({ changes: { from: line.from + head[0].length, to: line.to, insert: bytes.join(v.fieldSeparator) }, userEvent: 'input.colour' });
}

function swatches(doc, report) {
  const builder = new RangeSetBuilder();
  if (!report) return builder.finish();
  for (const rule of report.rules ?? []) {
    for (const part of v.branches) {
      const number = rule[part];
      if (!number || number > doc.lines) continue;
      const line = doc.line(number);
      const colour = lineColour(report, number, line.text);
      if (colour) builder.add(line.to, line.to, Decoration.widget({ widget: new Swatch(colour.bytes), side: 1 }));
    }
  }
  return builder.finish();
}

// The swatches move with the text until the next report replaces them; the
// report is kept with the document it describes, for the hover.
const checkerField = StateField.define({
  create: () => ({ report: null, doc: null, decorations: Decoration.none }),
  update(value, tr) {
    for (const effect of tr.effects) {
      if (effect.is(setReport)) return { ...effect.value, decorations: swatches(tr.state.doc, effect.value.report) };
    }
    return tr.docChanged ? { ...value, decorations: value.decorations.map(tr.changes) } : value;
  },
  provide: (field) => EditorView.decorations.from(field, (value) => value.decorations),
});

const factsOnHover = hoverTooltip((view, pos) => {
  const { report, doc } = view.state.field(checkerField);
  if (!report || doc !== view.state.doc.toString()) return null;
  const line = view.state.doc.lineAt(pos);
  const words = lineFacts(report, line.number);
  if (!words) return null;
  return {
    pos: line.from,
    end: line.to,
    above: true,
    create: () => ({ dom: Object.assign(document.createElement('pre'), { className: 'cm-facts', textContent: words }) }),
  };
});

export const checkerKnowledge = [checkerField, factsOnHover];
