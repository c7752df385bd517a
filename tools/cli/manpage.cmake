# Writes the manual page tamsel.1 from what `tamsel --help` prints, so that the two say the
# same: its first line is the page's NAME, its usage line the SYNOPSIS, the rest, options
# and notes, the DESCRIPTION as printed.
#   cmake -DTAMSEL=PATH -DVERSION=X.Y.Z -DOUT=tamsel.1 -P manpage.cmake
execute_process(COMMAND ${TAMSEL} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${TAMSEL} --help failed: ${status}")
endif()

# roff reads a backslash as an escape, and a line that starts with . or ' as a request.
string(REPLACE "\\" "\\e" help "${help}")
string(REPLACE "-" "\\-" help "${help}")
string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")

string(REGEX MATCH "^[^\n]*" summary "${help}")
string(REGEX REPLACE "\\.$" "" summary "${summary}")
string(SUBSTRING "${summary}" 0 1 first)
string(SUBSTRING "${summary}" 1 -1 rest)
string(TOLOWER "${first}" first)
set(summary "${first}${rest}")
string(REGEX MATCH "\nUsage: tamsel ([^\n]*)" usage "${help}")
set(usage "${CMAKE_MATCH_1}")
string(REGEX REPLACE "^[^\n]*\nUsage: [^\n]*\n+" "" body "${help}")

file(WRITE ${OUT} ".TH TAMSEL 1 \"\" \"tamsel ${VERSION}\" \"User Commands\"
.SH NAME
tamsel \\- ${summary}
.SH SYNOPSIS
.B tamsel
${usage}
.SH DESCRIPTION
.nf
${body}.fi
.SH SEE ALSO
The project's README and docs/ folder: the command line, the site, the checks and their codes.
")
