/*
 * Writes the notes of a record as a nested HTML list with a filter box and an order button. The
 * entries the caller's test admits are first gathered into a tree of folders by the parts of their
 * output paths. That tree is then walked depth first, and its markup goes to the sink through one
 * shared buffer, so a long index is not held whole as text. A script at the end works on the
 * finished markup alone, so its selectors and the tags and classes written here must change
 * together.
 */
#include "index.hpp"

#include <algorithm>
#include <map>

#include "convert/dates.hpp"
#include "lib.hpp"
#include "links.hpp"
#include "pages.hpp"

namespace tamsel::cli {
namespace {

// A folder of the index: its notes, and its folders by name.
struct Folder {
  std::vector<RecordedEntry> notes;
  // Keys are views into the outputs' text, so the entries must outlive the tree; the map's order
  // is the order in which folders are listed.
  std::map<std::string_view, Folder> folders;
};

// Notes with equal titles fall back to their outputs, so their order does not depend on that of
// the record.
bool title_before(RecordedEntry a, RecordedEntry b) {
  const std::string_view a_title = a.title();
  const std::string_view b_title = b.title();
  if (a_title != b_title) return name_before(a_title, b_title);
  return a.output() < b.output();
}

std::string items_of(std::size_t items) {
  if (items == 0) return "no item";
  return std::to_string(items) + (items == 1 ? " item" : " items");
}

// The index as it is written: what is not yet passed on, passed on a block at a time.
struct Written {
  Sink& to;
  // A threshold and not a cap: `out` may run past it by what is appended between two calls.
  std::size_t block;
  std::string out;
  void pass_on(bool all) {
    if (all || out.size() >= block) {
      to.write(out);
      out.clear();
    }
  }
};

// `path` is the folder's own path, empty at the root, and is handed back as it came.
void append_folder(Written& written, std::string_view file, Folder& folder, std::string& path) {
  std::string& out = written.out;
  std::sort(folder.notes.begin(), folder.notes.end(), title_before);
  for (const RecordedEntry note : folder.notes) {
    out += "<li class=\"note\"><a href=\"" + relative_link(file, note.output()) + "\">";
    append_html_escaped(out, note.title());
    // The script compares these days as text to put the newest first, and notes of one day keep
    // their order by folder.
    const std::string day = day_utc(note.facts().shown_date());
    out += "</a> <span class=\"items\">" + items_of(note.facts().items()) +
           "</span> <time datetime=\"" + day + "\">" + day + "</time></li>\n";
    written.pass_on(false);
  }
  for (auto& [name, inner] : folder.folders) {
    // With `path` at "a", folder "b" makes it "a/b"; cutting it back to 1 byte lets a sibling "c"
    // become "a/c".
    const std::size_t before = path.size();
    if (!path.empty()) path += '/';
    path += name;
    // The anchor is made from the whole path, which tells folders of one name in different places
    // apart.
    out += "<li class=\"folder\" id=\"" + folder_anchor(path) + "\"><span class=\"name\">";
    append_html_escaped(out, valid_utf8(name));
    out += "</span>\n<ul>\n";
    append_folder(written, file, inner, path);
    out += "</ul></li>\n";
    path.resize(before);
  }
}

// Shows the box, and hides the notes whose title and path do not hold every word typed,
// and the folders left with no note shown; and shows the button that lists the notes newest
// first, by their dates, in one list made of the index's own items, and back by folder.
constexpr std::string_view filter_script = R"js(<script>
(() => {
  const box = document.getElementById("filter");
  const order = document.getElementById("order");
  const index = document.querySelector("ul.index");
  let recent = null;
  box.hidden = false;
  order.hidden = false;
  order.addEventListener("click", () => {
    if (recent === null) {
      recent = document.createElement("ol");
      recent.className = "recent";
      const notes = [...index.querySelectorAll("li.note")].map((note) => note.cloneNode(true));
      const day = (note) => note.querySelector("time").getAttribute("datetime");
      notes.sort((a, b) => (day(a) < day(b) ? 1 : day(a) > day(b) ? -1 : 0));
      recent.append(...notes);
      recent.hidden = true;
      index.after(recent);
    }
    const newest = recent.hidden;
    recent.hidden = !newest;
    index.hidden = newest;
    order.textContent = newest ? "By folder" : "Newest first";
    box.dispatchEvent(new Event("input"));
  });
  box.addEventListener("input", () => {
    const words = box.value.toLowerCase().split(/\s+/).filter((word) => word !== "");
    for (const note of document.querySelectorAll("ul.index li.note, ol.recent li.note")) {
      const link = note.querySelector("a");
      let path = link.getAttribute("href");
      try {
        path = decodeURIComponent(path);
      } catch {
        // A name that is not UTF-8 is matched as its link spells it.
      }
      const text = (link.textContent + " " + path).toLowerCase();
      note.hidden = !words.every((word) => text.includes(word));
    }
    const folders = [...document.querySelectorAll("ul.index li.folder")].reverse();
    for (const folder of folders) folder.hidden = !folder.querySelector("li.note:not([hidden])");
  });
})();
</script>)js";

}  // namespace

void write_index_list(Sink& to, std::string_view file, const RecordBook& entries,
                      const std::function<bool(RecordedEntry)>& listed, std::size_t block) {
  Folder root;
  for (const RecordedEntry entry : entries) {
    if (!listed(entry)) continue;
    Folder* folder = &root;
    const auto parts = split_at(entry.output(), '/');
    // The last part is the file's own name and makes no folder: "a/b/c.html" goes under "a", then
    // "b", while "c.html" stays at the root.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) folder = &folder->folders[parts[i]];
    folder->notes.push_back(entry);
  }
  // The box and the button start hidden and the script shows them, so a reader without scripts
  // sees just the list.
  Written written{to, block,
                  "<input type=\"search\" id=\"filter\" placeholder=\"Filter the notes\" "
                  "aria-label=\"Filter the notes\" hidden>\n<button type=\"button\" id=\"order\" "
                  "hidden>Newest first</button>\n<ul class=\"index\">\n"};
  std::string path;
  append_folder(written, file, root, path);
  written.out += "</ul>\n";
  // The script looks its elements up as soon as it runs, so it has to follow the list.
  written.out += filter_script;
  // Passes on the rest however short, which would otherwise be lost.
  written.pass_on(true);
}

}  // namespace tamsel::cli
