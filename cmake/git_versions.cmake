# Script mode: writes OUTPUT, a header with the short commit identifier of each component's source tree
# (the last commit that touched it), or "unknown" outside a git checkout. The file is rewritten only when
# an identifier changed, so that an unchanged tree rebuilds nothing.
foreach(var SOURCE_DIR OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "git_versions.cmake: ${var} is not set")
  endif()
endforeach()

find_program(GIT_PROGRAM git)

function(tq_component_version result)
  set(id "unknown")
  if(GIT_PROGRAM)
    execute_process(
      COMMAND ${GIT_PROGRAM} -C ${SOURCE_DIR} log -1 --format=%H -- ${ARGN}
      OUTPUT_VARIABLE hash
      OUTPUT_STRIP_TRAILING_WHITESPACE
      ERROR_QUIET
      RESULT_VARIABLE status)
    if(status EQUAL 0 AND hash MATCHES "^[0-9a-f]+$")
      string(SUBSTRING "${hash}" 0 7 id)
    endif()
  endif()
  set(${result} "${id}" PARENT_SCOPE)
endfunction()

tq_component_version(application app resources)
tq_component_version(lv_toolkit lv_toolkit)
tq_component_version(lv_infrastructure CMakeLists.txt cmake scripts)

set(text "#pragma once\n")
string(APPEND text "#define TQ_GIT_VERSION_APPLICATION \"${application}\"\n")
string(APPEND text "#define TQ_GIT_VERSION_LV_INFRASTRUCTURE \"${lv_infrastructure}\"\n")
string(APPEND text "#define TQ_GIT_VERSION_LV_TOOLKIT \"${lv_toolkit}\"\n")

set(old "")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} old)
endif()
if(NOT old STREQUAL text)
  file(WRITE ${OUTPUT} "${text}")
endif()
