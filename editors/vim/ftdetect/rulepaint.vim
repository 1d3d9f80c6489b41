" Rule files of rulepaint are always named config.txt, a name countless other
" files share, so they are told by their content: lines 1 and 2 are file names,
" and from line 3 on (within the first 100 lines) stands an if line whose
" condition holds nothing but expression characters and at least one number or
" variable. The VS Code extension uses the same rule.
function! s:RulepaintDetect() abort
  let l:chars = '[ \t0-9xywh+*/()#<@>$=&|%-]'
  let l:if_line = '^:*if:' . l:chars . '*[0-9xywh]' . l:chars . '*\r\=$'
  for l:lnum in range(3, min([line('$'), 100]))
    if getline(l:lnum) =~# l:if_line
      set filetype=rulepaint
      return
    endif
  endfor
endfunction

autocmd BufRead * if &filetype ==# '' || &filetype ==# 'text' | call s:RulepaintDetect() | endif
