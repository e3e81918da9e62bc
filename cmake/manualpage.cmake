# Builds one manual page: help2man from the program's --help and --version with the sections of an
# .h2m file, then, for a program whose --help lists "Commands:", a COMMANDS section with each
# command's own --help, so the page holds every command from the program's own texts.
# cmake -DHELP2MAN=... -DPROGRAM=... -DNAME=... -DH2M=... -DSECTION=... -DOUTPUT=... -P manualpage.cmake
execute_process(COMMAND ${HELP2MAN} --no-info --section=${SECTION} --include=${H2M} --output=${OUTPUT} ${PROGRAM}
  COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${PROGRAM} --help OUTPUT_VARIABLE help COMMAND_ERROR_IS_FATAL ANY)

# "  user add ID [--sysop] ...   create an account" names the command "user add"; continuation lines
# are indented further.
string(REPLACE ";" "\\;" help "${help}")
string(REPLACE "\n" ";" lines "${help}")
set(commands "")
set(inside OFF)
foreach(line IN LISTS lines)
  if(line STREQUAL "Commands:")
    set(inside ON)
  elseif(inside AND line STREQUAL "")
    break()
  elseif(inside AND line MATCHES "^  ([a-z][a-z-]*)( [a-z][a-z-]*)?")
    string(STRIP "${CMAKE_MATCH_1}${CMAKE_MATCH_2}" command)
    list(APPEND commands "${command}")
  endif()
endforeach()
if(NOT commands)
  return()
endif()

# A command that answers --help with the program's own text has no help of its own to add.
execute_process(COMMAND ${PROGRAM} --help OUTPUT_VARIABLE own COMMAND_ERROR_IS_FATAL ANY)
set(section "")
foreach(command IN LISTS commands)
  string(REPLACE " " ";" words "${command}")
  execute_process(COMMAND ${PROGRAM} ${words} --help OUTPUT_VARIABLE text COMMAND_ERROR_IS_FATAL ANY)
  if(text STREQUAL own)
    continue()
  endif()
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  string(APPEND section ".SS \"${command}\"\n.nf\n${text}.fi\n")
endforeach()
if(section STREQUAL "")
  return()
endif()
string(PREPEND section ".SH COMMANDS\n")

# The section goes after OPTIONS, before the sections of the .h2m file.
file(READ ${OUTPUT} page)
string(FIND "${page}" ".SH OPTIONS" options)
string(SUBSTRING "${page}" ${options} -1 rest)
string(FIND "${rest}" "\n.SH " next)
math(EXPR at "${options} + ${next} + 1")
string(SUBSTRING "${page}" 0 ${at} head)
string(SUBSTRING "${page}" ${at} -1 tail)
file(WRITE ${OUTPUT} "${head}${section}${tail}")
