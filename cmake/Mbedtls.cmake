# mbedTLS's crypto library (libmbedcrypto: MD5, SHA-256, RSA over big numbers) as the target tessaro::mbedcrypto.
# Every preset compiles Debian's mbedtls source package, unpacked into the build directory at build time: the
# Windows builds with this tree's mingw toolchain, the native build under the preset's sanitizers. The modules
# come from mbedtls/tessaro_mbedtls_config.h, not from the library's default configuration.
if(TARGET tessaro::mbedcrypto)
  return()
endif()

add_library(tessaro_mbedcrypto INTERFACE)
add_library(tessaro::mbedcrypto ALIAS tessaro_mbedcrypto)

set(_mbedtls_root ${PROJECT_BINARY_DIR}/_deps/mbedtls)
set(_mbedtls_install ${_mbedtls_root}/install)
set(_mbedtls_lib ${_mbedtls_install}/lib/libmbedcrypto.a)
set(_mbedtls_config ${CMAKE_CURRENT_LIST_DIR}/mbedtls/tessaro_mbedtls_config.h)

set(_mbedtls_args
  -Wno-dev
  -DCMAKE_BUILD_TYPE=Release
  -DCMAKE_PROJECT_INCLUDE=${CMAKE_CURRENT_LIST_DIR}/MbedtlsProject.cmake
  -DENABLE_PROGRAMS=OFF
  -DENABLE_TESTING=OFF
  -DMBEDTLS_FATAL_WARNINGS=OFF
  -DUSE_STATIC_MBEDTLS_LIBRARY=ON
  -DUSE_SHARED_MBEDTLS_LIBRARY=OFF)
if(WIN32)
  list(APPEND _mbedtls_args -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE})
else()
  list(APPEND _mbedtls_args -DCMAKE_C_COMPILER=${CMAKE_C_COMPILER})
  if(TESSARO_SANITIZE)
    # The tree's sanitizers, so that the tests see mbedTLS's own faults too.
    list(JOIN TESSARO_SANITIZER_FLAGS " " _mbedtls_c_flags)
    list(APPEND _mbedtls_args "-DCMAKE_C_FLAGS=${_mbedtls_c_flags}")
  endif()
endif()

include(${CMAKE_CURRENT_LIST_DIR}/DebianProject.cmake)
tessaro_debian_project(mbedtls_crypto mbedtls ${_mbedtls_root}
  CMAKE_ARGS ${_mbedtls_args}
  # The crypto library alone: the X.509 and TLS libraries are not needed.
  BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target mbedcrypto
  INSTALL_COMMAND ${CMAKE_COMMAND} -E copy_directory <SOURCE_DIR>/include <INSTALL_DIR>/include
          COMMAND ${CMAKE_COMMAND} -E copy <BINARY_DIR>/library/libmbedcrypto.a <INSTALL_DIR>/lib/libmbedcrypto.a
  BUILD_BYPRODUCTS ${_mbedtls_lib})
# A changed module selection rebuilds the library.
ExternalProject_Add_Step(mbedtls_crypto selection DEPENDEES download DEPENDERS configure DEPENDS ${_mbedtls_config})
add_dependencies(tessaro_mbedcrypto mbedtls_crypto)
target_include_directories(tessaro_mbedcrypto SYSTEM INTERFACE ${_mbedtls_install}/include ${CMAKE_CURRENT_LIST_DIR}/mbedtls)
target_compile_definitions(tessaro_mbedcrypto INTERFACE MBEDTLS_CONFIG_FILE="tessaro_mbedtls_config.h")
target_link_libraries(tessaro_mbedcrypto INTERFACE ${_mbedtls_lib})
