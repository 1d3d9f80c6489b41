" rulepaint's rules are always named config.txt, a name countless other files share, so
" a config.txt is taken for a rule file by what it holds: a line from line 3 on (within
" the first 1000) that starts with if:, after any leading colons, written right
" or not, or first two lines that both end in .bmp. Written by
" editors/language/generate.js from vocabulary.json.
function! s:RulepaintDetect() abort
  if expand('<afile>:t') !=# 'config.txt'
    return
  endif
  let l:image = '\c\.bmp\r\=$'
  if line('$') >= 2 && getline(1) =~ l:image && getline(2) =~ l:image
    set filetype=rulepaint
    return
  endif
  for l:lnum in range(3, min([line('$'), 1000]))
    if getline(l:lnum) =~# '^:*if:'
      set filetype=rulepaint
      return
    endif
  endfor
endfunction

autocmd BufRead,BufNewFile * if &filetype ==# '' || &filetype ==# 'text' | call s:RulepaintDetect() | endif
