// tamsel as a language server (`tamsel --lsp`): --check's findings, the outline, and where
// links and tags lead, for the notes an editor holds open, in a workspace of notes it reads
// once and keeps current.
//
// Calling sequence: a `Server` is handed each frame's body as it comes (`handle`), and
// sends what it answers and publishes through `send`, on the same thread, until `handle`
// returns false (the client said `exit`); `exit_status` then says how it ended.
//
// Error handling: what the client sends wrong is answered as the protocol answers it (an
// error of the request's, or of none where the message is no JSON or no request), and the
// server goes on; nothing a client sends ends it but `exit`.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/settings.hpp"
#include "text_document.hpp"
#include "workspace.hpp"

namespace tamsel::cli::lsp {

// The path of the file URI `uri`, or nothing for any other.
std::optional<std::string> path_of_uri(std::string_view uri);
// The file URI of the absolute `path`.
std::string uri_of_path(std::string_view path);

// A request that cannot be answered: its error code and message.
struct RequestError {
  int code;
  std::string message;
};

class Server {
 public:
  using Send = std::function<void(const std::string& body)>;
  Server(Send send, unsigned jobs, bool trust_settings);

  // Handles one message; false once it was `exit`.
  bool handle(std::string_view body);
  // 0 where the client asked to shut down before it said `exit`, else 1.
  int exit_status() const noexcept { return shut_down_ ? 0 : 1; }

 private:
  struct Document {
    std::string uri;
    std::string path;  // absolute
    TextDocument text;
    std::optional<nlohmann::json> diagnostics;  // as last published
  };

  void request(const nlohmann::json& message);
  void notification(const nlohmann::json& message);
  nlohmann::json answer(const std::string& method, const nlohmann::json& params);

  nlohmann::json initialize(const nlohmann::json& params);
  void initialized();
  void opened(const nlohmann::json& params);
  void changed(const nlohmann::json& params);
  void closed(const nlohmann::json& params);
  void files_changed(const nlohmann::json& params);
  // Publishes the findings of `document`: `always`, as a client awaits them after each change
  // it sends, or where they changed.
  void publish(Document& document, bool always = true);

  // The open document `params.textDocument.uri` names; throws a request error where none.
  Document& document_of(const nlohmann::json& params);
  Position position_in(const nlohmann::json& params) const;
  nlohmann::json range(const Document& document, std::size_t from, std::size_t to) const;
  nlohmann::json line_range(const Document& document, std::size_t line) const;

  nlohmann::json diagnostics(const Document& document);
  nlohmann::json symbols(const Document& document) const;
  nlohmann::json folding(const Document& document) const;
  nlohmann::json definition(const Document& document, Position at);
  nlohmann::json completion(const Document& document, Position at) const;
  nlohmann::json hover(const Document& document, Position at) const;
  nlohmann::json references(const Document& document, Position at, bool with_declaration) const;
  nlohmann::json workspace_symbols(std::string_view query) const;

  // A place in a note of the workspace: a link's target, or a tag's name; and the target.
  struct Found {
    std::string path;
    Position start, end;
    std::string target;
  };
  nlohmann::json location(const Found& found) const;
  // The note the link `target` of the note at `from` leads to, where it leads to one.
  std::optional<std::string> linked_note(std::string_view target, const std::string& from) const;
  // The text of the note at `path`: the editor's where it is open, else the disk's.
  std::optional<std::string> text_of_note(const std::string& path) const;
  // Every link of the workspace to the note at `wanted`, and every place a tag is named.
  std::vector<Found> links_to(const std::string& wanted) const;
  std::vector<Found> headings_with(std::string_view tag) const;

  nlohmann::json rename(const Document& document, Position at, const std::string& name) const;
  nlohmann::json will_rename(const nlohmann::json& files) const;
  nlohmann::json code_actions(const Document& document, const nlohmann::json& params) const;

  void send(const nlohmann::json& message) const;
  void respond(const nlohmann::json& id, nlohmann::json result) const;
  void fail(const nlohmann::json& id, int code, const std::string& message) const;

  Send send_;
  unsigned jobs_;
  bool trust_settings_;
  bool initialized_ = false;
  bool shut_down_ = false;
  bool watch_registration_ = false;  // the client may be asked to watch the notes
  Encoding encoding_ = Encoding::utf16;
  Workspace workspace_;
  std::map<std::string, Document, std::less<>> documents_;  // by URI
};

}  // namespace tamsel::cli::lsp
