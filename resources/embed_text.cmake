# Writes OUTPUT, a C++ source holding the bytes of the INPUTS (files separated by "|") as the array
# qf::embedded::SYMBOL. Several inputs become one text: the first keeps its byte-order mark,
# the others lose theirs, and each ends with exactly one CR LF, so that every zone header
# starts a line of its own and no zone's last entry gains a trailing line break.
set(hex "")
string(REPLACE "|" ";" INPUTS "${INPUTS}")
foreach(input IN LISTS INPUTS)
  file(READ "${input}" part HEX)
  if(NOT hex STREQUAL "")
    string(REGEX REPLACE "^efbbbf" "" part "${part}")
  endif()
  # Blanks at the end: the pattern can only match whole bytes, since it must end the string.
  string(REGEX REPLACE "(0d|0a|20|09)+$" "" part "${part}")
  string(APPEND hex "${part}0d0a")
endforeach()
include(${CMAKE_CURRENT_LIST_DIR}/embedded_array.cmake)
set(GENERATOR "embed_text.cmake from the string files")
write_embedded_array("${hex}")
