// Highlighting of config.txt, scope for scope as the TextMate grammar in
// editors/ colours it: the two name lines, rule lines field by field, ignored
// lines as comments, and everything past the line limit marked.
import { StreamLanguage } from '@codemirror/language';
import { tags } from '@lezer/highlight';
import v from '../../editors/language/vocabulary.json' with { type: 'json' };

// Every word below comes from the vocabulary the operator table writes.
const escape = (s) => s.replace(/[.*+?^${}()|[\]\\/-]/g, '\\$&');
const OPERATOR_SCOPE = new Map();
for (const op of v.operators) for (const s of op.spellings) OPERATOR_SCOPE.set(s, `keyword.operator.${op.class}`);
// The characters an expression may hold besides blanks.
const EXPRESSION_CHARS = new Set([...v.digits, ...v.variables.position, ...v.variables.size, ...v.parens, v.end]);
for (const s of OPERATOR_SCOPE.keys()) for (const c of s) EXPRESSION_CHARS.add(c);
const RULE_LINE = new RegExp(`^(${escape(v.leadingColon)}*)(${v.keywords.join('|')})${escape(v.keywordColon)}`);
export const LINE_LIMIT = v.lineCharacters;

// Token names are the grammar's scopes without the language suffix.
export const SCOPE_TAGS = {
  'string.unquoted.file-name.template': tags.string,
  'string.unquoted.file-name.output': tags.string,
  'punctuation.separator.leading-colons': tags.separator,
  'punctuation.separator.keyword': tags.separator,
  'punctuation.separator.comma': tags.separator,
  'keyword.control.if': tags.controlKeyword,
  'keyword.control.then': tags.controlKeyword,
  'keyword.control.else': tags.controlKeyword,
  'keyword.operator.end': tags.operator,
  'keyword.operator.comparison': tags.compareOperator,
  'keyword.operator.logical': tags.logicOperator,
  'keyword.operator.arithmetic': tags.arithmeticOperator,
  'punctuation.section.parens.begin': tags.paren,
  'punctuation.section.parens.end': tags.paren,
  'constant.numeric.integer.decimal': tags.number,
  'variable.language.position': tags.variableName,
  'variable.language.size': tags.special(tags.variableName),
  'comment.line.ignored': tags.lineComment,
  'comment.unevaluated': tags.comment,
  'invalid.illegal.character': tags.invalid,
  'invalid.illegal.extra-field': tags.invalid,
  'invalid.illegal.long-line': tags.invalid,
};

// Tokens of one expression text starting at `at`: [start, end, scope].
function expressionTokens(text, at, out) {
  let i = 0;
  while (i < text.length) {
    const c = text[i];
    let length = 1;
    let scope = null;
    if (c === v.end) {
      out.push([at + i, at + i + 1, 'keyword.operator.end']);
      // What follows the end marker is not evaluated, but must still be expression characters.
      for (let k = i + 1; k < text.length; ++k) {
        const bad = !v.blanks.includes(text[k]) && !EXPRESSION_CHARS.has(text[k]);
        out.push([at + k, at + k + 1, bad ? 'invalid.illegal.character' : 'comment.unevaluated']);
      }
      return;
    }
    const two = text.slice(i, i + 2);
    if (two.length === 2 && OPERATOR_SCOPE.has(two)) [length, scope] = [2, OPERATOR_SCOPE.get(two)];
    else if (OPERATOR_SCOPE.has(c)) scope = OPERATOR_SCOPE.get(c);
    else if (c === v.parens[0]) scope = 'punctuation.section.parens.begin';
    else if (c === v.parens[1]) scope = 'punctuation.section.parens.end';
    else if (v.digits.includes(c)) {
      while (i + length < text.length && v.digits.includes(text[i + length])) ++length;
      scope = 'constant.numeric.integer.decimal';
    } else if (v.variables.position.includes(c)) scope = 'variable.language.position';
    else if (v.variables.size.includes(c)) scope = 'variable.language.size';
    else if (!v.blanks.includes(c)) scope = 'invalid.illegal.character';
    if (scope) out.push([at + i, at + i + length, scope]);
    i += length;
  }
}

// then/else: up to three comma-separated fields, anything after a fourth run
// of commas an extra field.
function colourTokens(text, at, out) {
  let i = 0;
  for (let field = 0; field < 4 && i <= text.length; ++field) {
    const commas = i;
    while (i < text.length && text[i] === v.fieldSeparator) ++i;
    if (i > commas) out.push([at + commas, at + i, 'punctuation.separator.comma']);
    if (field === 3) {
      if (i < text.length) out.push([at + i, at + text.length, 'invalid.illegal.extra-field']);
      return;
    }
    const start = i;
    while (i < text.length && text[i] !== v.fieldSeparator) ++i;
    expressionTokens(text.slice(start, i), at + start, out);
    if (i >= text.length) return;
  }
}

// The tokens of line `number` (from 1), sorted and apart: [start, end,
// scope], the innermost scope where the grammar nests two.
export function lineTokens(line, number) {
  const scopes = new Array(line.length).fill(null);
  for (const [start, end, scope] of nestedTokens(line, number)) scopes.fill(scope, start, end);
  const out = [];
  for (let i = 0; i < line.length; ) {
    let end = i + 1;
    while (end < line.length && scopes[end] === scopes[i]) ++end;
    if (scopes[i] !== null) out.push([i, end, scopes[i]]);
    i = end;
  }
  return out;
}

// The tokens as the grammar nests them: a later one lies inside an earlier one.
function nestedTokens(line, number) {
  const out = [];
  if (number <= v.nameLines) {
    if (line.length) out.push([0, line.length, `string.unquoted.file-name.${number === 1 ? 'template' : 'output'}`]);
    return out;
  }
  const head = line.slice(0, LINE_LIMIT);
  const rule = RULE_LINE.exec(head);
  if (rule) {
    const [, colons, keyword] = rule;
    if (colons.length) out.push([0, colons.length, 'punctuation.separator.leading-colons']);
    out.push([colons.length, colons.length + keyword.length, `keyword.control.${keyword}`]);
    const body = colons.length + keyword.length + 1;
    out.push([body - 1, body, 'punctuation.separator.keyword']);
    if (keyword === v.condition) expressionTokens(head.slice(body), body, out);
    else colourTokens(head.slice(body), body, out);
  } else if (head.length) {
    out.push([0, head.length, 'comment.line.ignored']);
  }
  if (line.length > LINE_LIMIT) {
    out.push([LINE_LIMIT, line.length, 'invalid.illegal.long-line']);
    // A later piece that begins with a keyword and its colon is read as a
    // rule line of its own: its keyword shows inside the marked part.
    for (let at = v.pieceCharacters; at < line.length; at += v.pieceCharacters) {
      const piece = RULE_LINE.exec(line.slice(at, at + v.pieceCharacters));
      if (!piece) continue;
      const [, colons, keyword] = piece;
      if (colons.length) out.push([at, at + colons.length, 'punctuation.separator.leading-colons']);
      out.push([at + colons.length, at + colons.length + keyword.length, `keyword.control.${keyword}`]);
      const colon = at + colons.length + keyword.length;
      out.push([colon, colon + 1, 'punctuation.separator.keyword']);
    }
  }
  return out;
}

export const rulepaintLanguage = StreamLanguage.define({
  name: 'rulepaint',
  // A line that is no rule line is not read: a mark in front of it makes it one of those.
  languageData: { commentTokens: { line: '#' }, closeBrackets: { brackets: ['('] } },
  startState: () => ({ line: 0, tokens: [], next: 0 }),
  copyState: (s) => ({ line: s.line, tokens: s.tokens, next: s.next }),
  blankLine: (s) => {
    s.line += 1;
  },
  token(stream, state) {
    if (stream.sol()) {
      state.line += 1;
      state.tokens = lineTokens(stream.string, state.line);
      state.next = 0;
    }
    while (state.next < state.tokens.length && state.tokens[state.next][1] <= stream.pos) ++state.next;
    const token = state.tokens[state.next];
    if (!token) {
      stream.skipToEnd();
      return null;
    }
    if (token[0] > stream.pos) {
      stream.pos = token[0];
      return null;
    }
    stream.pos = token[1];
    return token[2].replaceAll('.', '-');
  },
  // The stream parser splits token names at dots, so scopes travel with dashes.
  tokenTable: Object.fromEntries(Object.entries(SCOPE_TAGS).map(([scope, tag]) => [scope.replaceAll('.', '-'), tag])),
});

// Completion of the keywords at a rule line's start and of the variables in
// its texts, from the vocabulary.
const VARIABLE_WORDS = { x: 'column, from 0 at the left', y: 'row, from 0 at the bottom', w: 'the picture\'s width', h: 'the picture\'s height' };
export function completeRulepaint(context) {
  const line = context.state.doc.lineAt(context.pos);
  if (line.number <= v.nameLines) return null;
  const before = line.text.slice(0, context.pos - line.from);
  const start = new RegExp(`^(${escape(v.leadingColon)}*)([a-z]*)$`).exec(before);
  if (start && (start[2] !== '' || context.explicit)) {
    return {
      from: line.from + start[1].length,
      options: v.keywords.map((k) => ({ label: `${k}${v.keywordColon}`, type: 'keyword', detail: k === v.condition ? 'the condition' : `colour: ${v.fields.join(', ')}` })),
      validFor: /^[a-z]*:?$/,
    };
  }
  if (!RULE_LINE.test(before)) return null;
  const word = context.matchBefore(/[a-z]*/);
  if (!word || (word.from === word.to && !context.explicit)) return null;
  const variables = [...v.variables.position, ...v.variables.size];
  return { from: word.from, options: variables.map((name) => ({ label: name, type: 'variable', detail: VARIABLE_WORDS[name] ?? '' })), validFor: /^[a-z]*$/ };
}
