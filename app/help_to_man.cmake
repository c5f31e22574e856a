# Makes a manual page of a program's --help text, so that `man planecut-batch` shows what
# `planecut-batch --help` shows once the program is installed.
#   cmake -DPROGRAM=path -DNAME=name -DSUMMARY="one line" -DVERSION=1.0.0 -DSEE_ALSO="..."
#         -DOUT=name.1 -P help_to_man.cmake
execute_process(COMMAND ${PROGRAM} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR help STREQUAL "")
  message(FATAL_ERROR "${PROGRAM} --help failed (${status})")
endif()

# The text is shown as it is written (.nf). troff's own characters are escaped: a backslash, a
# line that would start a request, and the minus of every option (a plain "-" prints as a hyphen,
# which a reader could not paste into a shell).
string(REPLACE "\\" "\\e" help "${help}")
string(REPLACE "-" "\\-" help "${help}")
string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
string(REGEX MATCH "^usage: [^\n]*" usage "${help}")
string(REGEX REPLACE "^usage: " "" usage "${usage}")
string(REGEX REPLACE "^usage: [^\n]*\n\n?" "" help "${help}")
string(TOUPPER "${NAME}" title)
string(REPLACE "-" "\\-" name "${NAME}")
string(REPLACE "-" "\\-" summary "${SUMMARY}")

file(WRITE ${OUT}
  ".TH ${title} 1 \"\" \"planecut ${VERSION}\" \"User Commands\"\n"
  ".SH NAME\n${name} \\- ${summary}\n"
  ".SH SYNOPSIS\n.nf\n${usage}\n.fi\n"
  ".SH DESCRIPTION\n.nf\n${help}.fi\n"
  ".SH SEE ALSO\n${SEE_ALSO}\n")
