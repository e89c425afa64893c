# Script mode: writes OUTPUT, a C++ source holding the names of the tags that EXIFTOOL lists (-list) but cannot write
# (-listw) and of the Composite tags it can write (sorted in any case, as ExifTool compares names), of the tags it keeps
# as lists, and of the tags it can write in each group (with their groups), and its shortcuts' names (in lower case).
cmake_policy(VERSION 3.25)
foreach(var EXIFTOOL OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "exiftool_forbidden_tags.cmake: ${var} is not set")
  endif()
endforeach()

function(tq_exiftool_tags option result)
  execute_process(COMMAND ${EXIFTOOL} ${option} OUTPUT_VARIABLE text RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR text STREQUAL "")
    message(FATAL_ERROR "'${EXIFTOOL} ${option}' failed (${status}): is ExifTool installed and working?")
  endif()
  # Only the tag section: it ends where the next heading (a line without indentation) starts.
  string(REGEX REPLACE "\n[^ \n][^\n]*\n.*$" "\n" text "${text}")
  # Drop the heading line (a REGEX REPLACE anchored with ^ would strip every line).
  string(FIND "${text}" "\n" first_end)
  math(EXPR first_end "${first_end} + 1")
  string(SUBSTRING "${text}" ${first_end} -1 text)
  string(REGEX REPLACE "[ \t\r\n]+" ";" names "${text}")
  list(FILTER names INCLUDE REGEX "^[A-Za-z0-9_-]+$")
  set(${result} ${names} PARENT_SCOPE)
endfunction()

# The names as the body of a C++ initialiser list of string views, one a line.
function(tq_string_views names result)
  set(body "")
  foreach(name ${names})
    string(APPEND body "    \"${name}\"sv,\n")
  endforeach()
  set(${result} "${body}" PARENT_SCOPE)
endfunction()

tq_exiftool_tags(-list all_tags)
tq_exiftool_tags(-listw writable_tags)
list(LENGTH writable_tags writable_count)
if(writable_count LESS 1000)
  message(FATAL_ERROR "'${EXIFTOOL} -listw' listed only ${writable_count} tags")
endif()
list(REMOVE_ITEM all_tags ${writable_tags})
list(REMOVE_DUPLICATES all_tags)
list(SORT all_tags COMPARE STRING CASE INSENSITIVE)
list(LENGTH all_tags count)

tq_string_views("${all_tags}" body)

# The Composite tags it can write: it reckons them from others, and writes those others when one is set.
tq_exiftool_tags("-listw;-Composite:All" composite_tags)
list(LENGTH composite_tags composite_count)
if(composite_count LESS 1)
  message(FATAL_ERROR "'${EXIFTOOL} -listw -Composite:All' listed no tags")
endif()
list(REMOVE_DUPLICATES composite_tags)
list(SORT composite_tags COMPARE STRING CASE INSENSITIVE)
tq_string_views("${composite_tags}" composite_body)
# From its tables (-listx -f): the tags it keeps as lists, "Group:Name", and the tags it can write in each group, in the
# order the script gives.
execute_process(COMMAND ${EXIFTOOL} -listx -f
                COMMAND perl ${CMAKE_CURRENT_LIST_DIR}/exiftool_tables.pl
                OUTPUT_VARIABLE text RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "'${EXIFTOOL} -listx -f' failed (${status})")
endif()
string(REGEX REPLACE "\n" ";" lines "${text}")
set(list_tags ${lines})
list(FILTER list_tags INCLUDE REGEX "^list [A-Za-z0-9_-]+:[A-Za-z0-9_-]+$")
list(TRANSFORM list_tags REPLACE "^list " "")
list(REMOVE_DUPLICATES list_tags)
list(SORT list_tags COMPARE STRING CASE SENSITIVE)
list(LENGTH list_tags list_count)
if(list_count LESS 100)
  message(FATAL_ERROR "'${EXIFTOOL} -listx -f' named only ${list_count} lists")
endif()
tq_string_views("${list_tags}" list_body)
set(group_tags ${lines})
list(FILTER group_tags INCLUDE REGEX "^tag [A-Za-z0-9_-]+:[A-Za-z0-9_-]+$")
list(TRANSFORM group_tags REPLACE "^tag " "")
list(LENGTH group_tags group_tag_count)
if(group_tag_count LESS 5000)
  message(FATAL_ERROR "'${EXIFTOOL} -listx -f' named only ${group_tag_count} writable tags")
endif()
tq_string_views("${group_tags}" group_tag_body)

# Its shortcuts: names that it expands, in any case, into the tags they stand for.
get_filename_component(exiftool_dir ${EXIFTOOL} DIRECTORY)
execute_process(COMMAND perl -I${exiftool_dir}/lib -MImage::ExifTool::Shortcuts -e
                        "print lc($_), qq(\\n) for keys %Image::ExifTool::Shortcuts::Main"
                OUTPUT_VARIABLE text RESULT_VARIABLE status)
string(REGEX REPLACE "\n" ";" shortcut_names "${text}")
list(FILTER shortcut_names INCLUDE REGEX "^[a-z0-9_-]+$")
list(REMOVE_DUPLICATES shortcut_names)
list(SORT shortcut_names COMPARE STRING CASE SENSITIVE)
list(LENGTH shortcut_names shortcut_count)
if(NOT status EQUAL 0 OR shortcut_count LESS 5)
  message(FATAL_ERROR "ExifTool's shortcuts could not be read (${status}): ${shortcut_count} names")
endif()
tq_string_views("${shortcut_names}" shortcut_body)

file(WRITE ${OUTPUT}.tmp
"// Generated at build time from the installed ExifTool; do not edit.
#include \"lv/image/exiftool.h\"

using namespace std::string_view_literals;

namespace lv::exiftool_data {
const std::vector<std::string_view> forbidden_tags = {
${body}};
const std::vector<std::string_view> writable_composite_tags = {
${composite_body}};
const std::vector<std::string_view> list_tags = {
${list_body}};
const std::vector<std::string_view> group_tags = {
${group_tag_body}};
const std::vector<std::string_view> shortcut_names = {
${shortcut_body}};
}
")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
message(STATUS "ExifTool: ${count} tags cannot be written")
