// Waiting for outlines to change, by inotify: the folders named, and every folder below
// them (hidden ones and links to folders passed over, as the walk of a folder passes over
// them), or the folder of a file named, for that file alone.
//
// Calling sequence:
//   Watch watch(arguments);           // before the first build: no change goes unseen
//   watch.unwatched();                // the folders past the inotify limit, to say
//   watch.watch_moves_of(dir);        // once DIR is there: its move wakes `wait` too
//   for (;;) watch.wait(quiet, longest) ... watch.unwatched() ...
//
// Error handling: the constructor throws FileError where inotify cannot be had, and `wait`
// where it cannot be read; a folder that cannot be watched (gone, past the limit) is passed
// over, the build reporting what cannot be read.
#pragma once

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tamsel::cli {

class Watch {
 public:
  // Watches what `arguments` name (files and folders, as the command line names them).
  // Throws FileError where inotify cannot be had. Folders past the inotify limit of watched
  // folders (`fs.inotify.max_user_watches`) are not watched, nor those below them: see
  // `unwatched`.
  explicit Watch(const std::vector<std::string>& arguments);
  ~Watch();
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;

  // Wakes `wait` too when the folder at `path` is moved or removed, which the caller then
  // finds by looking at the path.
  void watch_moves_of(const std::string& path);

  // Waits for an outline to be written, added, renamed or removed, or a folder of them to
  // be, and then for as long as more such changes follow each other within `quiet`, but no
  // longer than `longest` after the first: a note saved again and again holds off no other's
  // page. Returns the paths that changed, each once, in order, as the inputs are named (a
  // file as its argument, an outline below a folder as joined to it); an empty path where
  // too many changed at once to tell. A folder made meanwhile is watched from then on.
  std::vector<std::string> wait(std::chrono::milliseconds quiet, std::chrono::milliseconds longest);

  // The folders that could not be watched since it was last asked, past the inotify limit.
  std::vector<std::string> unwatched() { return std::exchange(unwatched_, {}); }

 private:
  void add_folder(const std::string& folder, bool below);
  // Reads the events waiting, noting the paths that changed; false when none came in
  // `timeout` (milliseconds, -1 for ever).
  bool read_events(int timeout, std::vector<std::string>& changed);

  int fd_ = -1;
  int moves_ = -1;                      // the watch of `watch_moves_of`
  std::map<int, std::string> folders_;  // by watch
  std::set<std::string> watched_;       // the folders watched
  std::set<std::string> below_;         // of those, the ones whose new folders are watched too
  // Of a folder watched for files named: the arguments that name them, by their names.
  std::map<std::string, std::map<std::string, std::string, std::less<>>> files_;
  std::vector<std::string> unwatched_;
};

}  // namespace tamsel::cli
