#!/usr/bin/env node
'use strict';
// Writes the editors' grammars and detection from vocabulary.json, which the C++ operator
// table writes (cmake --build --preset dev --target vocabulary runs both), so that a new
// operator is one row there. `node editors/language/generate.js` rewrites the files;
// `--check` only compares them and exits 1 naming every file that differs.
const fs = require('node:fs');
const path = require('node:path');

const vocabulary = require('./vocabulary.json');
const editors = path.join(__dirname, '..');

// Every spelling of every operator of one class, the longer ones first so that a
// two-character form wins over its first character.
function spellings(v, kind) {
  return v.operators
    .filter((op) => op.class === kind)
    .flatMap((op) => op.spellings)
    .sort((a, b) => b.length - a.length || a.localeCompare(b));
}

// The characters an expression may hold besides blanks, in the vocabulary's order.
function expressionCharacters(v) {
  const chars = new Set([...v.digits, ...v.variables.position, ...v.variables.size, ...v.parens, v.end]);
  for (const op of v.operators) for (const s of op.spellings) for (const c of s) chars.add(c);
  return [...chars];
}

// ---- Oniguruma (TextMate) ----
const reEscape = (s) => s.replace(/[.*+?^${}()|[\]\\/-]/g, '\\$&');
const classEscape = (c) => (c === '\t' ? '\\t' : c.replace(/[\]\\^-]/g, '\\$&'));
const reAlternation = (list) => list.map(reEscape).join('|');

function pieceStarts(v) {
  // Five pieces after the first cover lines of six pieces, far past what anyone writes.
  return [1, 2, 3, 4, 5].map((k) => k * v.pieceCharacters);
}

function textMateGrammar(v) {
  const s = (name) => ({ name: `${name}.rulepaint` });
  const nameMax = v.nameLineCharacters - 1;
  const expression = { patterns: [{ include: '#expression' }] };
  const [kwIf, kwThen, kwElse] = v.keywords;
  const colon = reEscape(v.keywordColon);
  const leading = `(${reEscape(v.leadingColon)}*)`;
  const sep = reEscape(v.fieldSeparator);
  const branch = (keyword) => ({
    match: `^${leading}(${keyword})(${colon})(${sep}*)([^${sep}\\n]*)(${sep}*)([^${sep}\\n]*)(${sep}*)([^${sep}\\n]*)(${sep}*)([^\\n]*)`,
    name: `meta.rule.${keyword}.rulepaint`,
    captures: {
      1: s('punctuation.separator.leading-colons'),
      2: s(`keyword.control.${keyword}`),
      3: s('punctuation.separator.keyword'),
      4: s('punctuation.separator.comma'),
      5: { ...s(`meta.field.${v.fields[0]}`), ...expression },
      6: s('punctuation.separator.comma'),
      7: { ...s(`meta.field.${v.fields[1]}`), ...expression },
      8: s('punctuation.separator.comma'),
      9: { ...s(`meta.field.${v.fields[2]}`), ...expression },
      10: s('punctuation.separator.comma'),
      11: s('invalid.illegal.extra-field'),
    },
  });
  const allowed = [...v.blanks, ...expressionCharacters(v)].map(classEscape).join('');
  const keywordCaptures = Object.fromEntries(v.keywords.map((k, i) => [i + 2, s(`keyword.control.${k}`)]));
  return {
    name: 'rulepaint rules',
    scopeName: 'source.rulepaint',
    comment: 'Written by editors/language/generate.js from vocabulary.json; scopes are listed in editors/README.md.',
    patterns: [{ include: '#name-lines' }, { include: '#line' }],
    repository: {
      'name-lines': {
        comment: `Lines 1 and 2 name the template and the output; they hold no rules. A name line is read up to ${v.nameLineCharacters} characters: from the ${v.nameLineCharacters}th on, the line's end is not where rulepaint ends it.`,
        begin: `\\A([^\\n]{0,${nameMax}})([^\\n]*)`,
        beginCaptures: { 1: s('string.unquoted.file-name.template'), 2: s('invalid.illegal.long-name') },
        end: `^([^\\n]{0,${nameMax}})([^\\n]*)`,
        endCaptures: { 1: s('string.unquoted.file-name.output'), 2: s('invalid.illegal.long-name') },
      },
      line: {
        comment: `rulepaint reads a line in pieces of ${v.pieceCharacters} characters: the first ${v.lineCharacters} are the line as meant, everything after them is marked. A grammar counts characters where rulepaint counts bytes; on a line with characters of more than one byte the language server's semantic tokens, laid over the grammar, mark where rulepaint cuts.`,
        match: `^([^\\n]{0,${v.lineCharacters}})([^\\n]*)`,
        captures: {
          1: { patterns: [{ include: '#rule-line' }] },
          2: { ...s('invalid.illegal.long-line'), patterns: [{ include: '#piece-keyword' }] },
        },
      },
      'rule-line': {
        patterns: [
          {
            match: `^${leading}(${kwIf})(${colon})([^\\n]*)`,
            name: `meta.rule.${kwIf}.rulepaint`,
            captures: {
              1: s('punctuation.separator.leading-colons'),
              2: s(`keyword.control.${kwIf}`),
              3: s('punctuation.separator.keyword'),
              4: { ...s('meta.condition'), ...expression },
            },
          },
          branch(kwThen),
          branch(kwElse),
          { comment: 'Every other line is ignored by rulepaint.', match: '^[^\\n]*', ...s('comment.line.ignored') },
        ],
      },
      'piece-keyword': {
        comment: 'A piece after the first that starts with a keyword and its colon is read as a rule line of its own.',
        match: `(?<=${pieceStarts(v).map((n) => `^[^\\n]{${n}}`).join('|')})${leading}(?:${v.keywords.map((k) => `(${k})`).join('|')})(${colon})`,
        captures: {
          1: s('punctuation.separator.leading-colons'),
          ...keywordCaptures,
          [v.keywords.length + 2]: s('punctuation.separator.keyword'),
        },
      },
      expression: {
        patterns: [
          {
            match: `(${reEscape(v.end)})([^\\n]*)`,
            captures: {
              1: s('keyword.operator.end'),
              2: { ...s('comment.unevaluated'), patterns: [{ include: '#invalid-character' }] },
            },
          },
          { match: reAlternation(spellings(v, 'comparison')), ...s('keyword.operator.comparison') },
          { match: reAlternation(spellings(v, 'logical')), ...s('keyword.operator.logical') },
          { match: reAlternation(spellings(v, 'arithmetic')), ...s('keyword.operator.arithmetic') },
          { match: reEscape(v.parens[0]), ...s('punctuation.section.parens.begin') },
          { match: reEscape(v.parens[1]), ...s('punctuation.section.parens.end') },
          { match: `[${v.digits[0]}-${v.digits[v.digits.length - 1]}]+`, ...s('constant.numeric.integer.decimal') },
          { match: `[${v.variables.position.join('')}]`, ...s('variable.language.position') },
          { match: `[${v.variables.size.join('')}]`, ...s('variable.language.size') },
          { include: '#invalid-character' },
        ],
      },
      'invalid-character': { match: `[^${allowed}\\n]`, ...s('invalid.illegal.character') },
    },
  };
}

// ---- Vim (magic patterns) ----
const vimEscape = (s) => s.replace(/[\\/.*$^~[\]]/g, '\\$&');
const vimAlternation = (list) => `\\%(${list.map(vimEscape).join('\\|')}\\)`;
const vimClass = (chars) => {
  // In a Vim collection '-' goes last, ']' and '^' and '\' are escaped.
  const body = chars.filter((c) => c !== '-').map((c) => (c === '\t' ? '\\t' : c.replace(/[\]\\^]/g, '\\$&'))).join('');
  return `[${body}${chars.includes('-') ? '-' : ''}]`;
};

function vimSyntax(v) {
  const L = v.lineCharacters;
  const before = `\\%<${L + 1}c`; // a character that starts within the first L
  const endsBefore = `\\%<${L + 2}c`; // a token that ends within the first L
  const allowed = [...v.blanks, ...expressionCharacters(v)];
  const keywords = v.keywords.join('\\|');
  const [kwIf, ...branches] = v.keywords;
  const lc = vimEscape(v.leadingColon);
  const kc = vimEscape(v.keywordColon);
  const sep = vimEscape(v.fieldSeparator);
  const nameMax = v.nameLineCharacters - 1;
  const pieces = pieceStarts(v).map((n) => `\\%${n + 1}c`).join('\\|');
  return `" Vim syntax file
" Language: rulepaint rule files (config.txt)
" Written by editors/language/generate.js from vocabulary.json.
"
" rulepaint reads a line in pieces of ${v.pieceCharacters} characters, so only the first ${L}
" characters of a line count as written; the rest is marked, and a later piece
" that starts with a keyword and its colon (read as a rule line of its own)
" shows its keyword.

if exists('b:current_syntax')
  finish
endif

syn case match

" Every line is ignored unless its keyword, after leading colons, is exactly
" ${v.keywords.slice(0, -1).join(', ')} or ${v.keywords.at(-1)} followed by a colon. Defined first: later items win.
syn match rulepaintComment /^\\%(${before}.\\)*/

" Expression tokens. A contained match may run past the end of the item that
" holds it, so tokens of more than one character stop at the ${L}th themselves.
syn cluster rulepaintExpression contains=rulepaintBadChar,rulepaintNumber,rulepaintPosition,rulepaintSize,rulepaintComparison,rulepaintLogical,rulepaintArithmetic,rulepaintParen,rulepaintEnd
syn match rulepaintBadChar /${vimClass(allowed).replace('[', '[^')}/ contained
syn match rulepaintNumber /[${v.digits[0]}-${v.digits[v.digits.length - 1]}]\\+${endsBefore}/ contained
syn match rulepaintPosition /[${v.variables.position.join('')}]/ contained
syn match rulepaintSize /[${v.variables.size.join('')}]/ contained
syn match rulepaintComparison /${vimAlternation(spellings(v, 'comparison'))}${endsBefore}/ contained
syn match rulepaintLogical /${vimAlternation(spellings(v, 'logical'))}${endsBefore}/ contained
syn match rulepaintArithmetic /${vimAlternation(spellings(v, 'arithmetic'))}${endsBefore}/ contained
syn match rulepaintParen /${vimClass(v.parens)}/ contained
" '${v.end}' ends an expression; what follows is not evaluated but must still be
" made of expression characters.
syn match rulepaintEnd /${vimEscape(v.end)}/ contained nextgroup=rulepaintUnevaluated
syn match rulepaintUnevaluated /\\%(${before}[^${sep}]\\)*/ contained contains=rulepaintBadChar

" Rule lines: the keyword with its colon must lie within the first ${L} characters.
syn match rulepaintLeadingColons /^${lc}\\+/ contained
syn match rulepaintKeyword /${keywords}/ contained
syn match rulepaintKeywordColon /\\%(${keywords}\\)\\@<=${kc}/ contained
syn match rulepaintIf /^${lc}*${kwIf}${kc}${endsBefore}/ contains=rulepaintLeadingColons,rulepaintKeyword,rulepaintKeywordColon nextgroup=rulepaintCondition
syn match rulepaintCondition /\\%(${before}.\\)\\+/ contained contains=@rulepaintExpression

" ${branches.join(' and ')} lines: three fields (${v.fields.join(', ')}) separated by runs of commas.
syn match rulepaintBranch /^${lc}*\\%(${branches.join('\\|')}\\)${kc}${endsBefore}/ contains=rulepaintLeadingColons,rulepaintKeyword,rulepaintKeywordColon nextgroup=rulepaintLeadCommas,rulepaintBlue
syn match rulepaintLeadCommas /\\%(${before}${sep}\\)\\+/ contained nextgroup=rulepaintBlue
syn match rulepaintBlue /\\%(${before}[^${sep}]\\)\\+/ contained contains=@rulepaintExpression nextgroup=rulepaintComma1
syn match rulepaintComma1 /\\%(${before}${sep}\\)\\+/ contained nextgroup=rulepaintGreen
syn match rulepaintGreen /\\%(${before}[^${sep}]\\)\\+/ contained contains=@rulepaintExpression nextgroup=rulepaintComma2
syn match rulepaintComma2 /\\%(${before}${sep}\\)\\+/ contained nextgroup=rulepaintRed
syn match rulepaintRed /\\%(${before}[^${sep}]\\)\\+/ contained contains=@rulepaintExpression nextgroup=rulepaintComma3
syn match rulepaintComma3 /\\%(${before}${sep}\\)\\+/ contained nextgroup=rulepaintExtraField
syn match rulepaintExtraField /\\%(${before}.\\)\\+/ contained

" Past the ${L}th character of a rule line.
syn match rulepaintLongLine /\\%>${v.nameLines}l\\%${L + 1}c.*/ contains=rulepaintPieceKeyword
syn match rulepaintPieceKeyword /\\%(${pieces}\\)${lc}*\\%(${keywords}\\)${kc}/ contained

" Lines 1 and 2 name the template and the output; from the ${v.nameLineCharacters}th character on,
" rulepaint does not end the name where the line ends.
syn match rulepaintTemplateName /\\%1l.*/ contains=rulepaintLongName
syn match rulepaintOutputName /\\%2l.*/ contains=rulepaintLongName
syn match rulepaintLongName /\\%${nameMax + 1}c.*/ contained

syn sync minlines=1

hi def link rulepaintComment Comment
hi def link rulepaintBadChar Error
hi def link rulepaintNumber Number
hi def link rulepaintPosition Identifier
hi def link rulepaintSize Identifier
hi def link rulepaintComparison Operator
hi def link rulepaintLogical Operator
hi def link rulepaintArithmetic Operator
hi def link rulepaintParen Delimiter
hi def link rulepaintEnd Special
hi def link rulepaintUnevaluated Comment
hi def link rulepaintLeadingColons Delimiter
hi def link rulepaintKeyword Conditional
hi def link rulepaintKeywordColon Delimiter
hi def link rulepaintLeadCommas Delimiter
hi def link rulepaintComma1 Delimiter
hi def link rulepaintComma2 Delimiter
hi def link rulepaintComma3 Delimiter
hi def link rulepaintExtraField Error
hi def link rulepaintLongLine Error
hi def link rulepaintPieceKeyword Conditional
hi def link rulepaintTemplateName String
hi def link rulepaintOutputName String
hi def link rulepaintLongName Error

let b:current_syntax = 'rulepaint'
`;
}

// ---- Detection ----
function detectionComment(v, prefix) {
  const d = v.detection;
  return [
    `rulepaint's rules are always named ${d.fileName}, a name countless other files share, so`,
    `a ${d.fileName} is taken for a rule file by what it holds: a line from line ${v.nameLines + 1} on (within`,
    `the first ${d.linesLooked}) that starts with ${v.condition}${v.keywordColon}, after any leading colons, written right`,
    `or not, or first two lines that both end in ${d.imageSuffix}. Written by`,
    'editors/language/generate.js from vocabulary.json.',
  ].map((line) => `${prefix}${line}`).join('\n');
}

function detectJs(v) {
  const d = v.detection;
  const ifLine = `^${reEscape(v.leadingColon)}*${v.condition}${reEscape(v.keywordColon)}`;
  const nameLine = `${reEscape(d.imageSuffix)}\\r?$`;
  return `'use strict';
${detectionComment(v, '// ')}
const FILE_NAME = ${JSON.stringify(d.fileName)};
const LINES_LOOKED = ${d.linesLooked};
const RULE_LINE = /${ifLine}/;
const IMAGE_NAME = /${nameLine}/i;

// \`name\` is the file's name without its folder, \`lines\` its first lines (more do no harm).
function isRuleFile(name, lines) {
  if (name !== FILE_NAME) return false;
  if (lines.length >= 2 && IMAGE_NAME.test(lines[0]) && IMAGE_NAME.test(lines[1])) return true;
  const end = Math.min(lines.length, LINES_LOOKED);
  for (let i = ${v.nameLines}; i < end; i++) {
    if (RULE_LINE.test(lines[i])) return true;
  }
  return false;
}

module.exports = { isRuleFile, LINES_LOOKED };
`;
}

function vimDetect(v) {
  const d = v.detection;
  return `${detectionComment(v, '" ')}
function! s:RulepaintDetect() abort
  if expand('<afile>:t') !=# '${d.fileName}'
    return
  endif
  let l:image = '\\c${vimEscape(d.imageSuffix)}\\r\\=$'
  if line('$') >= 2 && getline(1) =~ l:image && getline(2) =~ l:image
    set filetype=rulepaint
    return
  endif
  for l:lnum in range(${v.nameLines + 1}, min([line('$'), ${d.linesLooked}]))
    if getline(l:lnum) =~# '^${vimEscape(v.leadingColon)}*${v.condition}${vimEscape(v.keywordColon)}'
      set filetype=rulepaint
      return
    endif
  endfor
endfunction

autocmd BufRead,BufNewFile * if &filetype ==# '' || &filetype ==# 'text' | call s:RulepaintDetect() | endif
`;
}

// Emacs regexps: the few characters special to them are escaped.
const elEscape = (s) => s.replace(/[\\.*+?^$[\]]/g, '\\$&');
const elString = (s) => `"${s.replace(/[\\"]/g, '\\$&')}"`;

function emacsMode(v) {
  const d = v.detection;
  return `;;; rulepaint-mode.el --- rulepaint's rule files (config.txt) -*- lexical-binding: t -*-

;; Written by editors/language/generate.js from vocabulary.json.
;; Licence: MIT.

;;; Commentary:

;; Highlighting of rulepaint's config.txt and its language server through eglot:
;;   (add-to-list 'load-path "~/.local/share/emacs/site-lisp") ; installed under ~/.local
;;   (require 'rulepaint-mode)
;; (installed under /usr, the folder is already on the load path). A buffer visiting a
;; config.txt that reads as a rule file turns on \`rulepaint-mode', and \`eglot-ensure'
;; then starts rulepaint-language-server.
;;
;; rulepaint counts bytes where Emacs counts characters: the mode counts a character as the
;; bytes it takes in UTF-8 (a raw byte as one), so it follows rulepaint in UTF-8 files.

;;; Code:

(defgroup rulepaint nil "rulepaint's rule files." :group 'languages)

(defcustom rulepaint-language-server '("rulepaint-language-server" "--stdio")
  "The command that starts rulepaint's language server."
  :type '(repeat string))

(defconst rulepaint--line-characters ${v.lineCharacters}
  "Bytes of a rule line that rulepaint reads as one line.")

(defconst rulepaint--piece-bytes ${v.pieceCharacters}
  "Bytes of a line that rulepaint reads at a time; each piece is a line of its own.")

(defconst rulepaint--keyword ${elString(`${elEscape(v.leadingColon)}*\\(${v.keywords.join('\\|')}\\)${elEscape(v.keywordColon)}`)}
  "A rule line's start: its keyword and colon after any leading colons.")

(defun rulepaint--char-bytes (c)
  "Bytes that character C takes in a UTF-8 file."
  (cond ((< c #x80) 1) ((< c #x800) 2) ((< c #x10000) 3) ((< c #x110000) 4) (t 1)))

(defun rulepaint--byte-point (bytes)
  "Position on the current line after its first BYTES bytes, nil if it has fewer."
  (save-excursion
    (forward-line 0)
    (let ((n 0) (end (line-end-position)))
      (while (and (< n bytes) (< (point) end))
        (setq n (+ n (rulepaint--char-bytes (char-after))))
        (forward-char 1))
      (and (>= n bytes) (point)))))

(defun rulepaint--piece-starts ()
  "Positions on the current line where rulepaint starts reading a piece, the line's start first."
  (save-excursion
    (forward-line 0)
    (let ((starts (list (point))) (n 0) (end (line-end-position)))
      (while (< (point) end)
        (setq n (+ n (rulepaint--char-bytes (char-after))))
        (forward-char 1)
        (when (and (< (point) end) (= 0 (% n rulepaint--piece-bytes)))
          (push (point) starts)))
      (nreverse starts))))

${detectionComment(v, ';; ')}
(defun rulepaint-rule-file-p ()
  "Non-nil when the current buffer reads as one of rulepaint's rule files."
  (and buffer-file-name
       (string= (file-name-nondirectory buffer-file-name) ${elString(d.fileName)})
       (save-excursion
         (save-restriction
           (widen)
           (goto-char (point-min))
           (or (let ((case-fold-search t)
                     (image "${elEscape(d.imageSuffix).replace(/\\/g, '\\\\')}\\r?$"))
                 (and (looking-at (concat "[^\\n]*" image))
                      (= 0 (forward-line 1))
                      (looking-at (concat "[^\\n]*" image))))
               (let ((case-fold-search nil))
                 (goto-char (point-min))
                 (and (= 0 (forward-line ${v.nameLines}))
                      (re-search-forward ${elString(`^${elEscape(v.leadingColon)}*${v.condition}${elEscape(v.keywordColon)}`)}
                                         (save-excursion (forward-line ${d.linesLooked - v.nameLines}) (point)) t))))))))

(defun rulepaint--name-line (limit)
  "Find the next of the two name lines before LIMIT."
  (let (found)
    (while (and (not found) (< (point) limit) (<= (line-number-at-pos) ${v.nameLines}))
      (set-match-data (list (line-beginning-position) (line-end-position)))
      (setq found (< (line-beginning-position) (line-end-position)))
      (forward-line 1))
    found))

(defun rulepaint--long-line (limit)
  "Find the part past \`rulepaint--line-characters' bytes of a rule line before LIMIT."
  (let (found)
    (while (and (not found) (< (point) limit))
      (let ((past (and (> (line-number-at-pos) ${v.nameLines}) (rulepaint--byte-point rulepaint--line-characters))))
        (when (and past (< past (line-end-position)))
          (set-match-data (list past (line-end-position)))
          (setq found t)))
      (forward-line 1))
    found))

(defun rulepaint--piece-keyword (limit)
  "Find the keyword of a piece after a line's first that rulepaint reads as a rule line, before LIMIT."
  (let (found)
    (while (and (not found) (< (point) limit))
      (when (> (line-number-at-pos) ${v.nameLines})
        (let ((case-fold-search nil) (from (point)))
          (dolist (start (cdr (rulepaint--piece-starts)))
            (when (and (not found) (>= start from) (< start limit))
              (goto-char start)
              (setq found (looking-at rulepaint--keyword))))))
      (unless found (forward-line 1)))
    (when found (goto-char (match-end 0)))
    found))

(defconst rulepaint--font-lock
  \`((rulepaint--name-line 0 'font-lock-string-face t)
    (rulepaint--long-line 0 'font-lock-warning-face t)
    (rulepaint--piece-keyword 1 'font-lock-keyword-face t)
    (${elString(`^${elEscape(v.leadingColon)}*\\(${v.keywords.join('\\|')}\\)${elEscape(v.keywordColon)}`)} 1 'font-lock-keyword-face)
    (,(regexp-opt '(${v.operators.flatMap((op) => op.spellings).map(elString).join(' ')})) 0 'font-lock-builtin-face)
    (${elString(`[${v.digits[0]}-${v.digits[v.digits.length - 1]}]+`)} 0 'font-lock-constant-face)
    (${elString(`[${[...v.variables.position, ...v.variables.size].join('')}]`)} 0 'font-lock-variable-name-face)
    (${elString(`[^${[...v.blanks, ...expressionCharacters(v)].filter((c) => c !== '-').map((c) => (c === '\t' ? '\t' : c.replace(/[\]\\^]/g, '\\$&'))).join('')}:,\n-]`)} 0 'font-lock-warning-face))
  "What \`rulepaint-mode' highlights; the lines rulepaint ignores are comments.")

(defun rulepaint--syntax-propertize (start end)
  "Make the pieces of lines that rulepaint ignores comments between START and END."
  (goto-char start)
  (forward-line 0)
  (let ((case-fold-search nil))
    (while (< (point) end)
      (when (> (line-number-at-pos) ${v.nameLines})
        (let ((starts (rulepaint--piece-starts)))
          (while starts
            (let ((from (car starts))
                  (to (if (cdr starts) (1- (cadr starts)) (line-end-position))))
              (goto-char from)
              (when (and (< from (line-end-position)) (not (looking-at rulepaint--keyword)))
                (put-text-property from (1+ from) 'syntax-table (string-to-syntax "<"))
                (put-text-property to (min (1+ to) (point-max)) 'syntax-table (string-to-syntax ">"))))
            (setq starts (cdr starts)))))
      (forward-line 1))))

;;;###autoload
(define-derived-mode rulepaint-mode prog-mode "rulepaint"
  "Major mode for rulepaint's rule files."
  (setq-local comment-start "# ")
  (setq-local syntax-propertize-function #'rulepaint--syntax-propertize)
  (setq-local font-lock-defaults '(rulepaint--font-lock nil)))

;;;###autoload
(add-to-list 'magic-mode-alist '(rulepaint-rule-file-p . rulepaint-mode))

(defvar eglot-server-programs)
(declare-function eglot-ensure "eglot")

(with-eval-after-load 'eglot
  (add-to-list 'eglot-server-programs
               \`(rulepaint-mode . ,(lambda (&rest _) rulepaint-language-server))))

(add-hook 'rulepaint-mode-hook
          (lambda () (when (and (fboundp 'eglot-ensure) (executable-find (car rulepaint-language-server)))
                       (eglot-ensure))))

;; eglot 1.9 shows neither document colours nor inlay hints: the mode asks the server for them
;; a moment after each change and draws them with overlays, a swatch before each colour and
;; the hint at the end of its line.
(declare-function eglot-current-server "eglot")
(declare-function eglot--TextDocumentIdentifier "eglot")
(declare-function eglot--lsp-position-to-point "eglot")
(declare-function jsonrpc-async-request "jsonrpc")

(defvar-local rulepaint--draw-timer nil "The timer of the next drawing of colours and hints.")

(defun rulepaint--clear (kind)
  "Remove the overlays of KIND (\`rulepaint-colour' or \`rulepaint-hint')."
  (remove-overlays (point-min) (point-max) kind t))

(defun rulepaint--byte (value)
  "VALUE from 0 to 1 as a byte."
  (round (* 255 value)))

(defun rulepaint--draw (buffer)
  "Ask the server of BUFFER for its colours and hints, and draw them."
  (when (buffer-live-p buffer)
    (with-current-buffer buffer
      (let ((server (and (fboundp 'eglot-current-server) (eglot-current-server))))
        (when server
          (jsonrpc-async-request
           server :textDocument/documentColor (list :textDocument (eglot--TextDocumentIdentifier))
           :success-fn
           (lambda (colours)
             (when (buffer-live-p buffer)
               (with-current-buffer buffer
                 (rulepaint--clear 'rulepaint-colour)
                 (seq-doseq (c colours)
                   (let* ((color (plist-get c :color))
                          (hex (format "#%02x%02x%02x" (rulepaint--byte (plist-get color :red))
                                       (rulepaint--byte (plist-get color :green))
                                       (rulepaint--byte (plist-get color :blue))))
                          (at (eglot--lsp-position-to-point (plist-get (plist-get c :range) :start)))
                          (o (make-overlay at at)))
                     (overlay-put o 'rulepaint-colour t)
                     (overlay-put o 'rulepaint-hex hex)
                     (overlay-put o 'before-string (propertize "■" 'face (list :foreground hex))))))))
           :deferred :textDocument/documentColor)
          (jsonrpc-async-request
           server :textDocument/inlayHint
           (list :textDocument (eglot--TextDocumentIdentifier)
                 :range (list :start (list :line 0 :character 0)
                              :end (list :line (count-lines (point-min) (point-max)) :character 0)))
           :success-fn
           (lambda (hints)
             (when (buffer-live-p buffer)
               (with-current-buffer buffer
                 (rulepaint--clear 'rulepaint-hint)
                 (seq-doseq (h hints)
                   (let* ((label (plist-get h :label))
                          (text (if (stringp label) label (mapconcat (lambda (p) (plist-get p :value)) label "")))
                          (at (eglot--lsp-position-to-point (plist-get h :position)))
                          (o (make-overlay at at)))
                     (overlay-put o 'rulepaint-hint t)
                     (overlay-put o 'after-string (propertize (concat " " text) 'face 'font-lock-comment-face)))))))
           :deferred :textDocument/inlayHint))))))

(defun rulepaint--schedule-draw (&rest _)
  "Draw colours and hints again a moment after a change."
  (when (timerp rulepaint--draw-timer) (cancel-timer rulepaint--draw-timer))
  (setq rulepaint--draw-timer (run-with-timer 0.3 nil #'rulepaint--draw (current-buffer))))

(add-hook 'eglot-managed-mode-hook
          (lambda ()
            (when (derived-mode-p 'rulepaint-mode)
              (add-hook 'after-change-functions #'rulepaint--schedule-draw nil t)
              (rulepaint--schedule-draw))))

(provide 'rulepaint-mode)
;;; rulepaint-mode.el ends here
`;
}

const outputs = {
  'vscode/syntaxes/rulepaint.tmLanguage.json': (v) => `${JSON.stringify(textMateGrammar(v), null, 2)}\n`,
  'vscode/detect.js': detectJs,
  'vim/syntax/rulepaint.vim': vimSyntax,
  'vim/ftdetect/rulepaint.vim': vimDetect,
  'emacs/rulepaint-mode.el': emacsMode,
};

function generated(v = vocabulary) {
  return Object.fromEntries(Object.entries(outputs).map(([file, make]) => [file, make(v)]));
}

module.exports = { generated, spellings, expressionCharacters, vocabulary };

if (require.main === module) {
  const check = process.argv.includes('--check');
  const stale = [];
  for (const [file, text] of Object.entries(generated())) {
    const target = path.join(editors, file);
    const now = fs.existsSync(target) ? fs.readFileSync(target, 'utf8') : null;
    if (now === text) continue;
    if (check) stale.push(file);
    else {
      fs.mkdirSync(path.dirname(target), { recursive: true });
      fs.writeFileSync(target, text);
    }
  }
  if (stale.length) {
    console.error(`not as editors/language/vocabulary.json makes them: ${stale.join(', ')} (run node editors/language/generate.js)`);
    process.exit(1);
  }
}
