// Temporary files, and what an interruption must not leave behind.
//
// Every output is written to a temporary file beside it and renamed into place when whole.
// The temporary files not yet renamed are kept in one list, so that when SIGINT, SIGTERM or
// SIGHUP arrives they are removed, the outputs already in place stay, and the process ends
// with the status 128 + the signal's number. SIGKILL cannot be caught: it may leave them.
#pragma once

#include <string>

namespace tamsel::cli::temporaries {

// Starts watching for the three signals on a thread of its own. Call it before any other
// thread starts: threads started later take over the mask that keeps the signals for it.
void watch_signals();

// Creates a file from `name_template`, whose name ends in "XXXXXX" (as for mkstemp), and
// lists it; returns its descriptor, or -1 with errno set. `name_template` becomes its path.
int create(std::string& name_template);

// Renames the listed file `temp` to `target` and takes it off the list; returns 0, or -1
// with errno set.
int rename(const std::string& temp, const std::string& target);

// Removes the listed file `temp` and takes it off the list.
void remove(const std::string& temp) noexcept;

}  // namespace tamsel::cli::temporaries
