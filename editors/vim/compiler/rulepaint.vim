" Vim compiler file: `:compiler rulepaint`, then `:make` checks the current
" rule file with rulepaint-check (as the config.txt of its folder) and fills
" the quickfix list with its diagnostics.
if exists('current_compiler')
  finish
endif
let current_compiler = 'rulepaint'

if exists(':CompilerSet') != 2
  command -nargs=* CompilerSet setlocal <args>
endif

" rulepaint-check writes GCC-style lines, FILE:LINE:COLUMN: SEVERITY: MESSAGE [CODE],
" each followed by the line and a caret line, and ends with a count; only the
" first kind is a place.
CompilerSet makeprg=rulepaint-check\ %:S
CompilerSet errorformat=%f:%l:%c:\ %trror:\ %m,%f:%l:%c:\ %tarning:\ %m,%f:%l:%c:\ %tote:\ %m,%-G%.%#
