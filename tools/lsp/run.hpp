// `tamsel --lsp`: the language server on standard input and output, until the client says
// `exit` or goes.
#pragma once

namespace tamsel::cli {

// Serves the client on standard input and output, on `jobs` threads where it reads many
// notes at once; the exit status: 0 after `shutdown` and `exit`, 1 where the client ended
// the stream otherwise or sent what cannot be read as frames (said on standard error).
int run_lsp(unsigned jobs, bool trust_settings);

}  // namespace tamsel::cli
