# Capstone, the x86 disassembler of the boot-record analysis, as the target tessaro::capstone.
# Native builds use Debian's libcapstone-dev. The Windows builds compile Debian's capstone source package with
# this tree's mingw toolchain (x86 only, static), unpacked into the build directory at build time.
if(TARGET tessaro::capstone)
  return()
endif()

add_library(tessaro_capstone INTERFACE)
add_library(tessaro::capstone ALIAS tessaro_capstone)

if(NOT WIN32)
  find_path(CAPSTONE_INCLUDE_DIR capstone/capstone.h)
  find_library(CAPSTONE_LIBRARY capstone)
  if(NOT CAPSTONE_INCLUDE_DIR OR NOT CAPSTONE_LIBRARY)
    message(FATAL_ERROR "Capstone not found: install libcapstone-dev (scripts/bootstrap does)")
  endif()
  target_include_directories(tessaro_capstone SYSTEM INTERFACE ${CAPSTONE_INCLUDE_DIR})
  target_link_libraries(tessaro_capstone INTERFACE ${CAPSTONE_LIBRARY})
  return()
endif()

include(${CMAKE_CURRENT_LIST_DIR}/DebianProject.cmake)
set(_capstone_root ${PROJECT_BINARY_DIR}/_deps/capstone)
set(_capstone_install ${_capstone_root}/install)
set(_capstone_lib ${_capstone_install}/lib/libcapstone.a)
tessaro_debian_project(capstone_mingw capstone ${_capstone_root}
  CMAKE_ARGS
    -Wno-dev
    -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}
    -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_INSTALL_PREFIX=<INSTALL_DIR>
    -DCMAKE_INSTALL_LIBDIR=lib
    -DCMAKE_INSTALL_INCLUDEDIR=include
    -DCAPSTONE_ARCHITECTURE_DEFAULT=OFF
    -DCAPSTONE_X86_SUPPORT=ON
    -DCAPSTONE_BUILD_SHARED=OFF
    -DCAPSTONE_BUILD_STATIC=ON
    -DCAPSTONE_BUILD_TESTS=OFF
    -DCAPSTONE_BUILD_CSTOOL=OFF
  BUILD_BYPRODUCTS ${_capstone_lib})
add_dependencies(tessaro_capstone capstone_mingw)
target_include_directories(tessaro_capstone SYSTEM INTERFACE ${_capstone_install}/include)
target_link_libraries(tessaro_capstone INTERFACE ${_capstone_lib})
