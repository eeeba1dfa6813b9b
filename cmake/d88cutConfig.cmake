# find_package(d88cut) gives the imported target d88cut::d88cut: the library and its headers.
include(${CMAKE_CURRENT_LIST_DIR}/d88cutTargets.cmake)
