#include "search_index.hpp"

#include <algorithm>
#include <cstdint>
#include <map>
#include <unordered_map>

#include "base/table_hash.hpp"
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

// The words of each note, by word: the notes that hold it, each as its number times 4 and
// the places it holds it in (2 the title, 1 a heading or a file tag).
using Postings =
    std::unordered_map<std::string, std::vector<std::uint32_t>, TableHash, std::equal_to<>>;

void add_words(Postings& words, std::string_view text, std::uint32_t note, std::uint32_t place) {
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

std::vector<SearchFile> search_shards(const std::vector<SearchNote>& notes) {
  Postings words;
  for (std::size_t n = 0; n < notes.size(); ++n) {
    const auto note = static_cast<std::uint32_t>(n);
    add_words(words, notes[n].title, note, 2);
    const FactsView::Lists lists = notes[n].facts.lists();  // read once, of many notes
    for (const std::string_view heading : lists.headings) add_words(words, heading, note, 1);
    for (const FactsView::Tagged& tagged : lists.tagged) {
      if (!tagged.text.empty()) continue;  // a heading's tags are among its words
      for (const std::string_view tag : tagged.tags) add_words(words, tag, note, 1);
    }
  }
  std::map<std::string_view, std::vector<const Postings::value_type*>> shards;
  for (const auto& word : words) {
    shards[leading_characters(word.first, search_key_characters)].push_back(&word);
  }
  std::vector<SearchFile> files;
  files.reserve(shards.size());
  for (auto& [key, held] : shards) {
    std::sort(held.begin(), held.end(),
              [](const auto* a, const auto* b) { return a->first < b->first; });
    SearchFile file{"search/w/" + hex_of(key) + ".js", "tamselSearch.words(\""};
    append_js_string(file.text, key);
    file.text += "\",{";
    for (const auto* word : held) {
      if (file.text.back() != '{') file.text += ',';
      file.text += '"';
      append_js_string(file.text, word->first);
      file.text += "\":\"";
      std::int64_t last = -1;
      for (const std::uint32_t posting : word->second) {
        const std::int64_t note = posting >> 2;
        append_posting(file.text, static_cast<std::uint64_t>(note - last) * 4 + (posting & 3) - 4);
        last = note;
      }
      file.text += '"';
    }
    file.text += "});\n";
    files.push_back(std::move(file));
  }
  return files;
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
