-- Neovim's own client, headless: opens the note it was started on with tamsel --lsp, waits
-- for its diagnostics, goes to the definition of the link to b.org, and writes what it saw
-- to $OUT as JSON. Neovim 0.7's calls, which later releases keep.
local function seen()
  local found = {}
  local client = vim.lsp.start_client({cmd = {os.getenv("TAMSEL"), "--lsp"}, root_dir = vim.fn.getcwd()})
  vim.lsp.buf_attach_client(0, client)
  vim.wait(10000, function() return #vim.diagnostic.get(0) > 0 end, 20)
  for _, d in ipairs(vim.diagnostic.get(0)) do
    table.insert(found, {code = d.code, line = d.lnum, byte = d.col, message = d.message})
  end
  local line = vim.fn.search("file:b.org")
  local column = string.find(vim.fn.getline(line), "file:b.org", 1, true)
  vim.api.nvim_win_set_cursor(0, {line, column})
  local answers = vim.lsp.buf_request_sync(0, "textDocument/definition",
                                           vim.lsp.util.make_position_params(), 5000)
  for _, answer in pairs(answers or {}) do
    local result = answer.result
    if result and result[1] then result = result[1] end
    if result and result.uri then vim.lsp.util.jump_to_location(result, "utf-16") end
  end
  return {diagnostics = found, definition = vim.api.nvim_buf_get_name(0)}
end

-- Whatever fails, Neovim ends, saying why.
local ok, result = pcall(seen)
local out = io.open(os.getenv("OUT"), "w")
out:write(vim.fn.json_encode(ok and result or {error = tostring(result)}))
out:close()
vim.cmd("qa!")
