// Temporary files, and what an interruption must not leave behind.
//
// Every output is written to a temporary file beside it and renamed into place when whole.
// The temporary files not yet renamed are kept in one list, so that when SIGINT, SIGTERM or
// SIGHUP arrives they are removed, the outputs already in place stay, and the process dies
// of the signal itself, as if it had not been caught: a shell then sees it (its status is
// 128 + the signal's number) and stops a loop that runs tamsel. A signal ignored when tamsel
// started (nohup, a background job of a script) stays ignored. A closed pipe is found where
// it is written (EPIPE, SIGPIPE being ignored) and ends the run as SIGPIPE would, after the
// same clean-up. SIGKILL cannot be caught: it may leave temporary files.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace tamsel::cli::temporaries {

// What the name of every temporary file tamsel makes beside an output begins with, before
// the output's name and six random characters (see leftovers.hpp).
inline constexpr std::string_view name_prefix = ".tamsel-tmp.";

// Starts watching for the three signals on a thread of its own. Call it before any other
// thread starts: threads started later take over the mask that keeps the signals for it.
void watch_signals();

// A write found its pipe closed: removes the temporary files and dies of SIGPIPE, unless
// SIGPIPE was ignored when tamsel started; then it returns, and the write fails as any other.
void pipe_closed();

// Creates a file from `name_template`, whose name ends in "XXXXXX" (as for mkstemp, random
// characters replacing them), open for writing, and lists it; returns its descriptor, or -1
// with errno set. `name_template` is relative to the open folder `folder` (AT_FDCWD for the
// working folder), which must stay open while the file is listed, and becomes its path.
// `mode` is given to open(), which takes from it what the umask or a folder's default ACL
// withholds, as for any file created.
int create(int folder, std::string& name_template, mode_t mode);

// Creates the file `name` of `folder`, which must not be there, open for writing, and lists
// it, as `create` does: a mark removed with the temporary files.
int create_named(int folder, const std::string& name, mode_t mode);

// Renames the listed file `temp` to `target`, both in `folder`, and takes it off the list;
// returns 0, or -1 with errno set. With `only_new`, a file already at `target` is left and
// the rename fails (EEXIST).
int rename(int folder, const std::string& temp, const std::string& target, bool only_new = false);

// Removes the listed file `temp` of `folder` and takes it off the list.
void remove(int folder, const std::string& temp) noexcept;

}  // namespace tamsel::cli::temporaries
