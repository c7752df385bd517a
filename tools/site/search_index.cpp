#include "search_index.hpp"

#include <algorithm>
#include <cstdint>
#include <map>

#include "search_words.hpp"
#include "site_url.hpp"

namespace tamsel::cli {
namespace {

constexpr std::string_view final_digits = "0123456789abcdefghijklmnopqrstuv";
constexpr std::string_view more_digits = "wxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-_";

void append_posting(std::string& out, std::uint64_t number) {
  while (number >= 32) {
    out += more_digits[number & 31];
    number >>= 5;
  }
  out += final_digits[number];
}

std::string hex_of(std::string_view bytes) {
  constexpr char hex[] = "0123456789abcdef";
  std::string out;
  for (const char c : bytes) {
    out += hex[static_cast<unsigned char>(c) >> 4];
    out += hex[static_cast<unsigned char>(c) & 15];
  }
  return out;
}

// Adds the words of `text` to `words`: by word, the notes that hold it, each as its number
// times 4 and the places it holds it in (2 the title, 1 a heading or a file tag).
template <typename Words>
void add_words(Words& words, std::string_view text, std::uint32_t note, std::uint32_t place) {
  each_search_word(text, [&](std::string_view word) {
    auto at = words.find(word);
    if (at == words.end())
      at = words.emplace(std::string(word), std::vector<std::uint32_t>()).first;
    std::vector<std::uint32_t>& notes = at->second;
    if (!notes.empty() && notes.back() >> 2 == note) {
      notes.back() |= place;
    } else {
      notes.push_back(note << 2 | place);
    }
  });
}

}  // namespace

void append_js_string(std::string& out, std::string_view text) {
  constexpr char hex[] = "0123456789abcdef";
  for (std::size_t at = 0; at < text.size(); ++at) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      out += "\\u00";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else if (c == 0xE2 && text.substr(at + 1, 1) == "\x80" && at + 2 < text.size() &&
               (text[at + 2] == '\xA8' || text[at + 2] == '\xA9')) {
      out += text[at + 2] == '\xA8' ? "\\u2028" : "\\u2029";  // line ends to older parsers
      at += 2;
    } else if (c == '<') {
      out += "\\u003c";  // no "</script>" however the file is read
    } else {
      out += static_cast<char>(c);
    }
  }
}

SearchShards::SearchShards(const std::vector<SearchNote>& notes) {
  for (std::size_t n = 0; n < notes.size(); ++n) {
    const auto note = static_cast<std::uint32_t>(n);
    add_words(words_, notes[n].title, note, 2);
    const FactsView::Lists lists = notes[n].facts.lists();  // read once, of many notes
    for (const std::string_view heading : lists.headings) add_words(words_, heading, note, 1);
    for (const FactsView::Tagged& tagged : lists.tagged) {
      if (!tagged.text.empty()) continue;  // a heading's tags are among its words
      for (const std::string_view tag : tagged.tags) add_words(words_, tag, note, 1);
    }
  }
  std::map<std::string_view, std::vector<const Word*>> by_key;
  for (const Word& word : words_) {
    by_key[leading_characters(word.first, search_key_characters)].push_back(&word);
  }
  shards_.reserve(by_key.size());
  for (auto& [key, held] : by_key) {
    std::sort(held.begin(), held.end(),
              [](const Word* a, const Word* b) { return a->first < b->first; });
    shards_.emplace_back(key, std::move(held));
  }
}

std::string SearchShards::name(std::size_t shard) const {
  return "search/w/" + hex_of(shards_[shard].first) + ".js";
}

std::size_t SearchShards::find(std::string_view name) const {
  std::size_t low = 0, high = shards_.size();
  while (low < high) {
    const std::size_t middle = (low + high) / 2;
    if (this->name(middle) < name) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low < shards_.size() && this->name(low) == name ? low : shards_.size();
}

std::string SearchShards::text(std::size_t shard) const {
  const auto& [key, held] = shards_[shard];
  std::string text = "tamselSearch.words(\"";
  append_js_string(text, key);
  text += "\",{";
  for (const Word* word : held) {
    if (text.back() != '{') text += ',';
    text += '"';
    append_js_string(text, word->first);
    text += "\":\"";
    std::int64_t last = -1;
    for (const std::uint32_t posting : word->second) {
      const std::int64_t note = posting >> 2;
      append_posting(text, static_cast<std::uint64_t>(note - last) * 4 + (posting & 3) - 4);
      last = note;
    }
    text += '"';
  }
  text += "});\n";
  return text;
}

std::size_t search_chunks(const std::vector<SearchNote>& notes) noexcept {
  return (notes.size() + search_chunk_notes - 1) / search_chunk_notes;
}

SearchFile search_chunk(const std::vector<SearchNote>& notes, std::size_t k) {
  SearchFile file{"search/n/" + std::to_string(k) + ".js",
                  "tamselSearch.notes(" + std::to_string(k) + ",["};
  const std::size_t end = std::min(notes.size(), (k + 1) * search_chunk_notes);
  for (std::size_t n = k * search_chunk_notes; n < end; ++n) {
    if (n != k * search_chunk_notes) file.text += ',';
    file.text += "[\"";
    append_js_string(file.text, page_url("", notes[n].output));
    file.text += "\",\"";
    append_js_string(file.text, notes[n].title);
    file.text += "\",[";
    std::size_t bytes = 0;
    for (const std::string_view heading : notes[n].facts.headings()) {
      if (heading.empty()) continue;
      if ((bytes += heading.size()) > search_heading_bytes) break;
      if (file.text.back() != '[') file.text += ',';
      file.text += '"';
      append_js_string(file.text, heading);
      file.text += '"';
    }
    file.text += "]]";
  }
  file.text += "]);\n";
  return file;
}

}  // namespace tamsel::cli
