// The language card: the keywords, the operators by precedence, the colour
// order and where rows are counted from, all from the vocabulary the
// operator table writes, with links to the manual pages.
import v from '../../editors/language/vocabulary.json' with { type: 'json' };

export const MANUAL_PAGES = ['rulepaint', 'rulepaint-check', 'rulepaint-template'];

const el = (tag, props = {}, ...children) => {
  const node = Object.assign(document.createElement(tag), props);
  node.append(...children);
  return node;
};
const code = (text) => el('code', { textContent: text });

export function createCard({ dialog, open }) {
  const [blue, green, red] = v.fields;
  const levels = [...new Set(v.operators.map((op) => op.level))].sort((a, b) => b - a);
  const operators = el(
    'table',
    { className: 'operators' },
    el('caption', { textContent: 'Operators, the tightest first (one row binds alike, left to right)' }),
    ...levels.map((level) => {
      const ops = v.operators.filter((op) => op.level === level);
      const chains = ops.every((op) => op.chains);
      return el(
        'tr',
        {},
        el('td', {}, ...ops.flatMap((op, k) => [...(k ? [' '] : []), code(op.spellings.join(' '))])),
        el('td', { textContent: `${ops.map((op) => op.meaning).join(', ')}${chains ? '' : ' (give 1 or 0; two in a row are an error)'}` }),
      );
    }),
  );
  const [x, y] = v.variables.position;
  const [w, h] = v.variables.size;
  const c = v.condition;
  const [then, otherwise] = v.branches;
  const colon = v.keywordColon;
  dialog.replaceChildren(
    el('h2', { textContent: 'rulepaint in one card' }),
    el('p', {}, 'Line 1 names the template (its first 54 bytes are copied), line 2 the picture to write. Each rule after them is'),
    el(
      'dl',
      {},
      el('dt', {}, code(`${c}${colon}CONDITION`)),
      el('dd', { textContent: 'begins a rule: it paints a pixel where CONDITION is not 0' }),
      el('dt', {}, code(`${then}${colon}${blue.toUpperCase()},${green.toUpperCase()},${red.toUpperCase()}`)),
      el('dd', { textContent: 'the colour where the condition holds' }),
      el('dt', {}, code(`${otherwise}${colon}${blue.toUpperCase()},${green.toUpperCase()},${red.toUpperCase()}`)),
      el('dd', { textContent: 'the colour where it does not (without one, the next rule is tried)' }),
    ),
    el('p', {}, 'Colours are ', el('strong', { textContent: `${blue}, ${green}, ${red}` }), ', in that order: ', code(`${then}${colon}255,0,0`), ` is ${blue}. Each value is painted as its low 8 bits. The first rule that paints a pixel wins; a pixel no rule paints is black.`),
    el('p', {}, code(x), ' counts columns from 0 at the left, ', code(y), ' rows from 0 at the ', el('strong', { textContent: 'bottom' }), '; ', code(w), ' and ', code(h), ` are the picture's width and height. Numbers are whole; ${v.end} ends a text, and a line is read to its ${v.lineCharacters}th character. Any other line is not read.`),
    operators,
    el('p', {}, 'The manual: ', ...MANUAL_PAGES.flatMap((name, k) => [...(k ? [', '] : []), el('a', { href: `man/${name}.1.html`, textContent: `${name}(1)` })]), '.'),
    el('form', { method: 'dialog' }, el('button', { type: 'submit', textContent: 'Close' })),
  );
  open.addEventListener('click', () => dialog.showModal());
}
