-- Neovim (0.7 and later): starts rulepaint-language-server for a rule file and
-- attaches the buffer to it. One server serves every rule file of the session.
-- Set vim.g.rulepaint_language_server to another command list to start another.
local cmd = vim.g.rulepaint_language_server or { 'rulepaint-language-server', '--stdio' }
if vim.fn.executable(cmd[1]) == 0 then
  return
end

local bufnr = vim.api.nvim_get_current_buf()
local id = vim.g.rulepaint_language_client
if not id or not vim.lsp.get_client_by_id(id) then
  id = vim.lsp.start_client({
    name = 'rulepaint',
    cmd = cmd,
    root_dir = vim.fn.fnamemodify(vim.api.nvim_buf_get_name(bufnr), ':p:h'),
  })
  vim.g.rulepaint_language_client = id
end
if id then
  vim.lsp.buf_attach_client(bufnr, id)
end

-- Completion from the server with CTRL-X CTRL-O.
vim.bo[bufnr].omnifunc = 'v:lua.vim.lsp.omnifunc'

-- Neovim 0.7 draws neither document colours nor inlay hints: the plugin asks the server for
-- them whenever the buffer's diagnostics change (each check of a text) and draws them itself,
-- a swatch before each colour and the hint at the end of its line. A Neovim whose client
-- has either (vim.lsp.document_color, vim.lsp.inlay_hint) is left to show that one.
local colours = vim.api.nvim_create_namespace('rulepaint_colours')
local hints = vim.api.nvim_create_namespace('rulepaint_hints')

local function hex(color)
  local byte = function(v) return math.floor(v * 255 + 0.5) end
  return string.format('%02x%02x%02x', byte(color.red), byte(color.green), byte(color.blue))
end

local function draw(buf)
  if not vim.api.nvim_buf_is_valid(buf) then return end
  local uri = vim.uri_from_bufnr(buf)
  if not vim.lsp.document_color then
    vim.lsp.buf_request(buf, 'textDocument/documentColor', { textDocument = { uri = uri } }, function(err, result)
      if err or not vim.api.nvim_buf_is_valid(buf) then return end
      vim.api.nvim_buf_clear_namespace(buf, colours, 0, -1)
      for _, c in ipairs(result or {}) do
        local name = 'RulepaintColour' .. hex(c.color)
        vim.api.nvim_set_hl(0, name, { fg = '#' .. hex(c.color) })
        pcall(vim.api.nvim_buf_set_extmark, buf, colours, c.range.start.line, 0, {
          virt_text = { { '■ ', name } }, virt_text_pos = 'eol',
        })
      end
    end)
  end
  local last = vim.api.nvim_buf_line_count(buf)
  if not vim.lsp.inlay_hint then
    vim.lsp.buf_request(buf, 'textDocument/inlayHint', {
      textDocument = { uri = uri },
      range = { start = { line = 0, character = 0 }, ['end'] = { line = last, character = 0 } },
    }, function(err, result)
      if err or not vim.api.nvim_buf_is_valid(buf) then return end
      vim.api.nvim_buf_clear_namespace(buf, hints, 0, -1)
      for _, h in ipairs(result or {}) do
        local label = type(h.label) == 'string' and h.label or table.concat(vim.tbl_map(function(p) return p.value end, h.label), '')
        pcall(vim.api.nvim_buf_set_extmark, buf, hints, h.position.line, 0, { virt_text = { { label, 'Comment' } }, virt_text_pos = 'eol' })
      end
    end)
  end
end

if not (vim.lsp.document_color and vim.lsp.inlay_hint) then
  -- A group of the buffer's own, emptied first: the ftplugin runs again on every :edit.
  vim.api.nvim_create_autocmd('DiagnosticChanged', {
    group = vim.api.nvim_create_augroup('rulepaint_draw_' .. bufnr, { clear = true }),
    buffer = bufnr,
    callback = function(args) draw(args.buf) end,
  })
end
