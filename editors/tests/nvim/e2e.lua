-- Neovim, headless: open a rule file, type a mistake without saving, wait for the server's
-- diagnostics, apply the first quick fix there is and write the file. What happened goes to
-- $RULEPAINT_RESULT as JSON for the test that starts this (editors/tests/lsp/editors.test.js).
local result = { diagnostics = {}, action = vim.NIL }
local function finish()
  vim.fn.writefile({ vim.fn.json_encode(result) }, os.getenv('RULEPAINT_RESULT'))
  vim.cmd('qall!')
end
local ok, err = pcall(function()
  vim.g.rulepaint_language_server = { os.getenv('RULEPAINT_SERVER'), '--stdio' }
  vim.cmd('edit ' .. vim.fn.fnameescape(os.getenv('RULEPAINT_FILE')))
  result.filetype = vim.bo.filetype
  result.attached = vim.wait(10000, function() return #vim.lsp.buf_get_clients(0) > 0 end, 20)
  -- Typed, not saved: line 3 becomes a mistake.
  vim.api.nvim_buf_set_lines(0, 2, 3, false, { os.getenv('RULEPAINT_TYPED') })
  vim.wait(10000, function()
    for _, d in ipairs(vim.diagnostic.get(0)) do
      if d.lnum == 2 then return true end
    end
    return false
  end, 20)
  for _, d in ipairs(vim.diagnostic.get(0)) do
    table.insert(result.diagnostics, { lnum = d.lnum, col = d.col, end_lnum = d.end_lnum, end_col = d.end_col, code = d.code or (d.user_data and d.user_data.lsp and d.user_data.lsp.code), severity = d.severity })
  end
  local params = vim.lsp.util.make_range_params()
  params.range = { start = { line = 0, character = 0 }, ['end'] = { line = vim.api.nvim_buf_line_count(0), character = 0 } }
  params.context = { diagnostics = vim.lsp.diagnostic.get_line_diagnostics(0, 2) }
  local answers = vim.lsp.buf_request_sync(0, 'textDocument/codeAction', params, 10000) or {}
  for _, answer in pairs(answers) do
    for _, action in ipairs(answer.result or {}) do
      if result.action == vim.NIL and action.edit then
        result.action = action
        vim.lsp.util.apply_workspace_edit(action.edit, 'utf-16')
      end
    end
  end
  vim.cmd('write')
  result.omnifunc = vim.bo.omnifunc
  -- A long comment makes the lines after it rulepaint's lines 7 and 8: the plugin draws those hints, and
  -- a swatch for each constant colour.
  vim.api.nvim_buf_set_lines(0, -1, -1, false, { '# ' .. string.rep('-', 60), 'if:1', 'then:0,255,0' })
  local marks = function(name)
    return vim.api.nvim_buf_get_extmarks(0, vim.api.nvim_create_namespace(name), 0, -1, { details = true })
  end
  vim.wait(10000, function() return #marks('rulepaint_hints') > 0 and #marks('rulepaint_colours') >= 2 end, 20)
  result.hints, result.swatches = {}, {}
  for _, m in ipairs(marks('rulepaint_hints')) do
    table.insert(result.hints, { lnum = m[2], text = m[4].virt_text[1][1] })
  end
  for _, m in ipairs(marks('rulepaint_colours')) do
    local group = m[4].virt_text[1][2]
    table.insert(result.swatches, { lnum = m[2], colour = string.format('#%06x', vim.api.nvim_get_hl_by_name(group, true).foreground) })
  end
end)
if not ok then result.error = tostring(err) end
finish()
