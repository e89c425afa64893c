# Build steps of the application shell: component versions from git, compiled translations and the
# fonts, the last two as a resource collection of generated files.
set(TQ_SHELL_GENERATED ${CMAKE_BINARY_DIR}/generated/shell)
file(MAKE_DIRECTORY ${TQ_SHELL_GENERATED})

# Component versions: refreshed on every build, written only when they change.
set(TQ_GIT_VERSIONS_HEADER ${TQ_SHELL_GENERATED}/tq_git_versions.h)
set(TQ_GIT_VERSIONS_COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DOUTPUT=${TQ_GIT_VERSIONS_HEADER} -P
                            ${CMAKE_SOURCE_DIR}/cmake/git_versions.cmake)
execute_process(COMMAND ${TQ_GIT_VERSIONS_COMMAND})
add_custom_target(tq_git_versions
  COMMAND ${TQ_GIT_VERSIONS_COMMAND}
  BYPRODUCTS ${TQ_GIT_VERSIONS_HEADER}
  COMMENT "Reading component versions from git"
  VERBATIM)
add_dependencies(lv_shell tq_git_versions)
target_include_directories(lv_shell PRIVATE ${TQ_SHELL_GENERATED})

# Translations: the application's own and the toolkit's, compiled from the .ts sources.
set(TQ_TRANSLATION_NAMES tonequill_de toolkit_de toolkit_es toolkit_fr toolkit_it)
set(TQ_TS_FILES "")
foreach(name ${TQ_TRANSLATION_NAMES})
  list(APPEND TQ_TS_FILES ${CMAKE_SOURCE_DIR}/resources/translations/${name}.ts)
endforeach()
set_source_files_properties(${TQ_TS_FILES} PROPERTIES OUTPUT_LOCATION ${TQ_SHELL_GENERATED}/translations)
qt5_add_translation(TQ_QM_FILES ${TQ_TS_FILES})

# Fonts come from Debian's fonts-freefont-ttf (scripts/install-deps.sh); they are copied, not committed.
set(TQ_FONT_DIR /usr/share/fonts/truetype/freefont)
set(TQ_FONTS "")
foreach(font FreeSans FreeSansBold)
  if(NOT EXISTS ${TQ_FONT_DIR}/${font}.ttf)
    message(FATAL_ERROR "${TQ_FONT_DIR}/${font}.ttf not found: install fonts-freefont-ttf (scripts/install-deps.sh)")
  endif()
  add_custom_command(
    OUTPUT ${TQ_SHELL_GENERATED}/fonts/${font}.ttf
    COMMAND ${CMAKE_COMMAND} -E copy ${TQ_FONT_DIR}/${font}.ttf ${TQ_SHELL_GENERATED}/fonts/${font}.ttf
    DEPENDS ${TQ_FONT_DIR}/${font}.ttf
    VERBATIM)
  list(APPEND TQ_FONTS ${TQ_SHELL_GENERATED}/fonts/${font}.ttf)
endforeach()

# The collection: ":/translations/<suffix>", ":/translations/toolkit_<suffix>", ":/images/<font>.ttf".
set(TQ_SHELL_QRC_BODY "")
foreach(name ${TQ_TRANSLATION_NAMES})
  string(REGEX REPLACE "^tonequill_" "" alias "${name}")
  string(APPEND TQ_SHELL_QRC_BODY "    <file alias=\"translations/${alias}.qm\">translations/${name}.qm</file>\n")
endforeach()
foreach(font FreeSans FreeSansBold)
  string(APPEND TQ_SHELL_QRC_BODY "    <file alias=\"images/${font}.ttf\">fonts/${font}.ttf</file>\n")
endforeach()
set(TQ_SHELL_QRC ${TQ_SHELL_GENERATED}/shell_generated.qrc)
file(CONFIGURE OUTPUT ${TQ_SHELL_QRC}
  CONTENT "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n  <qresource prefix=\"/\">\n@TQ_SHELL_QRC_BODY@  </qresource>\n</RCC>\n"
  @ONLY)

set(TQ_SHELL_QRC_SOURCE ${TQ_SHELL_GENERATED}/qrc_shell_generated.cpp)
add_custom_command(
  OUTPUT ${TQ_SHELL_QRC_SOURCE}
  COMMAND Qt5::rcc --name shell_generated --output ${TQ_SHELL_QRC_SOURCE} ${TQ_SHELL_QRC}
  DEPENDS ${TQ_SHELL_QRC} ${TQ_QM_FILES} ${TQ_FONTS}
  WORKING_DIRECTORY ${TQ_SHELL_GENERATED}
  COMMENT "Compiling translations and fonts into resources"
  VERBATIM)
set_source_files_properties(${TQ_SHELL_QRC_SOURCE} PROPERTIES SKIP_AUTOGEN ON GENERATED ON)
target_sources(tq_resources PRIVATE ${TQ_SHELL_QRC_SOURCE})
