# The library's headers as they are installed: each include of another of them reads
# <d88cut/core/cut.h>, so that a user's include path holds the prefix's include directory
# alone, never generic folders such as core/ or platform/. Written at configure time into
# OUT_DIR; CMake configures again when a header changes.
function(d88cut_public_headers OUT_DIR)
  foreach(header ${ARGN})
    file(READ ${CMAKE_CURRENT_SOURCE_DIR}/${header} text)
    string(REGEX REPLACE "#include \"((core|d88|platform)/[A-Za-z0-9_]+\\.h)\"" "#include <d88cut/\\1>" text "${text}")
    file(WRITE ${OUT_DIR}/rewritten/${header} "${text}")
    # Copied only when it changed: an unchanged header keeps its time.
    configure_file(${OUT_DIR}/rewritten/${header} ${OUT_DIR}/d88cut/${header} COPYONLY)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${header})
  endforeach()
endfunction()
