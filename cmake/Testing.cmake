# Test registration. Native tests run directly (under the sanitizers of the native preset); Windows tests run
# under Wine in a named prefix (tests/wine/prefix lists the recipes: xp-chs, win7-enu), one test executable at
# a time per prefix.

set(TESSARO_WINE_RUN ${PROJECT_SOURCE_DIR}/tests/wine/run)

# tessaro_native_test(NAME n SOURCES ... [LIBS ...] [ARGS ...])
function(tessaro_native_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;ARGS" ${ARGN})
  if(WIN32)
    return()
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  tessaro_target_defaults(${T_NAME})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main)
  add_test(NAME ${T_NAME} COMMAND ${T_NAME} ${T_ARGS})
  set_tests_properties(${T_NAME} PROPERTIES LABELS native TIMEOUT 600)
endfunction()

# tessaro_wine_test(NAME n PREFIXES xp-chs [win7-enu] SOURCES ... [LIBS ...] [ARGS ...] [ENV VAR=value ...]
#                   [RESOURCE_LOCK name ...])
# One executable, one test per prefix (named n.prefix). ENV values may use generator expressions; Unix paths
# given there reach the program as they are (tests turn them into Z: paths). RESOURCE_LOCK adds locks beside the
# prefix's own: vendor_port for tests whose servers take the configured address (NET_VENDOR_LISTEN=configured).
function(tessaro_wine_test)
  cmake_parse_arguments(T "" "NAME;PREFIX" "PREFIXES;SOURCES;LIBS;ARGS;ENV;RESOURCE_LOCK" ${ARGN})
  list(APPEND T_PREFIXES ${T_PREFIX})  # PREFIX x: the same as PREFIXES x
  if(NOT WIN32)
    return()
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  tessaro_target_defaults(${T_NAME})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main)
  foreach(prefix ${T_PREFIXES})
    set(locks "wine-${TESSARO_ARCH}-${prefix}" ${T_RESOURCE_LOCK})
    add_test(NAME ${T_NAME}.${prefix}
             COMMAND ${TESSARO_WINE_RUN} ${TESSARO_ARCH} ${prefix} $<TARGET_FILE:${T_NAME}> ${T_ARGS})
    set_tests_properties(${T_NAME}.${prefix} PROPERTIES LABELS "wine;${prefix}" TIMEOUT 900
                         RESOURCE_LOCK "${locks}"
                         ENVIRONMENT "${T_ENV};NET_CONFIGURED_ADDRESS=${TESSARO_FILE_HOST}")
  endforeach()
endfunction()
