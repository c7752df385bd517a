#include "clashes.hpp"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <mutex>
#include <utility>
#include <vector>

#include "io/each_index.hpp"
#include "io/names.hpp"
#include "io/paths.hpp"

namespace tamsel::cli {
namespace {

std::string target_of(const Input& input, const SiteSettings& site) {
  return site.output_dir + "/" + std::string(input.output());
}

// The file an input reads, or nothing when it cannot be found.
std::optional<Identity> identity_of_input(const Input& input) {
  Identity identity;
  if (input.from_stdin()) {
    struct stat info{};
    if (::fstat(STDIN_FILENO, &info) != 0) return std::nullopt;
    return Identity{info.st_dev, info.st_ino};
  }
  if (!identity_of(input.path(), identity)) return std::nullopt;
  return identity;
}

// The file at `path` (links followed) by what a look at it found, or nothing if there is none.
std::optional<Identity> identity_by(const Looked& looked, const std::string& path) {
  if (!looked.found) return std::nullopt;
  Identity identity{static_cast<dev_t>(looked.stamp.device),
                    static_cast<ino_t>(looked.stamp.inode)};
  if (S_ISLNK(looked.mode) && !identity_of(path, identity)) return std::nullopt;
  return identity;
}

// The longest name a file may have in `folder`, or in the nearest folder above it that is
// there, where it is not yet.
std::size_t longest_name_in(const std::string& folder) {
  for (std::string at = folder;; at = folder_of(at)) {
    errno = 0;
    const long most = ::pathconf(at.c_str(), _PC_NAME_MAX);
    if (most > 0) return static_cast<std::size_t>(most);
    if (errno != ENOENT && errno != ENOTDIR) return NAME_MAX;
    if (at == "." || at == "/") return NAME_MAX;
  }
}

}  // namespace

bool outputs_collide(const InputList& inputs, const SiteSettings& site) {
  std::vector<std::uint32_t> by_output;
  by_output.reserve(inputs.size());
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    if (inputs[i].error().empty()) by_output.push_back(static_cast<std::uint32_t>(i));
  }
  const auto output = [&](std::uint32_t i) { return inputs[i].output(); };
  std::stable_sort(by_output.begin(), by_output.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return output(a) < output(b); });
  // Each input after the first that writes its output, by the first, in the inputs' order.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> again;
  std::vector<std::uint32_t> writers;  // the first of each output's
  for (std::size_t k = 0; k < by_output.size(); ++k) {
    if (k != 0 && output(by_output[k]) == output(writers.back())) {
      again.emplace_back(by_output[k], writers.back());
    } else {
      writers.push_back(by_output[k]);
    }
  }
  by_output = {};
  std::sort(again.begin(), again.end());
  for (const auto& [i, first] : again) {
    report_error(quoted_name(target_of(inputs[i], site)) + ": would be written from both " +
                 inputs[first].name() + " and " + inputs[i].name());
  }
  bool clash = !again.empty();
  const std::size_t longest = longest_name_in(site.output_dir);
  for (const std::uint32_t i : writers) {
    const std::string_view path = output(i);
    for (std::size_t start = 0; start <= path.size();) {
      const std::size_t end = std::min(path.find('/', start), path.size());
      const std::size_t part = end - start;
      start = end + 1;
      if (part <= longest) continue;
      report_error(quoted_name(target_of(inputs[i], site)) + ": would be written from " +
                   inputs[i].name() + ", but a name in " + quoted_name(site.output_dir) +
                   " may have at most " + std::to_string(longest) + " bytes");
      clash = true;
      break;
    }
    for (auto slash = path.find('/'); slash != std::string_view::npos;
         slash = path.find('/', slash + 1)) {
      const auto folder = path.substr(0, slash);
      const auto at =
          std::lower_bound(writers.begin(), writers.end(), folder,
                           [&](std::uint32_t j, std::string_view key) { return output(j) < key; });
      if (at != writers.end() && output(*at) == folder) {
        report_error(quoted_name(target_of(inputs[*at], site)) + ": would be written from " +
                     inputs[*at].name() + " and is the folder of " +
                     quoted_name(target_of(inputs[i], site)) + " from " + inputs[i].name());
        clash = true;
      }
    }
  }
  return clash;
}

bool outputs_are_inputs(const InputList& inputs, const SiteSettings& site, unsigned jobs,
                        const Looks* told) {
  // The files at the outputs, by their identities, each with the input it is the output of.
  constexpr auto none = std::numeric_limits<std::uint32_t>::max();
  std::vector<std::pair<Identity, std::uint32_t>> existing(inputs.size(), {{}, none});
  for_each_index(inputs.size(), jobs, [&](std::size_t i) {
    if (!inputs[i].error().empty()) return;
    const std::string target = target_of(inputs[i], site);
    const Looked looked = looked_at(target);
    if (told != nullptr) told->output(i, looked);
    if (const auto identity = identity_by(looked, target)) {
      existing[i] = {*identity, static_cast<std::uint32_t>(i)};
    }
  });
  std::erase_if(existing, [](const auto& each) { return each.second == none; });
  // Where no output is there yet, nothing is to be learnt from the inputs.
  if (existing.empty()) return false;
  std::sort(existing.begin(), existing.end());
  // Each input that is an output, with that output's input; few or none.
  std::mutex found;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> same;
  for_each_index(inputs.size(), jobs, [&](std::size_t i) {
    const Input& input = inputs[i];
    if (!input.error().empty()) return;
    std::optional<Identity> identity;
    if (input.from_stdin()) {
      identity = identity_of_input(input);
    } else {
      const std::string path(input.path());
      const Looked looked = looked_at(path);
      if (told != nullptr) told->input(i, looked);
      identity = identity_by(looked, path);
    }
    if (!identity) return;
    const auto at =
        std::lower_bound(existing.begin(), existing.end(), std::pair(*identity, std::uint32_t{0}));
    if (at != existing.end() && at->first == *identity) {
      const std::lock_guard lock(found);
      same.emplace_back(static_cast<std::uint32_t>(i), at->second);
    }
  });
  std::sort(same.begin(), same.end());
  for (const auto& [i, output_of] : same) {
    report_error(quoted_name(target_of(inputs[output_of], site)) +
                 ": is the same file as the input " + inputs[i].name());
  }
  return !same.empty();
}

}  // namespace tamsel::cli
