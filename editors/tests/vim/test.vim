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

" Detection: by content, not by name.
for s:file in glob(s:dir . '/../detect/*.txt', 0, 1) + glob(s:root . '/examples/*/config.txt', 0, 1)
  let s:want = fnamemodify(s:file, ':t') =~# '^other-' ? '' : 'rulepaint'
  if s:want ==# '' && s:FiletypeOf(s:file) ==# 'rulepaint'
    call add(s:errors, s:file . ': taken for a rule file')
  elseif s:want !=# '' && s:FiletypeOf(s:file) !=# 'rulepaint'
    call add(s:errors, s:file . ': not taken for a rule file')
  endif
endfor

" Highlighting: [line, column, innermost group, groups that must enclose it...].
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
  \ ]
execute 'silent edit! ' . fnameescape(s:dir . '/sample.txt')
if &filetype !=# 'rulepaint'
  call add(s:errors, 'sample.txt: not taken for a rule file')
endif
for s:case in s:cases
  let [s:line, s:col, s:want] = s:case[0:2]
  let s:stack = map(synstack(s:line, s:col), 'synIDattr(v:val, "name")')
  let s:got = empty(s:stack) ? '(none)' : s:stack[-1]
  if s:got !=# s:want || !empty(filter(copy(s:case[3:]), 'index(s:stack, v:val) < 0'))
    call add(s:errors, printf('sample.txt:%d:%d: want %s, got %s', s:line, s:col,
          \ join(s:case[2:], ' in '), join(s:stack, ' > ')))
  endif
endfor

if empty(s:errors)
  qall!
endif
for s:e in s:errors
  call writefile([s:e], '/dev/stderr', 'a')
endfor
cquit!
