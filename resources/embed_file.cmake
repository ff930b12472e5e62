# Writes OUTPUT, a C++ source holding the bytes of INPUT exactly as the array
# qf::embedded::SYMBOL (images and the style sheet of the web interface).
file(READ "${INPUT}" hex HEX)
include(${CMAKE_CURRENT_LIST_DIR}/embedded_array.cmake)
set(GENERATOR "embed_file.cmake from ${INPUT}")
write_embedded_array("${hex}")
