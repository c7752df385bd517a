// What --check says of a note's links and IDs as its tree of notes reads them: a link to a
// note or a file that is not there, to an ID that no note holds, or by a scheme a site of
// pages cannot serve; and an ID that two property drawers hold.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/table_hash.hpp"
#include "check/check.hpp"
#include "io/inputs.hpp"

namespace tamsel::cli {

// The IDs of the property drawers of a run's inputs, read before any is checked.
class TreeIds {
 public:
  TreeIds() = default;
  // Reads the drawers of every input on `jobs` threads. `whole`: the inputs are a whole tree
  // of notes (the run names a folder of them), so that an ID none of them holds is no note's;
  // of some files alone, an ID may be another file's.
  TreeIds(const InputList& inputs, unsigned jobs, bool whole);
  // The IDs of a whole tree that another keeps (an editor's workspace, as it changes), known
  // by asking `held`, which must outlive this; no ID is held twice.
  explicit TreeIds(std::function<bool(std::string_view)> held)
      : whole_(true), asked_(std::move(held)) {}

  // Whether the ID `id` is unknown: a whole tree's notes hold none such.
  bool unknown(std::string_view id) const {
    return whole_ && !(asked_ ? asked_(id) : held_.contains(id));
  }

  // An ID that a drawer of input `i` holds and another drawer held before it: the line
  // number, and the other drawer's place ("notes/a.org:3"). In order of their lines.
  struct Twice {
    std::size_t line;
    std::string first;
  };
  const std::vector<Twice>& twice_in(std::size_t i) const;

 private:
  bool whole_ = false;
  std::unordered_set<std::string, TableHash, std::equal_to<>> held_;
  std::function<bool(std::string_view)> asked_;
  std::vector<std::vector<Twice>> twice_;  // by input, where any
};

// The checks of the links of input `input`'s lines: its items' (`item_links`) and those of
// its other lines, with its drawers' IDs (`line_links`). `shown` is the folder of the note
// as the command line names it (its path as given, up to its name), `folder` that folder made
// absolute; a message names a note or file meant from `shown`. `ids` may be null: no ID is
// checked.
ItemCheck item_links(std::string shown, std::string folder, const TreeIds* ids);
LineCheck line_links(std::string shown, std::string folder, const TreeIds* ids, std::size_t input);

}  // namespace tamsel::cli
