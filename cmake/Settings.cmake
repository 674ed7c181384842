option(TESSARO_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer (native only)" OFF)

# Also given to the C dependencies built at build time (cmake/Mbedtls.cmake).
set(TESSARO_SANITIZER_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
if(TESSARO_SANITIZE AND NOT WIN32)
  add_compile_options(${TESSARO_SANITIZER_FLAGS})
  add_link_options(-fsanitize=address,undefined)
endif()

if(WIN32)
  # Static runtime: the exe needs no DLL beyond the system's.
  add_link_options(-static -static-libgcc -static-libstdc++)
  if(CMAKE_SYSTEM_PROCESSOR STREQUAL "i686")
    set(TESSARO_ARCH x86)
  else()
    set(TESSARO_ARCH x64)
  endif()
endif()

# Deployment settings: the vendor's five server roles. One loopback address serves them all by default,
# since their paths do not collide; a real deployment sets each one.
set(TESSARO_DEFAULT_SERVER "127.0.0.1:18080")
set(TESSARO_DOWNLOAD_HOST  "${TESSARO_DEFAULT_SERVER}" CACHE STRING "download server host[:port]")
set(TESSARO_FILE_HOST      "${TESSARO_DEFAULT_SERVER}" CACHE STRING "file server host[:port]")
set(TESSARO_USAGE_HOST     "${TESSARO_DEFAULT_SERVER}" CACHE STRING "usage statistics host[:port]")
set(TESSARO_PLUGSTAT_HOST  "${TESSARO_DEFAULT_SERVER}" CACHE STRING "plug-in statistics host[:port]")
set(TESSARO_WEB_HOST       "${TESSARO_DEFAULT_SERVER}" CACHE STRING "web site host[:port]")
configure_file(${PROJECT_SOURCE_DIR}/cmake/deploy_config.h.in ${PROJECT_BINARY_DIR}/generated/deploy_config.h @ONLY)
include_directories(${PROJECT_BINARY_DIR}/generated)
