# The list of tags that ExifTool knows but cannot write is taken from the installed
# ExifTool at build time, so that it always matches the program that writes the tags.
find_program(TQ_EXIFTOOL_PROGRAM exiftool)
if(NOT TQ_EXIFTOOL_PROGRAM)
  message(FATAL_ERROR "ExifTool not found: install libimage-exiftool-perl (scripts/install-deps.sh); "
                      "the list of non-writable tags is generated from it.")
endif()

set(TQ_EXIFTOOL_TAGS_SOURCE ${CMAKE_BINARY_DIR}/generated/exiftool_forbidden_tags.cpp)
add_custom_command(
  OUTPUT ${TQ_EXIFTOOL_TAGS_SOURCE}
  COMMAND ${CMAKE_COMMAND} -DEXIFTOOL=${TQ_EXIFTOOL_PROGRAM} -DOUTPUT=${TQ_EXIFTOOL_TAGS_SOURCE}
          -P ${CMAKE_SOURCE_DIR}/cmake/exiftool_forbidden_tags.cmake
  DEPENDS ${CMAKE_SOURCE_DIR}/cmake/exiftool_forbidden_tags.cmake ${CMAKE_SOURCE_DIR}/cmake/exiftool_tables.pl
          ${TQ_EXIFTOOL_PROGRAM}
  COMMENT "Listing the tags the installed ExifTool cannot write"
  VERBATIM)
target_sources(lv_image PRIVATE ${TQ_EXIFTOOL_TAGS_SOURCE})
