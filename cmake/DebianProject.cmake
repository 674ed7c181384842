# tessaro_debian_project(NAME PACKAGE ROOT [ExternalProject_Add options...])
# A dependency built at build time from one of Debian's source packages: ExternalProject NAME unpacks PACKAGE
# into ROOT/source on first use (DebianSource.cmake), builds in ROOT and installs into ROOT/install. Built only
# when a target depends on it.
include_guard(GLOBAL)
include(ExternalProject)

function(tessaro_debian_project name package root)
  ExternalProject_Add(${name}
    PREFIX ${root}
    SOURCE_DIR ${root}/source
    INSTALL_DIR ${root}/install
    DOWNLOAD_COMMAND ${CMAKE_COMMAND} -DPACKAGE=${package} -DDEST=${root}/source
                     -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/DebianSource.cmake
    UPDATE_COMMAND ""
    EXCLUDE_FROM_ALL TRUE
    ${ARGN})
  # The include folder must exist when the targets are generated; the install fills it.
  file(MAKE_DIRECTORY ${root}/install/include ${root}/install/lib)
endfunction()
