-- Neovim, headless: open a rule file and record what the plugin and the client show besides
-- highlighting — diagnostics, hover's window, completion for omnifunc, the outline, signature
-- help, the colour swatches and hints the plugin draws — then the swatches and hints again
-- after RULEPAINT_EDIT's lines replace theirs unsaved. Goes to $RULEPAINT_RESULT as JSON for
-- editors/tests/lsp/shows.test.js.
local result = {}
local function marks(name)
  return vim.api.nvim_buf_get_extmarks(0, vim.api.nvim_create_namespace(name), 0, -1, { details = true })
end
local function shown()
  local colours, hints = {}, {}
  for _, m in ipairs(marks('rulepaint_colours')) do
    local fg = vim.api.nvim_get_hl_by_name(m[4].virt_text[1][2], true).foreground
    table.insert(colours, { line = m[2], colour = fg and string.format('#%06x', fg) or vim.NIL })
  end
  for _, m in ipairs(marks('rulepaint_hints')) do
    table.insert(hints, { line = m[2], text = m[4].virt_text[1][1] })
  end
  return { colours = colours, hints = hints }
end
local function floating()
  for _, w in ipairs(vim.api.nvim_list_wins()) do
    if vim.api.nvim_win_get_config(w).relative ~= '' then return w end
  end
end
-- Runs `open` with the cursor at (line, col) and says whether a floating window came up.
local function floats(line, col, open)
  vim.api.nvim_win_set_cursor(0, { line, col })
  open()
  local seen = vim.wait(10000, function() return floating() ~= nil end, 20)
  while floating() do vim.api.nvim_win_close(floating(), true) end
  return seen
end
local ok, err = pcall(function()
  vim.g.rulepaint_language_server = { os.getenv('RULEPAINT_SERVER'), '--stdio' }
  vim.cmd('edit ' .. vim.fn.fnameescape(os.getenv('RULEPAINT_FILE')))
  result.omnifunc = vim.bo.omnifunc
  vim.wait(10000, function() local s = shown() return #s.colours > 0 and #s.hints > 0 end, 20)
  result.opened = shown()
  result.diagnostics = #vim.diagnostic.get(0)
  result.hover = floats(3, 3, vim.lsp.buf.hover)
  result.signature = floats(4, 6, vim.lsp.buf.signature_help)
  local params = { textDocument = { uri = vim.uri_from_bufnr(0) }, position = { line = 0, character = 0 } }
  local items = 0
  for _, answer in pairs(vim.lsp.buf_request_sync(0, 'textDocument/completion', params, 10000) or {}) do
    local r = answer.result or {}
    items = items + #(r.items or r)
  end
  result.completion = items
  -- The outline: vim.lsp.buf.document_symbol() fills the quickfix list and opens it.
  local rules = vim.api.nvim_get_current_win()
  vim.fn.setqflist({}, 'r')
  vim.lsp.buf.document_symbol()
  vim.wait(10000, function() return #vim.fn.getqflist() > 0 end, 20)
  result.outline = #vim.fn.getqflist()
  vim.cmd('silent! cclose')
  vim.api.nvim_set_current_win(rules)
  local before = vim.fn.json_encode(shown())
  for _, e in ipairs(vim.fn.json_decode(os.getenv('RULEPAINT_EDIT'))) do
    vim.api.nvim_buf_set_lines(0, e.line, e.line + 1, false, { e.text })
  end
  vim.wait(10000, function() return vim.fn.json_encode(shown()) ~= before end, 20)
  -- Let a second reply, if one is due, land too.
  vim.wait(300)
  result.edited = shown()
  -- Reopened, the buffer runs the ftplugin again: still one drawing for each check.
  vim.cmd('edit!')
  result.drawings = #vim.api.nvim_get_autocmds({ event = 'DiagnosticChanged', buffer = 0 })
end)
if not ok then result.error = tostring(err) end
vim.fn.writefile({ vim.fn.json_encode(result) }, os.getenv('RULEPAINT_RESULT'))
vim.cmd('qall!')
