// Names of files and folders as messages show them.
#pragma once

#include <string>
#include <string_view>

namespace tamsel::cli {

// `name` as it is when each of its characters shows as itself; otherwise quoted as GNU tools
// quote a name for a shell: printable runs between single quotes, the rest as $'\n'-style
// escapes ('notes'$'\n''x.org'). A newline, a control character (C0, DEL or C1, which can
// start a terminal's escape sequence), a line or paragraph separator (U+2028, U+2029) or a
// byte that is not UTF-8 is never shown as it is, so a name can neither forge a line of a
// message nor drive the terminal; nor can it forge a workflow command of GitHub Actions,
// whose runner reads standard error too: a name that begins with "::" (after any white
// space) is quoted, and the "[" of "##[" is escaped. A quoted name shows as itself, so
// quoting again changes nothing.
std::string quoted_name(std::string_view name);

// Text from outside that a message shows (a key of a settings file, an option's value): as
// it is, but for what `quoted_name` would not show as it is (a tab aside), each byte
// written "\xNN".
std::string shown_text(std::string_view text);

}  // namespace tamsel::cli
