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

// The digits of `number`: five bits each, the lowest first, the last of `final_digits` and
// those before it of `more_digits`.
std::uint32_t posting_digits(std::uint64_t number) {
  std::uint32_t digits = 1;
  for (; number >= 32; number >>= 5) ++digits;
  return digits;
}

// Writes the digits of `number` into `out` at `at`; returns where they end.
std::uint32_t write_posting(std::string& out, std::uint32_t at, std::uint64_t number) {
  for (; number >= 32; number >>= 5) out[at++] = more_digits[number & 31];
  out[at++] = final_digits[number];
  return at;
}

// The digit `digit` with the places `places` set in its lowest bits.
char with_places(char digit, std::uint32_t places) {
  for (const std::string_view digits : {final_digits, more_digits}) {
    if (const auto at = digits.find(digit); at != std::string_view::npos)
      return digits[at | places];
  }
  return digit;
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

std::uint32_t SearchShards::intern(std::string_view word, Places& places) {
  const auto key_of = [this](std::size_t i) { return words_[i]; };
  if (const std::size_t at = places.find(word, key_of); at != Places::none) {
    return static_cast<std::uint32_t>(at);
  }
  char* const bytes = bytes_.take(word.size());
  std::copy(word.begin(), word.end(), bytes);
  words_.emplace_back(bytes, word.size());
  places.add(words_.size() - 1, key_of);
  return static_cast<std::uint32_t>(words_.size() - 1);
}

SearchShards::SearchShards(const std::vector<SearchNote>& notes,
                           const std::set<std::string, std::less<>>* keys) {
  const auto kept = [&](std::string_view word) {
    return keys == nullptr || keys->contains(leading_characters(word, search_key_characters));
  };
  // How many digits each word's postings take, then each word's postings in its room. A
  // posting's digits are as many as its step alone needs: the step is a multiple of 4, as is
  // a power of 32, and so the places (under 4) added to it never need one more. The table of
  // the words' places serves the two passes alone.
  Places places;
  std::vector<std::uint32_t> last_note;  // of each word, one more than the last that held it
  std::vector<std::uint32_t> digits;     // of its postings
  for (std::size_t n = 0; n < notes.size(); ++n) {
    each_note_word(notes[n], [&](std::string_view word, std::uint32_t) {
      if (!kept(word)) return;
      const std::uint32_t id = intern(word, places);
      if (id == digits.size()) {
        digits.push_back(0);
        last_note.push_back(0);
      }
      if (last_note[id] != n + 1) {
        digits[id] += posting_digits((n - last_note[id]) * 4);
        last_note[id] = static_cast<std::uint32_t>(n + 1);
      }
    });
  }
  first_.assign(words_.size() + 1, 0);
  for (std::size_t id = 0; id < words_.size(); ++id) first_[id + 1] = first_[id] + digits[id];
  postings_.assign(first_.back(), '\0');
  std::vector<std::uint32_t>& next = digits;  // where each word's next posting goes
  std::copy(first_.begin(), first_.end() - 1, next.begin());
  std::fill(last_note.begin(), last_note.end(), 0);
  std::vector<std::uint32_t> last_at(words_.size());  // where its last posting begins
  const auto key_of = [this](std::size_t i) { return words_[i]; };
  for (std::size_t n = 0; n < notes.size(); ++n) {
    each_note_word(notes[n], [&](std::string_view word, std::uint32_t place) {
      const std::size_t found = places.find(word, key_of);
      if (found == Places::none) return;  // not kept
      const auto id = static_cast<std::uint32_t>(found);
      if (last_note[id] == n + 1) {  // its places, in the lowest bits, of the first digit
        char& digit = postings_[last_at[id]];
        digit = with_places(digit, place);
        return;
      }
      last_at[id] = next[id];
      next[id] = write_posting(postings_, next[id], (n - last_note[id]) * 4 + place);
      last_note[id] = static_cast<std::uint32_t>(n + 1);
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
    text.append(postings_, first_[id], first_[id + 1] - first_[id]);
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
    append_js_string(file.text, page_url("", notes[n].output()));
    file.text += "\",\"";
    append_js_string(file.text, notes[n].title());
    file.text += "\",[";
    std::size_t bytes = 0;
    for (const std::string_view heading : notes[n].facts().headings()) {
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
