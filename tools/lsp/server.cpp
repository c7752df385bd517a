/*
 * Answers a language client's messages, one body at a time. `handle` parses a body and passes it
 * on as a request, whose result or error goes back under its id, or as a notification, which gets
 * no answer but may have findings published. The open documents are kept by URI, and the workspace
 * is told of their text as they change and goes back to the disk when they close. Requests other
 * than `initialize` are refused until that has succeeded, and after `shutdown` just `exit` has an
 * effect. Handlers throw to refuse a request, and one place turns that into an error response.
 */
#include "server.hpp"

#include <algorithm>

#include "base/limits.hpp"
#include "io/files.hpp"
#include "io/paths.hpp"
#include "text.hpp"

namespace tamsel::cli::lsp {
namespace {

using nlohmann::json;

// The protocol's error codes.
constexpr int parse_error = -32700;
constexpr int invalid_request = -32600;
constexpr int method_not_found = -32601;
constexpr int invalid_params = -32602;
// This one is the language server protocol's own; the others are JSON-RPC's.
constexpr int not_initialized = -32002;

// Whether `body` nests deeper than a message may, strings and their escapes passed over.
bool too_deep(std::string_view body) noexcept {
  // A plain count in one pass, made before the body is parsed, so deep nesting costs no stack
  // here.
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t at = 0; at < body.size(); ++at) {
    const char c = body[at];
    if (in_string) {
      if (c == '\\') {
        // The escaped byte is skipped, so the quote in \" does not end the string and a bracket
        // after it is not counted. A backslash at the very end just ends the loop.
        ++at;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      // A message exactly as deep as the limit passes; one more level does not.
      if (++depth > limits::deepest_message) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      // A closing bracket too many must not take the unsigned count below zero, where it would
      // wrap to a huge depth. The parser refuses such a body later.
      --depth;
    }
  }
  return false;
}

// Gives -1 for a byte that is no hex digit, which path_of_uri tests before it decodes an escape.
int hex_value(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::string> path_of_uri(std::string_view uri) {
  constexpr std::string_view scheme = "file://";
  if (!iequals_ascii(uri.substr(0, scheme.size()), scheme)) return std::nullopt;
  uri.remove_prefix(scheme.size());
  // "file://host/path": only this machine's files; "localhost" is this machine.
  if (uri.starts_with("localhost/")) uri.remove_prefix(9);
  // The 9 bytes taken off above leave the slash after "localhost" in place, so a path starts with
  // '/' here and any other host is turned away.
  if (!uri.starts_with('/')) return std::nullopt;
  std::string path;
  for (std::size_t at = 0; at < uri.size(); ++at) {
    // Both digits must lie within the URI. A broken escape such as "%2" or "%zz" is kept as it is
    // written.
    if (uri[at] == '%' && at + 2 < uri.size() && hex_value(uri[at + 1]) >= 0 &&
        hex_value(uri[at + 2]) >= 0) {
      // "%2F" gives 2 * 16 + 15 = 47, a '/'. Escapes are decoded byte by byte, so a UTF-8 letter
      // comes together from several of them.
      path += static_cast<char>(hex_value(uri[at + 1]) * 16 + hex_value(uri[at + 2]));
      at += 2;
    } else if (uri[at] == '?' || uri[at] == '#') {
      // A bare '?' or '#' ends the path. One that belongs to a file's name comes as "%3F" or "%23"
      // and was decoded above.
      break;
    } else {
      path += uri[at];
    }
  }
  // "%00" decodes to a NUL, at which the system's calls would cut the path short and so name
  // another file.
  if (path.find('\0') != std::string::npos) return std::nullopt;
  return path;
}

// The way back from path_of_uri: bytes other than ASCII letters, digits and "-._~/" are escaped,
// so "é" in UTF-8 becomes "%C3%A9".
std::string uri_of_path(std::string_view path) {
  constexpr char hex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  for (const char c : path) {
    // A plain char may be negative, and the shift below would then give an index outside `hex`.
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
        (byte >= '0' && byte <= '9') ||
        std::string_view("-._~/").find(c) != std::string_view::npos) {
      uri += c;
    } else {
      uri += '%';
      uri += hex[byte >> 4];
      uri += hex[byte & 15];
    }
  }
  return uri;
}

Server::Server(Send send, unsigned jobs, bool trust_settings)
    : send_(std::move(send)), jobs_(jobs), trust_settings_(trust_settings) {}

void Server::send(const json& message) const {
  // Bytes that are no valid UTF-8, as a note may hold, are replaced; by default dump would throw
  // on them.
  send_(message.dump(-1, ' ', false, json::error_handler_t::replace));
}

void Server::respond(const json& id, json result) const {
  send({{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}});
}

// `id` is null where the message had none that could be used.
void Server::fail(const json& id, int code, const std::string& message) const {
  send({{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}});
}

// Returns false for `exit` and true otherwise, also after a broken message, so one bad body does
// not end the server.
bool Server::handle(std::string_view body) {
  if (too_deep(body)) {
    fail(nullptr, parse_error,
         "a message nested more than " + std::to_string(limits::deepest_message) + " levels deep");
    return true;
  }
  // With exceptions off, a body that does not parse gives a discarded value, tested next.
  const json message = json::parse(body, nullptr, false);
  if (message.is_discarded()) {
    fail(nullptr, parse_error, "a message that is no JSON");
    return true;
  }
  if (!message.is_object()) {
    fail(nullptr, invalid_request, "a message that is no JSON object");
    return true;
  }
  const auto method = message.find("method");
  // Such an answer comes, for one, to the registration that `initialized` sends; its content is
  // not looked at.
  if (method == message.end()) return true;  // an answer to a request of the server's
  if (!method->is_string()) {
    // Without an id it is a notification, and those are not answered even when broken.
    if (message.contains("id")) fail(message["id"], invalid_request, "a method that is no string");
    return true;
  }
  // Comes before the checks of the server's state, so `exit` works before `initialize` and after
  // `shutdown` alike.
  if (*method == "exit") return false;
  if (message.contains("id")) {
    request(message);
  } else {
    notification(message);
  }
  return true;
}

void Server::request(const json& message) {
  // The [] of a const object needs the key to exist; `handle` has checked for it, as for "method"
  // being a string.
  const json& id = message["id"];
  if (!id.is_string() && !id.is_number_integer()) {
    fail(nullptr, invalid_request, "a request whose id is no number or string");
    return;
  }
  const std::string method = message["method"];
  if (!initialized_ && method != "initialize") {
    fail(id, not_initialized, "the server was not initialized");
    return;
  }
  // Holds for `initialize` too: a server shut down is not started again.
  if (shut_down_) {
    fail(id, invalid_request, "the server was shut down");
    return;
  }
  const json params = message.value("params", json::object());
  try {
    // `answer` has finished before anything is sent, so a request that throws gets its error and
    // not a result as well.
    respond(id, answer(method, params));
  } catch (const RequestError& error) {
    fail(id, error.code, error.message);
  } catch (const json::exception& error) {
    // Reached where a handler finds a member missing or of another type, as `at` and `get` then
    // throw. The handlers can thus read params without checking each one.
    fail(id, invalid_params, std::string("params that are not as ") + method + " has them");
  }
}

json Server::answer(const std::string& method, const json& params) {
  if (method == "initialize") return initialize(params);
  if (method == "shutdown") {
    // From here on requests are refused and notifications dropped.
    shut_down_ = true;
    return nullptr;
  }
  if (method == "textDocument/documentSymbol") return symbols(document_of(params));
  if (method == "textDocument/foldingRange") return folding(document_of(params));
  if (method == "textDocument/definition")
    return definition(document_of(params), position_in(params));
  if (method == "textDocument/completion")
    return completion(document_of(params), position_in(params));
  if (method == "textDocument/hover") return hover(document_of(params), position_in(params));
  if (method == "textDocument/rename") {
    return rename(document_of(params), position_in(params), params.at("newName"));
  }
  if (method == "workspace/willRenameFiles") return will_rename(params.at("files"));
  if (method == "textDocument/codeAction") return code_actions(document_of(params), params);
  if (method == "workspace/symbol") return workspace_symbols(params.value("query", ""));
  if (method == "textDocument/references") {
    // Without a context the declaration is left out.
    return references(document_of(params), position_in(params),
                      params.value("context", json::object()).value("includeDeclaration", false));
  }
  throw RequestError{method_not_found, "no such method: " + method};
}

void Server::notification(const json& message) {
  // Notifications outside the server's working time are dropped in silence, as there is no id to
  // answer to.
  if (!initialized_ || shut_down_) return;
  const std::string method = message["method"];
  const json params = message.value("params", json::object());
  try {
    if (method == "initialized") {
      initialized();
    } else if (method == "textDocument/didOpen") {
      opened(params);
    } else if (method == "textDocument/didChange") {
      changed(params);
    } else if (method == "textDocument/didClose") {
      closed(params);
    } else if (method == "textDocument/didSave") {
      Document& document = document_of(params);
      // The buffer's text is handed over, not read again from the disk, as the document is still
      // open.
      workspace_.update(document.path, &document.text.text());
    } else if (method == "workspace/didChangeWatchedFiles") {
      files_changed(params);
    }
  } catch (const RequestError&) {
    // A notification has no answer: one for a document not open, say, is passed over.
  } catch (const json::exception&) {
  }
}

json Server::initialize(const json& params) {
  // A second `initialize` must not change the encoding, as the client already counts its positions
  // in the first one.
  if (initialized_) throw RequestError{invalid_request, "initialize was sent twice"};
  const json capabilities = params.value("capabilities", json::object());
  const json offered =
      capabilities.value("general", json::object()).value("positionEncodings", json::array());
  // UTF-8 is taken wherever the client offers it. UTF-16 is the protocol's default, so a client
  // that offers nothing gets that.
  encoding_ = std::find(offered.begin(), offered.end(), "utf-8") != offered.end() ? Encoding::utf8
                                                                                  : Encoding::utf16;
  // Kept for `initialized`, as the server may not send the registration before its answer to
  // `initialize`.
  watch_registration_ = capabilities.value("workspace", json::object())
                            .value("didChangeWatchedFiles", json::object())
                            .value("dynamicRegistration", false);
  std::optional<std::string> root;
  // The first folder is used and further ones are not. The older rootUri and rootPath count just
  // where no folders are given; a first folder that is no file URI leaves the server without a
  // root.
  if (const auto folders = params.find("workspaceFolders");
      folders != params.end() && folders->is_array() && !folders->empty()) {
    root = path_of_uri(folders->front().value("uri", ""));
  } else if (const auto uri = params.find("rootUri"); uri != params.end() && uri->is_string()) {
    root = path_of_uri(uri->get<std::string>());
  } else if (const auto path = params.find("rootPath"); path != params.end() && path->is_string()) {
    root = path->get<std::string>();
  }
  if (root && !root->empty()) {
    try {
      workspace_.open(absolute_path(*root), jobs_);
    } catch (const FileError&) {
      // A workspace that cannot be read is one of no notes; the notes opened are checked.
    }
  }
  // Set last: params that throw above leave the server uninitialized, and the client may send
  // `initialize` again.
  initialized_ = true;
  // A "change" of 2 asks for edits as ranges, which `changed` applies. The encoding named here is
  // the one that positions are read and written in from now on.
  return {{"capabilities",
           {{"positionEncoding", encoding_ == Encoding::utf8 ? "utf-8" : "utf-16"},
            {"textDocumentSync", {{"openClose", true}, {"change", 2}, {"save", true}}},
            {"documentSymbolProvider", true},
            {"foldingRangeProvider", true},
            {"definitionProvider", true},
            {"hoverProvider", true},
            {"referencesProvider", true},
            {"workspaceSymbolProvider", true},
            {"renameProvider", true},
            {"codeActionProvider", {{"codeActionKinds", {"quickfix"}}}},
            {"workspace",
             {{"fileOperations",
               {{"willRename",
                 {{"filters", {{{"scheme", "file"}, {"pattern", {{"glob", "**/*.org"}}}}}}}}}}}},
            {"completionProvider", {{"triggerCharacters", {"[", "#", ":"}}}}}},
          {"serverInfo", {{"name", "tamsel"}, {"version", TAMSEL_VERSION}}}};
}

void Server::initialized() {
  // Without a root there is no folder to watch, and a client that cannot take registrations must
  // not be sent one.
  if (!watch_registration_ || workspace_.root().empty()) return;
  // The client watches the notes, and says when one changes on the disk.
  send({{"jsonrpc", "2.0"},
        {"id", "tamsel-watch"},
        {"method", "client/registerCapability"},
        {"params",
         {{"registrations",
           {{{"id", "tamsel-watch"},
             {"method", "workspace/didChangeWatchedFiles"},
             {"registerOptions", {{"watchers", {{{"globPattern", "**/*.org"}}}}}}}}}}}});
}

// Throws where the URI is not open: a request then fails with this message, a notification is
// passed over. The URI must be spelled as in didOpen, as the map compares it as text. The
// reference holds until the document is closed.
Server::Document& Server::document_of(const json& params) {
  const std::string uri = params.at("textDocument").at("uri");
  const auto at = documents_.find(uri);
  if (at == documents_.end()) throw RequestError{invalid_params, "no such document open: " + uri};
  return at->second;
}

Position Server::position_in(const json& params) const {
  const json& position = params.at("position");
  return {position.at("line").get<std::size_t>(), position.at("character").get<std::size_t>()};
}

// `from` and `to` are byte offsets in the whole text, turned into lines and characters of the
// agreed encoding.
json Server::range(const Document& document, std::size_t from, std::size_t to) const {
  const Position start = document.text.position_of(from, encoding_);
  const Position end = document.text.position_of(to, encoding_);
  return {{"start", {{"line", start.line}, {"character", start.character}}},
          {"end", {{"line", end.line}, {"character", end.character}}}};
}

json Server::line_range(const Document& document, std::size_t line) const {
  // A line of 30 bytes that starts at byte 120 gives the range from 120 to 150.
  const std::size_t start = document.text.line_start(line);
  return range(document, start, start + document.text.line(line).size());
}

void Server::opened(const json& params) {
  const json& item = params.at("textDocument");
  const std::string uri = item.at("uri");
  const auto path = path_of_uri(uri);
  if (!path) return;  // not a file: an untitled buffer, say
  Document document{uri, absolute_path(*path), TextDocument(item.at("text")), {}};
  // Opening a URI twice replaces the earlier text and its remembered findings. The reference is to
  // the map's own copy, as `document` has been moved from.
  Document& open = documents_.insert_or_assign(uri, std::move(document)).first->second;
  // The workspace gets the text before the findings are worked out by `publish`.
  workspace_.update(open.path, &open.text.text());
  publish(open);
}

void Server::changed(const json& params) {
  Document& document = document_of(params);
  // Order matters: each change's range is counted in the text that the changes before it have
  // left.
  for (const json& change : params.at("contentChanges")) {
    if (const auto at = change.find("range"); at != change.end()) {
      const auto position = [&](const json& place) {
        return document.text.offset_of(
            {place.at("line").get<std::size_t>(), place.at("character").get<std::size_t>()},
            encoding_);
      };
      // Both offsets are worked out before the text is touched, so the end is not shifted by the
      // edit itself.
      document.text.replace(position(at->at("start")), position(at->at("end")),
                            change.at("text").get<std::string>());
    } else {
      // A change without a range carries the whole text.
      document.text = TextDocument(change.at("text").get<std::string>());
    }
  }
  // Done once, after the last change, so that the note is not indexed and checked for each edit in
  // between.
  workspace_.update(document.path, &document.text.text());
  publish(document);
}

void Server::closed(const json& params) {
  const std::string uri = params.at("textDocument").at("uri");
  const auto at = documents_.find(uri);
  if (at == documents_.end()) return;
  // Copied, as erasing the document destroys the string it comes from.
  const std::string path = at->second.path;
  documents_.erase(at);
  // The note is as the disk has it again; its findings go with the editor's buffer.
  workspace_.update(path);
  // An empty list takes the findings off the client's screen; they would otherwise stay after the
  // note is closed.
  send({{"jsonrpc", "2.0"},
        {"method", "textDocument/publishDiagnostics"},
        {"params", {{"uri", uri}, {"diagnostics", json::array()}}}});
}

void Server::files_changed(const json& params) {
  for (const json& change : params.at("changes")) {
    const auto path = path_of_uri(change.at("uri").get<std::string>());
    if (!path) continue;
    // Brought to the same form as the paths in documents_, or the comparison below would miss an
    // open note.
    const std::string normal = absolute_path(*path);
    const bool open = std::any_of(documents_.begin(), documents_.end(),
                                  [&](const auto& each) { return each.second.path == normal; });
    // An open note is left as its buffer has it, whatever has changed on the disk.
    if (!open) workspace_.update(normal);
  }
  // A note made or removed changes which links lead nowhere: the open notes whose findings
  // it changed are published again.
  for (auto& [uri, document] : documents_) publish(document, false);
}

// Sends the findings under the URI the client itself used. With `always` false, nothing is sent
// where they are the same as last time.
void Server::publish(Document& document, bool always) {
  json found = diagnostics(document);
  if (!always && document.diagnostics && found == *document.diagnostics) return;
  // Copied before `found` is moved into the message, for the next comparison.
  document.diagnostics = found;
  send({{"jsonrpc", "2.0"},
        {"method", "textDocument/publishDiagnostics"},
        {"params", {{"uri", document.uri}, {"diagnostics", std::move(found)}}}});
}

}  // namespace tamsel::cli::lsp
