// The index's list: a folder's notes by title, then its folders by name, each folder's list
// with its anchor.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "site/index.hpp"
#include "site/pages.hpp"

namespace tamsel::cli {
namespace {

// The list alone, without the filter box before it and its script after it.
std::string list_of(const std::string& index) {
  const auto begin = index.find("<ul class=\"index\">");
  const auto end = index.find("<script>");
  return index.substr(begin, end - begin);
}

TEST(NameBefore, FoldsTheCaseOfAsciiLettersAloneThenComparesBytes) {
  // As titles are listed: what the names are with ASCII letters folded to small ones, and
  // between names alike but for that, their bytes; every other byte as it is.
  const auto folded = [](std::string name) {
    for (char& c : name) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return name;
  };
  const std::vector<std::string> alphabet = {"", "A", "a", "B", "b", "Z", "[", "_", "\xc3", "\xe9"};
  std::vector<std::string> names;
  for (const auto& first : alphabet) {
    for (const auto& second : alphabet) {
      for (const auto& third : alphabet) names.push_back(first + second + third);
    }
  }
  for (const std::string& a : names) {
    for (const std::string& b : names) {
      ASSERT_EQ(name_before(a, b), std::pair(folded(a), a) < std::pair(folded(b), b))
          << '"' << a << "\" against \"" << b << '"';
    }
  }
}

struct Collected final : Sink {
  void write(std::string_view bytes) override {
    text.append(bytes);
    ++writes;
  }
  std::string text;
  std::size_t writes = 0;
};

// The index, written a block at a time: the same whatever the block, passed on at each note
// where the block is a byte, and at once where it holds the whole index.
// A note as the index lists it: the page's path, its title and its number of items.
struct Listed {
  std::string_view output, title;
  std::size_t items;
};

std::string index_list(std::string_view file, const std::vector<Listed>& notes) {
  RecordBook book;
  for (const Listed& note : notes) {
    NoteDraft facts;
    facts.items = note.items;
    facts.changed = 1704450600 + 86400 * static_cast<std::int64_t>(note.items);
    book.add(note.output, {"/n.org", 0, {}, {}, {}, std::string(note.title), NoteFacts(facts), 0});
  }
  book.seal();
  const auto every = [](RecordedEntry) { return true; };
  Collected whole;
  write_index_list(whole, file, book, every);
  EXPECT_EQ(whole.writes, 1u);
  for (const std::size_t block : {std::size_t{1}, std::size_t{100}}) {
    Collected index;
    write_index_list(index, file, book, every, block);
    EXPECT_EQ(index.text, whole.text) << block;
    if (block == 1) {
      EXPECT_EQ(index.writes, book.size() + 1);
    }
  }
  return whole.text;
}

TEST(IndexList, ListsNotesByTitleThenFoldersByName) {
  // A folder's notes come first, by title whatever its case, then byte by byte; then its
  // folders, by name byte by byte.
  const std::string index = index_list("index.html", {{"z.html", "apple", 2},
                                                      {"a b/c.html", "C & <c>", 1},
                                                      {"a/x.html", "X", 0},
                                                      {"a/deep/y.html", "Y", 3},
                                                      {"a.html", "Banana", 1},
                                                      {"b.html", "banana", 1},
                                                      {"caf\xe9/%.html", "P", 1}});
  EXPECT_EQ(
      list_of(index),
      "<ul class=\"index\">\n"
      "<li class=\"note\"><a href=\"z.html\">apple</a> <span class=\"items\">2 items</span> <time "
      "datetime=\"2024-01-07\">2024-01-07</time></li>\n"
      "<li class=\"note\"><a href=\"a.html\">Banana</a> <span class=\"items\">1 item</span> <time "
      "datetime=\"2024-01-06\">2024-01-06</time></li>\n"
      "<li class=\"note\"><a href=\"b.html\">banana</a> <span class=\"items\">1 item</span> <time "
      "datetime=\"2024-01-06\">2024-01-06</time></li>\n"
      "<li class=\"folder\" id=\"folder-a\"><span class=\"name\">a</span>\n<ul>\n"
      "<li class=\"note\"><a href=\"a/x.html\">X</a> <span class=\"items\">no item</span> <time "
      "datetime=\"2024-01-05\">2024-01-05</time></li>\n"
      "<li class=\"folder\" id=\"folder-a%2Fdeep\"><span class=\"name\">deep</span>\n<ul>\n"
      "<li class=\"note\"><a href=\"a/deep/y.html\">Y</a> <span class=\"items\">3 "
      "items</span> <time datetime=\"2024-01-08\">2024-01-08</time></li>\n"
      "</ul></li>\n"
      "</ul></li>\n"
      "<li class=\"folder\" id=\"folder-a%20b\"><span class=\"name\">a b</span>\n<ul>\n"
      "<li class=\"note\"><a href=\"a%20b/c.html\">C &amp; &lt;c&gt;</a> <span class=\"items\">1 "
      "item</span> <time datetime=\"2024-01-06\">2024-01-06</time></li>\n"
      "</ul></li>\n"
      "<li class=\"folder\" id=\"folder-caf%E9\"><span "
      "class=\"name\">caf\xef\xbf\xbd</span>\n<ul>\n"
      "<li class=\"note\"><a href=\"caf%E9/%25.html\">P</a> <span class=\"items\">1 "
      "item</span> <time datetime=\"2024-01-06\">2024-01-06</time></li>\n"
      "</ul></li>\n"
      "</ul>\n");
  EXPECT_EQ(list_of(index_list("index.html", {})), "<ul class=\"index\">\n</ul>\n");
}

TEST(IndexList, LinksRelativeToWhereTheIndexIs) {
  const std::string index = index_list("sitemap.html", {{"sub/a.html", "A", 1}});
  EXPECT_NE(index.find("<a href=\"sub/a.html\">A</a>"), std::string::npos);
  // The box is hidden until its script shows it.
  EXPECT_TRUE(index.starts_with("<input type=\"search\" id=\"filter\""));
  EXPECT_NE(index.find("hidden>"), std::string::npos);
  EXPECT_NE(index.find("<button type=\"button\" id=\"order\" hidden>Newest first</button>"),
            std::string::npos);
}

}  // namespace
}  // namespace tamsel::cli
