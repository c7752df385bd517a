// The words a site's search finds, as its script reads a query: runs of letters and digits
// (ASCII ones, and any character beyond ASCII but the punctuation of Latin-1, of U+2000 to
// U+206F and of CJK, U+3000 to U+303F), each folded: ASCII, Latin-1, Latin Extended-A, Greek
// (with tonos too) and Cyrillic capitals to their small letters, final sigma to sigma. The
// script of search.html (own_search.cpp) folds and splits in the same way, so the two must
// change together: tests/tools/site/search_test.cpp and the browser's test of the search
// (tests/python/test_browser.py) hold them to the same cases.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tamsel::cli {

// The code point `c` folded.
char32_t folded(char32_t c) noexcept;

// Whether the code point `c` is part of a word.
bool word_character(char32_t c) noexcept;

// Calls `take(word)` for each word of `text` (valid UTF-8), folded, in order.
template <typename Take>
void each_search_word(std::string_view text, Take&& take);

// The first `count` characters of the folded word `word` (all of it where it is shorter):
// its shard's key.
std::string_view leading_characters(std::string_view word, std::size_t count) noexcept;

// Appends the code point `c` as UTF-8.
void append_utf8(std::string& out, char32_t c);

// Reads the code point at `at` of `text` (valid UTF-8), moving past it.
char32_t read_utf8(std::string_view text, std::size_t& at) noexcept;

template <typename Take>
void each_search_word(std::string_view text, Take&& take) {
  std::string word;
  for (std::size_t at = 0; at < text.size();) {
    const char32_t c = read_utf8(text, at);
    if (word_character(c)) {
      append_utf8(word, folded(c));
    } else if (!word.empty()) {
      take(std::string_view(word));
      word.clear();
    }
  }
  if (!word.empty()) take(std::string_view(word));
}

}  // namespace tamsel::cli
