" Vim syntax file
" Language: rulepaint rule files (config.txt)
" Written by editors/language/generate.js from vocabulary.json.
"
" rulepaint reads a line in pieces of 49 characters, so only the first 48
" characters of a line count as written; the rest is marked, and a later piece
" that starts with a keyword and its colon (read as a rule line of its own)
" shows its keyword.

if exists('b:current_syntax')
  finish
endif

syn case match

" Every line is ignored unless its keyword, after leading colons, is exactly
" if, then or else followed by a colon. Defined first: later items win.
syn match rulepaintComment /^\%(\%<49c.\)*/

" Expression tokens. A contained match may run past the end of the item that
" holds it, so tokens of more than one character stop at the 48th themselves.
syn cluster rulepaintExpression contains=rulepaintBadChar,rulepaintNumber,rulepaintPosition,rulepaintSize,rulepaintComparison,rulepaintLogical,rulepaintArithmetic,rulepaintParen,rulepaintEnd
syn match rulepaintBadChar /[^ \t0123456789xywh()#|&<=@>$+*/%-]/ contained
syn match rulepaintNumber /[0-9]\+\%<50c/ contained
syn match rulepaintPosition /[xy]/ contained
syn match rulepaintSize /[wh]/ contained
syn match rulepaintComparison /\%(<=\|==\|>=\|@\|<\|=\|>\|\$\)\%<50c/ contained
syn match rulepaintLogical /\%(&&\|||\|&\||\)\%<50c/ contained
syn match rulepaintArithmetic /\%(-\|\*\|\/\|%\|+\)\%<50c/ contained
syn match rulepaintParen /[()]/ contained
" '#' ends an expression; what follows is not evaluated but must still be
" made of expression characters.
syn match rulepaintEnd /#/ contained nextgroup=rulepaintUnevaluated
syn match rulepaintUnevaluated /\%(\%<49c[^,]\)*/ contained contains=rulepaintBadChar

" Rule lines: the keyword with its colon must lie within the first 48 characters.
syn match rulepaintLeadingColons /^:\+/ contained
syn match rulepaintKeyword /if\|then\|else/ contained
syn match rulepaintKeywordColon /\%(if\|then\|else\)\@<=:/ contained
syn match rulepaintIf /^:*if:\%<50c/ contains=rulepaintLeadingColons,rulepaintKeyword,rulepaintKeywordColon nextgroup=rulepaintCondition
syn match rulepaintCondition /\%(\%<49c.\)\+/ contained contains=@rulepaintExpression

" then and else lines: three fields (blue, green, red) separated by runs of commas.
syn match rulepaintBranch /^:*\%(then\|else\):\%<50c/ contains=rulepaintLeadingColons,rulepaintKeyword,rulepaintKeywordColon nextgroup=rulepaintLeadCommas,rulepaintBlue
syn match rulepaintLeadCommas /\%(\%<49c,\)\+/ contained nextgroup=rulepaintBlue
syn match rulepaintBlue /\%(\%<49c[^,]\)\+/ contained contains=@rulepaintExpression nextgroup=rulepaintComma1
syn match rulepaintComma1 /\%(\%<49c,\)\+/ contained nextgroup=rulepaintGreen
syn match rulepaintGreen /\%(\%<49c[^,]\)\+/ contained contains=@rulepaintExpression nextgroup=rulepaintComma2
syn match rulepaintComma2 /\%(\%<49c,\)\+/ contained nextgroup=rulepaintRed
syn match rulepaintRed /\%(\%<49c[^,]\)\+/ contained contains=@rulepaintExpression nextgroup=rulepaintComma3
syn match rulepaintComma3 /\%(\%<49c,\)\+/ contained nextgroup=rulepaintExtraField
syn match rulepaintExtraField /\%(\%<49c.\)\+/ contained

" Past the 48th character of a rule line.
syn match rulepaintLongLine /\%>2l\%49c.*/ contains=rulepaintPieceKeyword
syn match rulepaintPieceKeyword /\%(\%50c\|\%99c\|\%148c\|\%197c\|\%246c\):*\%(if\|then\|else\):/ contained

" Lines 1 and 2 name the template and the output; from the 99th character on,
" rulepaint does not end the name where the line ends.
syn match rulepaintTemplateName /\%1l.*/ contains=rulepaintLongName
syn match rulepaintOutputName /\%2l.*/ contains=rulepaintLongName
syn match rulepaintLongName /\%99c.*/ contained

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
