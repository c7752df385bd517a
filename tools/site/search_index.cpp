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

std::uint32_t SearchShards::intern(std::string_view word) {
  const auto key_of = [this](std::size_t i) { return words_[i]; };
  if (const std::size_t at = places_.find(word, key_of); at != Places::none) {
    return static_cast<std::uint32_t>(at);
  }
  char* const bytes = bytes_.take(word.size());
  std::copy(word.begin(), word.end(), bytes);
  words_.emplace_back(bytes, word.size());
  places_.add(words_.size() - 1, key_of);
  return static_cast<std::uint32_t>(words_.size() - 1);
}

SearchShards::SearchShards(const std::vector<SearchNote>& notes,
                           const std::set<std::string, std::less<>>* keys) {
  const auto kept = [&](std::string_view word) {
    return keys == nullptr || keys->contains(leading_characters(word, search_key_characters));
  };
  // How many notes hold each word, then each word's notes in its room.
  std::vector<std::uint32_t> last_note;  // of each word, one more than the last that held it
  std::vector<std::uint32_t> count;
  for (std::size_t n = 0; n < notes.size(); ++n) {
    each_note_word(notes[n], [&](std::string_view word, std::uint32_t) {
      if (!kept(word)) return;
      const std::uint32_t id = intern(word);
      if (id == count.size()) {
        count.push_back(0);
        last_note.push_back(0);
      }
      if (last_note[id] != n + 1) {
        last_note[id] = static_cast<std::uint32_t>(n + 1);
        ++count[id];
      }
    });
  }
  first_.assign(words_.size() + 1, 0);
  for (std::size_t id = 0; id < words_.size(); ++id) first_[id + 1] = first_[id] + count[id];
  postings_.assign(first_.back(), 0);
  std::vector<std::uint32_t>& next = count;  // where each word's next posting goes
  std::copy(first_.begin(), first_.end() - 1, next.begin());
  const auto key_of = [this](std::size_t i) { return words_[i]; };
  for (std::size_t n = 0; n < notes.size(); ++n) {
    const auto note = static_cast<std::uint32_t>(n);
    each_note_word(notes[n], [&](std::string_view word, std::uint32_t place) {
      const std::size_t found = places_.find(word, key_of);
      if (found == Places::none) return;  // not kept
      const auto id = static_cast<std::uint32_t>(found);
      if (next[id] != first_[id] && postings_[next[id] - 1] >> 2 == note) {
        postings_[next[id] - 1] |= place;
      } else {
        postings_[next[id]++] = note << 2 | place;
      }
    });
  }
  std::map<std::string_view, std::vector<std::uint32_t>> by_key;
  for (std::uint32_t id = 0; id < words_.size(); ++id) {
    by_key[leading_characters(words_[id], search_key_characters)].push_back(id);
  }
  shards_.reserve(by_key.size());
  for (auto& [key, held] : by_key) {
    std::sort(held.begin(), held.end(),
              [this](std::uint32_t a, std::uint32_t b) { return words_[a] < words_[b]; });
    shards_.emplace_back(key, std::move(held));
  }
}

std::string search_shard_name(std::string_view key) {
  return "search/w/" + hex_of(key) + ".js";
}

std::string SearchShards::name(std::size_t shard) const {
  return search_shard_name(shards_[shard].first);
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
  for (const std::uint32_t id : held) {
    if (text.back() != '{') text += ',';
    text += '"';
    append_js_string(text, words_[id]);
    text += "\":\"";
    std::int64_t last = -1;
    for (std::uint32_t at = first_[id]; at != first_[id + 1]; ++at) {
      const std::uint32_t posting = postings_[at];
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
