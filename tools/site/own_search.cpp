// The site's search (with --index): search.html, whose script finds the notes whose titles,
// headings and tags hold every word typed, and the data it loads as it needs it, the shards
// of the words and the chunks of the notes (search_index.hpp), each a page of the site's own,
// written only where it changed.
#include <algorithm>
#include <memory>
#include <set>

#include "convert/page.hpp"
#include "own_pages.hpp"
#include "search_index.hpp"
#include "site_state.hpp"

namespace tamsel::cli {
namespace {

// What the search's data is made of: each listed note's page, title, headings and file tags.
std::uint64_t makings_of(const std::vector<SearchNote>& notes) {
  Digest digest;
  for (const SearchNote& note : notes) {
    digest.add(note.output()).add(note.title());
    const FactsView::Lists lists = note.facts().lists();
    digest.add(lists.headings.size());
    for (const std::string_view heading : lists.headings) digest.add(heading);
    for (const FactsView::Tagged& tagged : lists.tagged) {
      if (!tagged.text.empty()) continue;
      for (const std::string_view tag : tagged.tags) digest.add(tag);
    }
  }
  return digest.value();
}

// What the numbering of the notes is made of: their pages, in order.
std::uint64_t numbering_of(const std::vector<SearchNote>& notes) {
  Digest digest;
  for (const SearchNote& note : notes) digest.add(note.output());
  return digest.add(notes.size()).value();
}

constexpr std::string_view count_name = "search/n/count.js";

std::string count_text(std::size_t notes) {
  return "tamselSearch.count(" + std::to_string(notes) + ");\n";
}

// Whether two notes give the search the same: their titles, headings and file tags, by
// their bytes (a run after one change compares every note so).
bool same_words(const SearchNote& a, const SearchNote& b) {
  if (a.title() != b.title()) return false;
  const FactsView::Lists x = a.facts().lists(), y = b.facts().lists();
  if (!std::equal(x.headings.begin(), x.headings.end(), y.headings.begin(), y.headings.end())) {
    return false;
  }
  const auto file_tags = [](const FactsView::Lists& lists) {
    std::vector<std::string_view> tags;
    for (const FactsView::Tagged& tagged : lists.tagged) {
      if (tagged.text.empty()) tags.insert(tags.end(), tagged.tags.begin(), tagged.tags.end());
    }
    return tags;
  };
  return file_tags(x) == file_tags(y);
}

// The listed notes, in the order of their pages' names, as this run's record holds them.
std::vector<SearchNote> search_notes(const SiteState& site) {
  std::vector<SearchNote> notes;
  notes.reserve(static_cast<std::size_t>(
      std::count_if(site.entries.begin(), site.entries.end(),
                    [&](const RecordedEntry entry) { return listed_note(site, entry); })));
  for (const RecordedEntry entry : site.entries) {
    if (listed_note(site, entry)) notes.push_back({entry});
  }
  return notes;
}

// The page's body: the box, what the search says, its results, and the script. A query
// comes as ?q=WORDS, so that a browser may take the site for a search engine, and the box
// of every page's header sends one.
//
// The script folds and splits a query as search_words.cpp does the notes. A word of three
// characters or more finds the words it begins, from the shard of its first three; a shorter
// one, itself alone. The notes found are those that every word finds, ranked: the number of
// the query's words their titles hold, then the number their headings or tags hold, then in
// the order of their pages' names. The first 20 are shown, 20 more at a time, each with the
// first heading that holds every word (or, failing that, any), from the chunks of those
// shown alone.
constexpr std::string_view search_body =
    R"html(<form class="search-page" action="search.html" role="search">
<input type="search" name="q" id="query" placeholder="Search the notes" aria-label="Search the notes" autofocus>
</form>
<p id="said">Search needs script, which this browser does not run: the index lists every note.</p>
<ol id="results"></ol>
<button type="button" id="more" hidden>More</button>
<script>
(() => {
  const box = document.getElementById("query");
  const said = document.getElementById("said");
  const list = document.getElementById("results");
  const more = document.getElementById("more");
  const chunkNotes = CHUNK_NOTES, keyCharacters = KEY_CHARACTERS, shown = 20;
  const data = new Map(), waiting = new Map();
  window.tamselSearch = {
    words: (key, words) => data.set("w" + key, words),
    notes: (chunk, notes) => data.set("n" + chunk, notes),
    count: (notes) => data.set("count", notes),
  };
  // A script of the data, once, however often it is asked for; null where it is not there.
  const load = (name, file) => {
    if (data.has(name)) return Promise.resolve(data.get(name));
    if (!waiting.has(name)) {
      waiting.set(name, new Promise((resolve) => {
        const script = document.createElement("script");
        script.src = file;
        script.onload = () => resolve(data.get(name) ?? null);
        script.onerror = () => resolve(null);
        document.head.append(script);
      }));
    }
    return waiting.get(name);
  };
  const folded = (c) => {
    if (c >= 0x41 && c <= 0x5a) return c + 32;
    if (c < 0xc0) return c;
    if (c <= 0xde) return c === 0xd7 ? c : c + 32;
    if (c >= 0x100 && c <= 0x17f) {
      if (c === 0x130) return 0x69;
      if (c === 0x178) return 0xff;
      if (c === 0x17f) return 0x73;
      if (c === 0x131 || c === 0x138 || c === 0x149) return c;
      const oddFirst = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17e);
      return c % 2 === (oddFirst ? 1 : 0) ? c + 1 : c;
    }
    if (c >= 0x391 && c <= 0x3a9 && c !== 0x3a2) return c + 32;
    if (c === 0x386) return 0x3ac;
    if (c >= 0x388 && c <= 0x38a) return c + 37;
    if (c === 0x38c) return 0x3cc;
    if (c === 0x38e || c === 0x38f) return c + 63;
    if (c === 0x3c2) return 0x3c3;
    if (c >= 0x410 && c <= 0x42f) return c + 32;
    if (c >= 0x400 && c <= 0x40f) return c + 80;
    return c;
  };
  const wordCharacter = (c) => c < 0x80
    ? (c >= 0x30 && c <= 0x39) || (c >= 0x61 && c <= 0x7a) || (c >= 0x41 && c <= 0x5a)
    : !(c <= 0xbf || c === 0xd7 || c === 0xf7 || (c >= 0x2000 && c <= 0x206f) ||
        (c >= 0x3000 && c <= 0x303f) || c === 0xfeff);
  const wordsOf = (text) => {
    const words = [];
    let word = "";
    for (const character of text) {
      const c = character.codePointAt(0);
      if (wordCharacter(c)) {
        word += String.fromCodePoint(folded(c));
      } else if (word !== "") {
        words.push(word);
        word = "";
      }
    }
    if (word !== "") words.push(word);
    return words;
  };
  const hex = (text) => Array.from(new TextEncoder().encode(text), (b) => b.toString(16).padStart(2, "0")).join("");
  const finals = "0123456789abcdefghijklmnopqrstuv", mores = "wxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-_";
  // A word's postings, as note and places, into `found` (by note, the places or'ed).
  const decode = (postings, found) => {
    let note = -1, number = 0, shift = 0;
    for (const digit of postings) {
      const final = finals.indexOf(digit);
      number += (final >= 0 ? final : mores.indexOf(digit)) * 2 ** shift;
      if (final < 0) {
        shift += 5;
        continue;
      }
      note += Math.floor(number / 4) + 1;
      found.set(note, (found.get(note) ?? 0) | (number % 4));
      number = 0;
      shift = 0;
    }
  };
  const find = async (words) => {
    const perWord = await Promise.all(words.map(async (word) => {
      const key = Array.from(word).slice(0, keyCharacters).join("");
      const shard = await load("w" + key, `search/w/${hex(key)}.js`);
      const found = new Map();
      if (shard === null) return found;
      const whole = Array.from(word).length < keyCharacters;
      for (const [held, postings] of Object.entries(shard)) {
        if (whole ? held === word : held.startsWith(word)) decode(postings, found);
      }
      return found;
    }));
    perWord.sort((a, b) => a.size - b.size);
    const notes = [];
    for (const [note, places] of perWord[0]) {
      let inTitle = 0, inHeadings = 0, all = true;
      for (const found of perWord) {
        const at = found.get(note);
        if (at === undefined) { all = false; break; }
        inTitle += at >> 1;
        inHeadings += at & 1;
      }
      if (all) notes.push([note, inTitle, inHeadings]);
    }
    notes.sort((a, b) => b[1] - a[1] || b[2] - a[2] || a[0] - b[0]);
    return notes;
  };
  const heading = (headings, words) => {
    const holds = (text, every) => {
      const held = wordsOf(text);
      const has = (word) => held.some((h) => (Array.from(word).length < keyCharacters ? h === word : h.startsWith(word)));
      return every ? words.every(has) : words.some(has);
    };
    return headings.find((h) => holds(h, true)) ?? headings.find((h) => holds(h, false));
  };
  let asked = 0, found = [], words = [], listed = 0;
  const showMore = async (run) => {
    const next = found.slice(listed, listed + shown);
    const chunks = await Promise.all(next.map(([note]) => load("n" + Math.floor(note / chunkNotes), `search/n/${Math.floor(note / chunkNotes)}.js`)));
    if (run !== asked) return;
    next.forEach(([note], i) => {
      const entry = chunks[i] && chunks[i][note % chunkNotes];
      if (!entry) return;
      const [page, title, headings] = entry;
      const item = document.createElement("li");
      const link = document.createElement("a");
      link.href = page;
      link.textContent = title;
      item.append(link);
      const matched = heading(headings, words);
      if (matched !== undefined) {
        const heading_words = document.createElement("span");
        heading_words.className = "heading";
        heading_words.textContent = matched;
        item.append(" ", heading_words);
      }
      list.append(item);
    });
    listed += next.length;
    more.hidden = listed >= found.length;
  };
  const search = async (query) => {
    const run = ++asked;
    words = [...new Set(wordsOf(query))];
    const url = new URL(location.href);
    if (query === "") url.searchParams.delete("q"); else url.searchParams.set("q", query);
    try { history.replaceState(null, "", url); } catch { /* file:// may refuse it */ }
    list.replaceChildren();
    listed = 0;
    more.hidden = true;
    if (words.length === 0) {
      found = [];
      said.textContent = "Type words of a note's title, headings or tags.";
      const notes = await load("count", "search/n/count.js");
      if (run === asked && notes !== null) {
        said.textContent = `Type words of the titles, headings or tags of ${notes.toLocaleString("en")} notes.`;
      }
      return;
    }
    const notes = await find(words);
    if (run !== asked) return;
    found = notes;
    said.textContent = notes.length === 0 ? "No note holds every word." : notes.length === 1 ? "1 note." : `${notes.length} notes.`;
    await showMore(run);
  };
  box.addEventListener("input", () => search(box.value));
  box.form.addEventListener("submit", (event) => { event.preventDefault(); search(box.value); });
  more.addEventListener("click", () => showMore(asked));
  box.value = new URLSearchParams(location.search).get("q") ?? "";
  search(box.value);
})();
</script>
)html";

class Search final : public OwnKind {
 public:
  std::string_view ending() const override { return ".html"; }

  void names(const SiteState& site,
             std::vector<std::pair<std::string, std::string>>& named) const override {
    if (!site.map.search.empty()) named.emplace_back(site.map.search, "the search (--index)");
  }

  // The page is made of its title and of what the data is made of; each file of the data,
  // of what it holds. Where the notes' words are as the last run had them (the page's digest
  // as recorded), the data's files are as it recorded them too, and are not made again to
  // be known: a run with nothing changed only reads every note's words once.
  void plan(const SiteState& site, const Digest& base, std::vector<OwnPage>& pages) const override {
    if (site.map.search.empty()) return;
    const std::vector<SearchNote> notes = search_notes(site);
    OwnPage page{site.map.search, "Search", base, 0};
    page.digest.add(page.title).add(search_body).add(makings_of(notes));
    const RecordedEntry last = site.trusted ? site.last->entries.find(page.name) : RecordedEntry();
    const bool as_last = last && last.input().empty() && last.digest() == page.digest.value();
    pages.push_back(std::move(page));
    std::size_t item = 0;
    if (as_last) {
      for (const RecordedEntry entry : site.last->entries) {
        if (entry.input().empty() && search_data(entry.output())) {
          pages.push_back(
              {std::string(entry.output()), "search", Digest::of_value(entry.digest()), ++item});
        }
      }
      return;
    }
    const std::string count = count_text(notes.size());
    const std::uint64_t numbering =
        Digest().add(js_head).add(count).add(numbering_of(notes)).value();
    pages.push_back({std::string(count_name), "search", Digest::of_value(numbering), ++item});
    // Where the notes are the last run's, numbered as it numbered them, only the shards of
    // the words of the notes that changed (as they were and as they are) and the chunks
    // that hold those notes are made; the rest are as the record has them.
    const RecordedEntry last_count =
        site.trusted ? site.last->entries.find(count_name) : RecordedEntry();
    std::set<std::string, std::less<>> keys;
    std::vector<bool> changed_chunks(search_chunks(notes), true);
    bool in_part = last_count && last_count.input().empty() && last_count.digest() == numbering;
    if (in_part) {
      std::fill(changed_chunks.begin(), changed_chunks.end(), false);
      const auto key_of = [&](std::string_view word, std::uint32_t) {
        keys.emplace(leading_characters(word, search_key_characters));
      };
      for (std::size_t n = 0; n < notes.size() && in_part; ++n) {
        const RecordedEntry was = site.last->entries.find(notes[n].output());
        if (!was) {  // not the last run's notes after all: all of it is made
          in_part = false;
          keys.clear();
          changed_chunks.assign(changed_chunks.size(), true);
          break;
        }
        const SearchNote before{was};
        if (same_words(before, notes[n])) continue;
        each_note_word(before, key_of);
        each_note_word(notes[n], key_of);
        changed_chunks[n / search_chunk_notes] = true;
      }
    }
    auto shards = std::make_shared<const SearchShards>(notes, in_part ? &keys : nullptr);
    for (std::size_t i = 0; i < shards->size(); ++i) {
      pages.push_back(
          {shards->name(i), "search", Digest().add(js_head).add(shards->text(i)), ++item});
    }
    shards_ = shards;
    if (in_part) {
      for (const RecordedEntry entry : site.last->entries) {
        const std::string_view name = entry.output();
        if (!entry.input().empty() || !name.starts_with("search/w/")) continue;
        if (std::none_of(keys.begin(), keys.end(),
                         [&](const std::string& key) { return search_shard_name(key) == name; })) {
          pages.push_back({std::string(name), "search", Digest::of_value(entry.digest()), ++item});
        }
      }
    }
    for (std::size_t k = 0; k < search_chunks(notes); ++k) {
      const std::string name = "search/n/" + std::to_string(k) + ".js";
      const RecordedEntry was =
          in_part && !changed_chunks[k] ? site.last->entries.find(name) : RecordedEntry();
      if (was && was.input().empty()) {
        pages.push_back({name, "search", Digest::of_value(was.digest()), ++item});
        continue;
      }
      const SearchFile chunk = search_chunk(notes, k);
      pages.push_back({chunk.name, "search", Digest().add(js_head).add(chunk.text), ++item});
    }
  }

  // The shards to make, as the plan made them (or where it took them from the record, made
  // once for them all); the chunks, each alone.
  OwnWriter writer(const SiteState& site, const std::vector<const OwnPage*>& made) const override {
    auto notes = std::make_shared<std::vector<SearchNote>>();
    auto shards = std::move(shards_);
    if (!made.empty()) {
      *notes = search_notes(site);
      // A shard the plan took from the record, to be made again (its file gone, say): all
      // of them, made once.
      if (std::any_of(made.begin(), made.end(), [&](const OwnPage* page) {
            return page->name.starts_with("search/w/") &&
                   (!shards || shards->find(page->name) == shards->size());
          })) {
        shards = std::make_shared<const SearchShards>(*notes);
      }
    }
    return [&site, notes, shards](const OwnPage& page, Sink& out) {
      if (page.name == site.map.search) {
        // The script's numbers filled in, in the order they come.
        std::string body;
        std::string_view rest = search_body;
        for (const auto& [name, value] :
             {std::pair<std::string_view, std::size_t>{"CHUNK_NOTES", search_chunk_notes},
              {"KEY_CHARACTERS", search_key_characters}}) {
          const auto at = rest.find(name);
          body.append(rest.substr(0, at)).append(std::to_string(value));
          rest.remove_prefix(at + name.size());
        }
        body.append(rest);
        write_own_page(site, out, page.name, page.title, [&](Sink& sink) { sink.write(body); });
      } else if (page.name == count_name) {
        out.write(js_head);
        out.write(count_text(notes->size()));
      } else if (page.name.starts_with("search/n/")) {
        const std::size_t k = std::stoul(page.name.substr(9));
        out.write(js_head);
        out.write(search_chunk(*notes, k).text);
      } else {
        out.write(js_head);
        out.write(shards->text(shards->find(page.name)));
      }
    };
  }

 private:
  // A run's plan hands the shards it made on to its writer, which takes them: they are
  // planned and written once a run, one after the other, on one thread.
  mutable std::shared_ptr<const SearchShards> shards_;
};

}  // namespace

const OwnKind& search_kind() {
  static const Search kind;
  return kind;
}

}  // namespace tamsel::cli
