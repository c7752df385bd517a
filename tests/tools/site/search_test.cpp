/*
 * Checks a site's word search from plain text to the script files a query reads: how text is
 * folded and split into words, which notes a shard lists for a word, and what a chunk of notes
 * holds. The index tests pack notes through Heads, pass them on as one vector and compare the text
 * that comes out, shards being first decoded by read_shard. A note's number in a shard is its
 * position in that vector, so the order of the notes matters.
 */
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "site/search_index.hpp"
#include "site/search_words.hpp"

namespace tamsel::cli {
namespace {

// Notes of the search as a site holds them: the heads of their entries, packed here.
class Heads {
 public:
  // The note returned points into the packed head, so this object must outlive the notes it gives
  // out.
  SearchNote add(std::string_view output, std::string_view title, FactsView facts) {
    std::string& head = heads_.emplace_back();
    append_entry_head(head, output, "/notes/" + std::string(output), title, facts);
    return {EntryHead(head.data())};
  }

 private:
  // A deque grows at its end without moving its elements; a growing vector would move the strings
  // and, with short ones, the very bytes the notes point to.
  std::deque<std::string> heads_;  // each where it was put, as the notes' views are of them
};

// Words are kept in the order given, repeats included: the two Greek spellings below give the same
// word twice.
std::vector<std::string> words_of(std::string_view text) {
  std::vector<std::string> words;
  each_search_word(text, [&](std::string_view word) { words.emplace_back(word); });
  return words;
}

// The same cases as the script of search.html folds and splits: the site's words and a
// query's must meet.
TEST(SearchWords, AreFoldedAndSplitAsTheScriptReadsAQuery) {
  // A literal is broken after an escape where the next letter is a hex digit, or \xA9 would take
  // in the c of "cole". Final sigma folds to the common one, İ to a plain i, while ı and ß stay.
  const struct {
    const char* text;
    std::vector<std::string> words;
  } cases[] = {
      {"Garden, plans: #Spring!", {"garden", "plans", "spring"}},
      {"ÉCOLE Straße Ÿ",
       {"\xC3\xA9"
        "cole",
        "stra\xC3\x9F"
        "e",
        "\xC3\xBF"}},
      {"ΩΜΈΓΑ ΣΟΦΟΣ σοφος",
       {"\xCF\x89\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1", "\xCF\x83\xCE\xBF\xCF\x86\xCE\xBF\xCF\x83",
        "\xCF\x83\xCE\xBF\xCF\x86\xCE\xBF\xCF\x83"}},
      {"ПРИВЕТ Ёж", {"\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", "\xD1\x91\xD0\xB6"}},
      {"ĀĹŁŹ İı", {"\xC4\x81\xC4\xBA\xC5\x82\xC5\xBA", "i\xC4\xB1"}},
      {"a\xE2\x80\x94"
       "b \xC2\xAB"
       "c\xC2\xBB 3\xC3\x97"
       "4",
       {"a", "b", "c", "3", "4"}},
      {"\xE6\x97\xA5\xE6\x9C\xAC\xE3\x80\x82\xE8\xAA\x9E",
       {"\xE6\x97\xA5\xE6\x9C\xAC", "\xE8\xAA\x9E"}},
      {"", {}},
      {"--- ...", {}},
  };
  for (const auto& each : cases) EXPECT_EQ(words_of(each.text), each.words) << each.text;
  // Characters are counted, not bytes: é takes two, so three characters are four bytes here.
  EXPECT_EQ(leading_characters("\xC3\xA9"
                               "cole",
                               3),
            "\xC3\xA9"
            "co");
  EXPECT_EQ(leading_characters("ab", 3), "ab");
}

// The postings of a shard read back as the script reads them.
std::map<std::string, std::vector<std::pair<int, int>>> read_shard(const std::string& text) {
  // A digit's place in its string is its five bits, and the string it is in tells whether the
  // number ends there. Low bits come first: "x1" is 1 + (1 << 5) = 33.
  const std::string final_digits = "0123456789abcdefghijklmnopqrstuv";
  const std::string more_digits = "wxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-_";
  std::map<std::string, std::vector<std::pair<int, int>>> words;
  std::size_t at = text.find(",{") + 2;
  while (text[at] == '"') {
    const std::size_t end = text.find('"', at + 1);
    const std::string word = text.substr(at + 1, end - at - 1);
    const std::size_t postings_end = text.find('"', end + 3);
    int note = -1;
    long long number = 0;
    int shift = 0;
    for (std::size_t i = end + 3; i < postings_end; ++i) {
      const auto final = final_digits.find(text[i]);
      number +=
          static_cast<long long>(final != std::string::npos ? final : more_digits.find(text[i]))
          << shift;
      if (final == std::string::npos) {
        shift += 5;
        continue;
      }
      // A number is four times the notes skipped since the last posting, plus where the word is: 2
      // for the title, 1 for a heading or file tag, 3 for both. Starting from -1, a first number
      // of 29 gives note 7 and 1.
      note += static_cast<int>(number / 4) + 1;
      words[word].emplace_back(note, static_cast<int>(number % 4));
      number = shift = 0;
    }
    // Past the last word there is no comma and no opening quote, which ends the loop.
    at = postings_end + 1 + (text[postings_end + 1] == ',');
  }
  return words;
}

TEST(SearchIndex, ShardsHoldEachWordsNotesAndWhereTheyHoldIt) {
  std::vector<NoteFacts> facts;
  Heads heads;
  std::vector<SearchNote> notes;
  for (int n = 0; n < 2000; ++n) {
    NoteDraft draft;
    draft.headings = {n % 2 == 0 ? "gardening tips" : "garden", n == 1999 ? "Other" : ""};
    if (n == 7) draft.tagged = {{"", {"Gardens"}}};
    facts.emplace_back(draft);
  }
  const std::vector<std::string> titles{"Garden", "Other"};
  for (int n = 0; n < 2000; ++n) {
    notes.push_back(
        heads.add("n.html", titles[n == 0 ? 0 : 1], facts[static_cast<std::size_t>(n)].view()));
  }
  const SearchShards shards(notes);
  std::map<std::string, std::string> by_name;
  for (std::size_t i = 0; i < shards.size(); ++i) {
    by_name[shards.name(i)] = shards.text(i);
    EXPECT_EQ(shards.find(shards.name(i)), i);
  }
  // A name no shard has gives size(); these two sort before and after the names held.
  EXPECT_EQ(shards.find("search/w/00.js"), shards.size());
  EXPECT_EQ(shards.find("search/w/ff.js"), shards.size());
  ASSERT_EQ(by_name.size(), 3u);  // "gar", "tip", "oth"
  const auto garden = read_shard(by_name.at("search/w/676172.js"));
  ASSERT_EQ(garden.at("garden").size(),
            1001u);  // the first by its title, the odd ones by a heading
  EXPECT_EQ(garden.at("garden").front(), std::make_pair(0, 2));  // by its title alone
  EXPECT_EQ(garden.at("garden")[1], std::make_pair(1, 1));
  EXPECT_EQ(garden.at("gardening").size(), 1000u);
  EXPECT_EQ(garden.at("gardening")[3], std::make_pair(6, 1));
  EXPECT_EQ(garden.at("gardens"), (std::vector<std::pair<int, int>>{{7, 1}}));  // a file tag
  const auto other = read_shard(by_name.at("search/w/6f7468.js"));
  // Only note 0 has another title. Note 1 is written as 1 * 4 + 2 = 6, those after it as 2 and the
  // last as 3, a digit each.
  EXPECT_EQ(other.at("other").size(), 1999u);
  EXPECT_EQ(other.at("other").back(), std::make_pair(1999, 3));
  // A word every note holds costs about a byte a note.
  EXPECT_LT(by_name.at("search/w/6f7468.js").size(), 2100u);
}

TEST(SearchIndex, ChunksHoldPagesTitlesAndHeadingsAsScriptStrings) {
  NoteDraft draft;
  // The empty heading is left out of the chunk.
  draft.headings = {"A \"quoted\" \\ heading </script>", "",
                    "line\xE2\x80\xA8"
                    "end"};
  const NoteFacts facts(draft);
  Heads heads;
  // The head is packed once and shared by all forty notes.
  const std::vector<SearchNote> notes(40,
                                      heads.add("sub dir/n\xC3\xA9.html", "T\tt", facts.view()));
  EXPECT_EQ(search_chunks(notes), 2u);
  const SearchFile second = search_chunk(notes, 1);
  EXPECT_EQ(second.name, "search/n/1.js");
  EXPECT_TRUE(second.text.starts_with(
      "tamselSearch.notes(1,[[\"sub%20dir/n%C3%A9.html\",\"T\\u0009t\",[\"A \\\"quoted\\\" \\\\ "
      "heading \\u003c/script>\",\"line\\u2028end\"]],"));
  EXPECT_EQ(std::count(second.text.begin(), second.text.end(), '\n'), 1);
}

}  // namespace
}  // namespace tamsel::cli
