// Arbitrary UTF-8 text as a note of a site: the lines a site leaves out, what the note says
// to the others (links of every line, tags, IDs), the same however its runs of lines are cut;
// what it says kept by the record's text as it was; and its page's outline the converter's
// bytes for the lines kept, where no anchor is led elsewhere.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "invariants.hpp"
#include "lib.hpp"
#include "site/anchors.hpp"
#include "site/record_text.hpp"

namespace {

using namespace tamsel::cli;

struct Collected final : tamsel::Sink {
  void write(std::string_view bytes) override { text.append(bytes); }
  std::string text;
};

// The runs of whole lines of `text`, cut after about `every` bytes.
std::vector<std::string_view> runs_of(std::string_view text, std::size_t every) {
  std::vector<std::string_view> runs;
  while (!text.empty()) {
    std::size_t end = std::min(text.size(), every);
    end = std::min(text.size(), text.find('\n', end - 1) + 1);
    if (end == 0) end = text.size();
    runs.push_back(text.substr(0, end));
    text.remove_prefix(end);
  }
  return runs;
}

// The note through a page's filter, in runs of about `every` bytes: the lines kept, what the
// page would be, and what the note says.
struct Filtered {
  std::string kept;
  std::string page;
  NoteFacts facts;
};

Filtered through(std::string_view text, std::size_t every) {
  Filtered out;
  Collected page;
  SiteFragment fragment(page, [](const ItemAnchor&) { return AnchorPlace{}; }, {"noexport", "x"});
  std::string kept;
  for (const std::string_view run : runs_of(text, every)) out.kept += fragment.lines(run, kept);
  fragment.write(tamsel::parse_file(out.kept));
  fragment.finish();
  out.page = std::move(page.text);
  out.facts = fragment.take_facts();
  return out;
}

// The facts through a record's text: written as an entry's, and read back.
NoteFacts through_record(const NoteFacts& facts) {
  RecordBook book;
  RecordEntry entry;
  entry.input = "/notes/a.org";
  entry.title = "t";
  entry.facts = facts;
  book.add("a.html", entry);
  book.seal();
  struct Text final : tamsel::Sink {
    void write(std::string_view bytes) override { text += bytes; }
    std::string text;
  } text;
  write_record_text("s", book, text);
  const Record back = record_from_text(text.text);
  return back.entries.find("a.html").unpacked().facts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (tamsel::invalid_utf8_at(text)) return 0;
  const Filtered whole = through(text, std::size_t{1} << 20);
  const auto every = 1 + std::hash<std::string_view>{}(text) % 64;
  const Filtered cut = through(text, every);
  tamsel::fuzz::require(cut.kept == whole.kept, "the lines kept do not depend on the runs");
  tamsel::fuzz::require(cut.facts == whole.facts, "what a note says does not depend on the runs");
  tamsel::fuzz::require(cut.page == whole.page, "the page does not depend on the runs");
  if (whole.facts.view().items() != 0) {
    tamsel::fuzz::require(whole.page == tamsel::parse_file(whole.kept),
                          "an outline whose anchors keep their addresses is the converter's");
  }
  tamsel::fuzz::require(through_record(whole.facts) == whole.facts,
                        "the record keeps what a note says");
  return 0;
}
