// Arbitrary bytes as what an editor sends the language server, cut into pieces as a pipe
// might deliver them: every frame is handled, every answer is a JSON-RPC message, and the
// stream ends or is refused with a reason; never a crash or a hang. The messages' workspace
// folders are taken out, so that no input has the server read the machine's files as notes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "invariants.hpp"
#include "lsp/framing.hpp"
#include "lsp/server.hpp"

namespace {

std::string without_workspace(const std::string& body) {
  nlohmann::json message = nlohmann::json::parse(body, nullptr, false);
  if (!message.is_object() || !message.contains("params") || !message["params"].is_object()) {
    return body;
  }
  for (const char* key : {"rootUri", "rootPath", "workspaceFolders"}) message["params"].erase(key);
  return message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  tamsel::cli::lsp::Server server(
      [](const std::string& body) {
        const auto message = nlohmann::json::parse(body, nullptr, false);
        tamsel::fuzz::require(message.is_object() && message.value("jsonrpc", "") == "2.0",
                              "the server sends JSON-RPC messages");
      },
      1, false);
  tamsel::cli::lsp::FrameReader reader;
  // The first byte says how the rest is cut.
  const std::size_t piece = size == 0 ? 1 : 1 + static_cast<unsigned char>(bytes[0]) % 64;
  for (std::size_t at = 1; at <= size; at += piece) {
    if (at < size) reader.give(bytes.substr(at, piece));
    if (at + piece > size) reader.end();
    while (true) {
      auto frame = reader.next();
      if (auto* body = std::get_if<std::string>(&frame)) {
        if (!server.handle(without_workspace(*body))) return 0;
        continue;
      }
      if (auto* error = std::get_if<tamsel::cli::lsp::FrameError>(&frame)) {
        tamsel::fuzz::require(!error->reason.empty(), "a refused stream says why");
        return 0;
      }
      break;
    }
  }
  return 0;
}
