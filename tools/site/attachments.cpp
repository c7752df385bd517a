#include "attachments.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <map>

#include "io/files.hpp"
#include "io/names.hpp"
#include "io/paths.hpp"
#include "links.hpp"
#include "site_state.hpp"

namespace tamsel::cli {
namespace {

constexpr std::uint32_t none = static_cast<std::uint32_t>(-1);

// Whether a part of the path `relative` is hidden: ".git/x", "a/.env".
bool hidden(std::string_view relative) {
  for (std::size_t start = 0; start < relative.size();) {
    if (relative[start] == '.') return true;
    const std::size_t slash = relative.find('/', start);
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return false;
}

// The file at `relative` below `root`, where the site may copy it, with its status.
std::optional<FileBelow> copyable(const std::string& root, const std::string& relative,
                                  std::uint64_t largest) {
  std::optional<FileBelow> file;
  try {
    file = open_below(root, relative, root + '/' + relative);
  } catch (const FileError&) {
    return std::nullopt;  // a file of the tree that cannot be read: its link keeps its address
  }
  if (file && static_cast<std::uint64_t>(file->info.st_size) > largest) return std::nullopt;
  return file;
}

// Whether the record says `entry` was copied from `source` as it is, to the file DIR holds.
bool as_copied(SiteState& site, RecordedEntry entry, const Attachment& file, const Stamp& source) {
  if (!entry || !site.trusted || !entry.facts().copied() || !(entry.input() == file.source)) {
    return false;
  }
  const RecordedEntry::Numbers numbers = entry.numbers();
  if (numbers.input_stamp != source) return false;
  // A file changed within a tick of the run that copied it may have changed again since.
  const bool coarse = source.modified_ns % 1'000'000'000 == 0;
  if (std::max(source.modified_ns, source.changed_ns) + (coarse ? 2'000'000'000 : 0) >=
      numbers.read_ns) {
    return false;
  }
  std::optional<SharedFd> folder;
  try {
    folder = site.folder.open(folder_part(file.output), false);
  } catch (const FileError&) {
    return false;
  }
  struct stat info{};
  return folder &&
         ::fstatat((*folder)->get(), std::string(name_of(file.output)).c_str(), &info,
                   AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISREG(info.st_mode) && stamp_from(info) == numbers.output_stamp;
}

}  // namespace

std::string tree_root(std::string_view input, std::string_view output) {
  std::string root(input);
  for (std::size_t parts =
           1 + static_cast<std::size_t>(std::count(output.begin(), output.end(), '/'));
       parts != 0 && !root.empty(); --parts) {
    root.resize(root.rfind('/') == std::string::npos ? 0 : root.rfind('/'));
  }
  return root;
}

const Attachment* SiteState::attachment_at(std::size_t target) const {
  const auto at = std::lower_bound(linked_files.begin(), linked_files.end(),
                                   std::pair<std::uint32_t, std::uint32_t>(target, 0));
  if (at == linked_files.end() || at->first != target) return nullptr;
  return &attachments[at->second];
}

void find_attachments(SiteState& site) {
  // By its place below DIR: the file's in `attachments`, or `none` where it is not copied.
  std::map<std::string, std::uint32_t, std::less<>> by_output;
  for (const Note& note : site.notes) {
    if (!note.head || note.left_out) continue;
    const FactsView::Lists facts = note.head.facts().lists();
    // Made for the first link that may lead to a file, which most notes have none of.
    std::string folder;
    std::string root;
    std::size_t place = note.first_target;
    const auto look = [&](std::string_view target) {
      const std::size_t t = place++;
      if (site.targets[t] != SiteState::no_note || !reads_as_file(target)) return;
      if (root.empty()) {
        folder = note.head.input().folder();
        root = tree_root(note.head.input().str(), note.head.output());
      }
      const auto file = linked_file(target, folder);
      if (!file || file->ends_with(".org") || file->ends_with(".html") ||
          !file->starts_with(root + '/')) {
        return;
      }
      std::string relative = file->substr(root.size() + 1);
      auto at = by_output.find(relative);
      if (at == by_output.end()) {
        const bool copied = !hidden(relative) && copyable(root, relative, site.site.attachment_max);
        at = by_output.emplace(relative, copied ? site.attachments.size() : none).first;
        if (copied) site.attachments.push_back({std::move(relative), *file, root});
      }
      // Two trees' files at one place: the first found has it.
      if (at->second != none && site.attachments[at->second].source == *file) {
        site.linked_files.emplace_back(static_cast<std::uint32_t>(t), at->second);
      }
    };
    for (const std::string_view target : facts.targets) look(target);
    for (const std::string_view target : facts.body) look(target);
  }
}

bool copy_attachments(SiteState& site) {
  RecordBook copied;
  bool ok = true;
  for (const Attachment& file : site.attachments) {
    try {
      auto source = copyable(file.root, file.output, site.site.attachment_max);
      if (!source) continue;  // gone, or changed to what is not copied, since it was found
      const Stamp stamp = stamp_from(source->info);
      if (site.last) {
        const RecordedEntry entry = site.last->entries.find(file.output);
        if (as_copied(site, entry, file, stamp)) {
          copied.add(entry);
          continue;
        }
      }
      Replacement out = site.page_at(file.output);
      std::string block(std::size_t{1} << 16, '\0');
      for (;;) {
        const std::size_t got =
            read_some(source->fd.get(), block.data(), block.size(), file.source);
        if (got == 0) break;
        out.write(std::string_view(block).substr(0, got));
      }
      out.close();
      if (!out.unchanged()) {
        std::vector<Replacement*> one{&out};
        if (const auto errors = commit_together(one); !errors[0].empty())
          throw FileError(errors[0]);
        site.mark_written(file.output);
      }
      const auto written = out.stamp();
      if (!written) continue;
      NoteDraft facts;
      facts.copied = true;
      copied.add(
          file.output,
          RecordEntry{file.source, site.started_ns, stamp, {}, *written, {}, NoteFacts(facts), 0});
    } catch (const FileError& e) {
      report_error(e.what());
      ok = false;
    }
  }
  site.entries.add(std::move(copied));
  site.entries.seal();
  return ok;
}

}  // namespace tamsel::cli
