// Internal limits: every bound tamsel puts on what it reads, holds or waits for, with its
// reason, in one place. Past one, a run says so (an error naming the file, or the
// documented cut), never crashes or takes time out of proportion to its input.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace tamsel::cli::limits {

// Threads of a run (-j): more would only cost memory, each holding blocks of its own.
inline constexpr unsigned most_jobs = 1024;

// A settings file (.tamsel.toml) is read whole: none needs more.
inline constexpr std::size_t largest_settings = std::size_t{1} << 20;
// The parts of a settings file's key (a.b.c has three) and the depth its tables, arrays and
// inline tables may nest: a setting needs two or three of each, and the TOML library follows
// both by recursion (a key of 300,000 parts ran the stack out).
inline constexpr std::size_t most_key_parts = 64;
inline constexpr std::size_t deepest_nesting = 64;

// A site's record: one larger is no record of ours, and reading it would only cost memory
// (a tree of a million notes records about 250 MB).
inline constexpr std::size_t largest_record = std::size_t{1} << 30;

// A page's title, its #+TITLE lines joined, and its language, in characters: a page's
// memory does not grow with its file.
inline constexpr std::size_t longest_title = 1000;
inline constexpr std::size_t longest_language = 100;

// The characters of a heading's words that a tag page shows: every tag of a heading shows
// them, and a heading of 16,000 hashtags would otherwise be written 16,000 times whole (1.8
// GB of pages from a note of 117 KB). The note's own page shows it whole.
inline constexpr std::size_t shown_heading_chars = 200;

// The bytes of a tag's name that its page's file name takes: with "-N.html" after them, a
// name within the 255 bytes that filesystems allow.
inline constexpr std::size_t longest_tag_file = 200;

// Folders of DIR kept open at once: enough for the folders a tree's outputs go to at any
// one time, few enough to stay far below the limit of descriptors.
inline constexpr std::size_t most_open_folders = 256;

// Strings a process interns (see interning.hpp): many more than its memory holds the things
// of; past them, as memory that is not there.
inline constexpr std::uint32_t most_interned = std::uint32_t{1} << 28;

// How long --watch waits after a change for the rest of a save (an editor writes a file in
// several steps, a checkout many files), and at most after the first: a note saved every
// few milliseconds must not hold off the page of another.
inline constexpr std::chrono::milliseconds quiet_after_a_save{30};
inline constexpr std::chrono::milliseconds longest_wait_after_a_save{300};

// The language server's frames: a header line, and a frame's body (a note's text as an
// editor sends it whole, JSON-escaped). A frame that says it is larger is no client's; the
// server says why and ends, as what follows it can no longer be read as frames.
inline constexpr std::size_t longest_header_line = 4096;
inline constexpr std::size_t largest_frame = std::size_t{64} << 20;
// The depth a message's JSON may nest: the protocol's messages nest a few levels, and a
// value nested a million deep would be torn down by recursion.
inline constexpr std::size_t deepest_message = 64;

}  // namespace tamsel::cli::limits
