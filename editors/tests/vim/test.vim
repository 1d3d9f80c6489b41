" Checks the Vim detection and syntax files. Run from the top of the repository:
"   vim -Nu NONE -i NONE -n -es -c 'source editors/tests/vim/test.vim'
" Exits 0 when all checks pass, 1 with the failures on stderr otherwise.
let s:dir = expand('<sfile>:p:h')
let s:root = fnamemodify(s:dir, ':h:h:h')
let &runtimepath = s:root . '/editors/vim,' . &runtimepath
filetype on
syntax on
let s:errors = []

function! s:FiletypeOf(file) abort
  execute 'silent edit! ' . fnameescape(a:file)
  let l:ft = &filetype
  silent bwipeout!
  return l:ft
endfunction

" Detection: a config.txt by its content (detect/cases.json), each case a file of its own.
let s:tmp = tempname()
let s:n = 0
for s:case in json_decode(join(readfile(s:dir . '/../detect/cases.json'), "\n")).cases
  let s:n += 1
  call mkdir(s:tmp . '/' . s:n, 'p')
  let s:file = s:tmp . '/' . s:n . '/' . s:case.name
  call writefile(split(join(s:case.lines, get(s:case, 'end', "\n")), "\n", 1), s:file, 'b')
  let s:got = s:FiletypeOf(s:file) ==# 'rulepaint'
  if s:got != s:case.rule
    call add(s:errors, s:case.why . ': ' . (s:got ? 'taken' : 'not taken') . ' for a rule file')
  endif
endfor
call delete(s:tmp, 'rf')
for s:file in glob(s:root . '/examples/*/config.txt', 0, 1)
  if s:FiletypeOf(s:file) !=# 'rulepaint'
    call add(s:errors, s:file . ': not taken for a rule file')
  endif
endfor

" Highlighting: [line, byte column, innermost group, groups that must enclose it...].
" Line 14 has 24 two-byte characters and '#' before if:, a rule line of its own to rulepaint.
let s:cases = [
  \ [1, 1, 'rulepaintTemplateName'], [2, 1, 'rulepaintOutputName'], [2, 4, 'rulepaintOutputName'],
  \ [3, 1, 'rulepaintComment'],
  \ [4, 1, 'rulepaintKeyword', 'rulepaintIf'], [4, 3, 'rulepaintKeywordColon'],
  \ [4, 4, 'rulepaintPosition', 'rulepaintCondition'], [4, 5, 'rulepaintComparison'], [4, 6, 'rulepaintComparison'],
  \ [4, 7, 'rulepaintSize'], [4, 8, 'rulepaintArithmetic'], [4, 9, 'rulepaintNumber'],
  \ [4, 11, 'rulepaintLogical'], [4, 12, 'rulepaintLogical'], [4, 15, 'rulepaintComparison'],
  \ [4, 18, 'rulepaintLogical'], [4, 19, 'rulepaintParen'], [4, 21, 'rulepaintComparison'],
  \ [5, 1, 'rulepaintLeadingColons'], [5, 3, 'rulepaintKeyword'], [5, 7, 'rulepaintKeywordColon'],
  \ [5, 8, 'rulepaintLeadCommas'], [5, 9, 'rulepaintNumber', 'rulepaintBlue'], [5, 10, 'rulepaintComma1'],
  \ [5, 11, 'rulepaintPosition', 'rulepaintGreen'], [5, 12, 'rulepaintComma2'], [5, 13, 'rulepaintComma2'],
  \ [5, 14, 'rulepaintNumber', 'rulepaintRed'], [5, 17, 'rulepaintArithmetic', 'rulepaintRed'],
  \ [5, 19, 'rulepaintComma3'],
  \ [6, 1, 'rulepaintKeyword', 'rulepaintBranch'], [6, 11, 'rulepaintComma3'], [6, 12, 'rulepaintExtraField'],
  \ [7, 1, 'rulepaintComment'], [8, 2, 'rulepaintComment'], [9, 1, 'rulepaintComment'],
  \ [10, 4, 'rulepaintBadChar'], [10, 5, 'rulepaintBadChar'], [10, 6, 'rulepaintNumber'],
  \ [11, 14, 'rulepaintEnd'], [11, 15, 'rulepaintUnevaluated'], [11, 16, 'rulepaintBadChar', 'rulepaintUnevaluated'],
  \ [12, 48, 'rulepaintUnevaluated'], [12, 49, 'rulepaintLongLine'], [12, 50, 'rulepaintPieceKeyword', 'rulepaintLongLine'],
  \ [12, 54, 'rulepaintPieceKeyword'], [12, 55, 'rulepaintLongLine'],
  \ [13, 45, 'rulepaintNumber'], [13, 48, 'rulepaintNumber'], [13, 49, 'rulepaintLongLine'],
  \ [14, 1, 'rulepaintComment'], [14, 47, 'rulepaintComment'], [14, 49, 'rulepaintLongLine'],
  \ [14, 50, 'rulepaintPieceKeyword', 'rulepaintLongLine'],
  \ ]
execute 'silent edit! ' . fnameescape(s:dir . '/config.txt')
if &filetype !=# 'rulepaint'
  call add(s:errors, 'config.txt: not taken for a rule file')
endif
for s:case in s:cases
  let [s:line, s:col, s:want] = s:case[0:2]
  let s:stack = map(synstack(s:line, s:col), 'synIDattr(v:val, "name")')
  let s:got = empty(s:stack) ? '(none)' : s:stack[-1]
  if s:got !=# s:want || !empty(filter(copy(s:case[3:]), 'index(s:stack, v:val) < 0'))
    call add(s:errors, printf('config.txt:%d:%d: want %s, got %s', s:line, s:col,
          \ join(s:case[2:], ' in '), join(s:stack, ' > ')))
  endif
endfor

" :compiler rulepaint reads rulepaint-check's places and drops its other lines.
compiler rulepaint
if &l:makeprg !~# '^rulepaint-check '
  call add(s:errors, 'compiler: makeprg is ' . &l:makeprg)
endif
call setqflist([], 'r', {'efm': &l:errorformat, 'lines': ["config.txt:3:8: error: '#' ends the expression, but ' left half' is not part of one [after-hash]",
      \ 'if:x<5 # left half', '       ^~~~~~~~~~~',
      \ 'config.txt:5:49: warning: a line of 50 characters [long-line]',
      \ 'config.txt:3:8: note: rulepaint stops here and prints "error found in line 3" [stops-here]',
      \ '2 errors']})
let s:got = map(getqflist(), '[v:val.lnum, v:val.col, v:val.type, v:val.valid]')
if s:got != [[3, 8, 'e', 1], [5, 49, 'w', 1], [3, 8, 'n', 1]]
  call add(s:errors, 'compiler: read ' . string(s:got))
endif

if empty(s:errors)
  qall!
endif
for s:e in s:errors
  call writefile([s:e], '/dev/stderr', 'a')
endfor
cquit!
