# Extra build steps, one topic per file.
include(${CMAKE_CURRENT_LIST_DIR}/exiftool.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/shell.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/saved_colors.cmake)
