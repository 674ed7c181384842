# TinyXML, the reader of the online-game lists, as the target tessaro::tinyxml. Every preset compiles Debian's
# tinyxml source package (2.6.2 with Debian's patches, which make TIXML_USE_STL the only configuration),
# unpacked into the build directory at build time: natively under the preset's sanitizers, for Windows with this
# tree's mingw toolchain. The package brings no build that fits a static mingw library, so its four sources are
# compiled here, without this tree's warning set.
if(TARGET tessaro::tinyxml)
  return()
endif()

set(_tinyxml_source ${PROJECT_BINARY_DIR}/_deps/tinyxml/source)
set(_tinyxml_files tinyxml.cpp tinystr.cpp tinyxmlerror.cpp tinyxmlparser.cpp tinyxml.h tinystr.h)
list(TRANSFORM _tinyxml_files PREPEND ${_tinyxml_source}/ OUTPUT_VARIABLE _tinyxml_paths)
# No DEPENDS: the tree is unpacked once and left as it is.
add_custom_command(
  OUTPUT ${_tinyxml_paths}
  COMMAND ${CMAKE_COMMAND} -DPACKAGE=tinyxml -DDEST=${_tinyxml_source} -DMARKER=tinyxml.h
          -P ${CMAKE_CURRENT_LIST_DIR}/DebianSource.cmake
  COMMENT "Unpacking Debian's tinyxml source package"
  VERBATIM)

add_library(tessaro_tinyxml STATIC ${_tinyxml_paths})
add_library(tessaro::tinyxml ALIAS tessaro_tinyxml)
target_compile_definitions(tessaro_tinyxml PUBLIC TIXML_USE_STL)
target_include_directories(tessaro_tinyxml SYSTEM PUBLIC ${_tinyxml_source})
