#include "run.hpp"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "framing.hpp"
#include "io/files.hpp"
#include "server.hpp"

namespace tamsel::cli {

int run_lsp(unsigned jobs, bool trust_settings) {
  // A client that goes makes a write fail, which ends the server, rather than a signal.
  ::signal(SIGPIPE, SIG_IGN);
  bool gone = false;  // the client: a write to it failed
  lsp::Server server(
      [&](const std::string& body) {
        if (gone) return;
        try {
          write_all(STDOUT_FILENO, lsp::frame_of(body), "<stdout>");
        } catch (const FileError&) {
          gone = true;
        }
      },
      jobs, trust_settings);
  lsp::FrameReader reader;
  std::string block(std::size_t{1} << 16, '\0');
  while (!gone) {
    const ssize_t got = ::read(STDIN_FILENO, block.data(), block.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      reader.end();
    } else {
      reader.give(std::string_view(block.data(), static_cast<std::size_t>(got)));
    }
    while (true) {
      auto frame = reader.next();
      if (auto* body = std::get_if<std::string>(&frame)) {
        if (!server.handle(*body)) return server.exit_status();
        continue;
      }
      if (auto* error = std::get_if<lsp::FrameError>(&frame)) {
        report_error("--lsp: " + error->reason +
                     "; what follows cannot be read, and the "
                     "server ends");
        return 1;
      }
      break;
    }
    if (got <= 0) return 1;  // the client ended the stream without `exit`
  }
  return 1;
}

}  // namespace tamsel::cli
