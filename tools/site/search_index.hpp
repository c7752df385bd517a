// The data a site's search reads (search.html's script), as script files that it loads on
// demand, so that it works opened from file:// as from a web server:
//
//   search/w/HEX.js  a shard: every word whose first three characters (folded, as
//                    search_words.hpp reads them; a shorter word whole) are the key KEY,
//                    whose UTF-8 bytes HEX spells, with the notes that hold it:
//                    tamselSearch.words("KEY",{"WORD":"POSTINGS",...});
//   search/n/K.js    a chunk: the notes numbered 32 K to 32 K + 31, each as its page (a
//                    link from the site's top), its title and its headings' words:
//                    tamselSearch.notes(K,[["PAGE","TITLE",["HEADING",...]],...]);
//   search/n/count.js  the number of notes: tamselSearch.count(N); the record's digest of
//                    it is of the pages numbered, in order, so that a run knows the notes
//                    are numbered as the last run numbered them, and makes only the shards
//                    of the words of the notes that changed (own_search.cpp);
//
// The notes are numbered in the order of their pages' names. A word's POSTINGS are, for each
// note that holds it in that order, one number: the step from the note before (from -1 for
// the first) less one, times 4, plus 2 where its title holds the word and 1 where a heading
// or a file tag does; each number in base 32, its lowest five bits first, a digit that ends
// the number one of "0123456789abcdefghijklmnopqrstuv" and one that more digits follow one of
// "wxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-_": a word every note holds costs a byte a note. A changed note
// changes the shards of the words it gains or loses and its chunk, and nothing else; a note added
// or removed renumbers those after it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/arena.hpp"
#include "base/places.hpp"
#include "facts.hpp"
#include "record_entry.hpp"
#include "search_words.hpp"

namespace tamsel::cli {

// Of a shard's key, how many characters; a chunk's notes; and of a note's headings, how many
// bytes its chunk holds at most (a page that shows a heading holds it whole).
inline constexpr std::size_t search_key_characters = 3;
inline constexpr std::size_t search_chunk_notes = 32;
inline constexpr std::size_t search_heading_bytes = 2000;

// A note the search finds, of the site's listed notes in the order of their pages' names:
// the head of its entry, which its page (below DIR), title and words are read off where they
// are needed, as the search lists every note of a site at once, in 8 bytes each.
struct SearchNote {
  EntryHead head;
  std::string_view output() const noexcept { return head.output(); }
  std::string_view title() const noexcept { return head.title(); }
  FactsView facts() const noexcept { return head.facts(); }
};

// A file of the search's data: its name below DIR and what it holds.
struct SearchFile {
  std::string name;
  std::string text;
};

// The shards of the words of `notes`, in the order of their keys' bytes (and so of their
// names): the notes that hold each word, held once, and each shard's text made when it is
// asked for, as a site's shards in all are many megabytes. The words are interned in an
// arena, found by a table of open addressing, and their postings are measured in a first
// pass over the notes and laid one word's after another in a second (compressed sparse
// rows), each already in the digits its shard spells it in: about 6 MB for 100,000 notes of
// a million postings, where numbers of four bytes were 9 MB and a hash map of vectors 18.
class SearchShards {
 public:
  // Of the words of `notes`, or where `keys` is given, of those whose keys it holds alone.
  explicit SearchShards(const std::vector<SearchNote>& notes,
                        const std::set<std::string, std::less<>>* keys = nullptr);
  SearchShards(const SearchShards&) = delete;
  SearchShards& operator=(const SearchShards&) = delete;

  std::size_t size() const noexcept { return shards_.size(); }
  std::string name(std::size_t shard) const;
  std::string text(std::size_t shard) const;
  // The shard named `name`, or size() where there is none.
  std::size_t find(std::string_view name) const;

 private:
  // The number of `word`, added to `words_` where new, found by `places` (of `words_`).
  std::uint32_t intern(std::string_view word, Places& places);

  Arena bytes_{std::size_t{64} << 10};
  std::vector<std::string_view> words_;  // each once, its bytes in `bytes_`
  std::vector<std::uint32_t> first_;     // where each word's postings begin, and their end
  std::string postings_;  // each word's, its notes in order, as its shard spells them
  std::vector<std::pair<std::string_view, std::vector<std::uint32_t>>> shards_;  // key, words
};

// Calls `take(word, places)` for each word of `note` (folded), in order: those of its title
// (places 2), then its headings' and its file tags' (1).
template <typename Take>
void each_note_word(const SearchNote& note, Take&& take) {
  each_search_word(note.title(), [&](std::string_view word) { take(word, 2); });
  const FactsView::Lists lists = note.facts().lists();  // read once, of many notes
  for (const std::string_view heading : lists.headings) {
    each_search_word(heading, [&](std::string_view word) { take(word, 1); });
  }
  for (const FactsView::Tagged& tagged : lists.tagged) {
    if (!tagged.text.empty()) continue;  // a heading's tags are among its words
    for (const std::string_view tag : tagged.tags) {
      each_search_word(tag, [&](std::string_view word) { take(word, 1); });
    }
  }
}

// The name of the shard of the key `key`.
std::string search_shard_name(std::string_view key);

// The number of chunks of `notes`, and chunk `k`.
std::size_t search_chunks(const std::vector<SearchNote>& notes) noexcept;
SearchFile search_chunk(const std::vector<SearchNote>& notes, std::size_t k);

// Appends `text` (UTF-8) as a JavaScript string literal's contents between double quotes.
void append_js_string(std::string& out, std::string_view text);

}  // namespace tamsel::cli
