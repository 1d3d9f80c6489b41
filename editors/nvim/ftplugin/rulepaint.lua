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
