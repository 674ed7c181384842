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

# tessaro_wine_test(NAME n PREFIX xp-chs|win7-enu SOURCES ... [LIBS ...] [ARGS ...])
# ARGS may use generator expressions; $<TARGET_FILE:...> paths are Unix paths, which Wine maps through Z:.
function(tessaro_wine_test)
  cmake_parse_arguments(T "" "NAME;PREFIX" "SOURCES;LIBS;ARGS" ${ARGN})
  if(NOT WIN32)
    return()
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  tessaro_target_defaults(${T_NAME})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main)
  add_test(NAME ${T_NAME} COMMAND ${TESSARO_WINE_RUN} ${TESSARO_ARCH} ${T_PREFIX} $<TARGET_FILE:${T_NAME}> ${T_ARGS})
  set_tests_properties(${T_NAME} PROPERTIES LABELS "wine;${T_PREFIX}" RESOURCE_LOCK "wine-${TESSARO_ARCH}-${T_PREFIX}"
                       TIMEOUT 900)
endfunction()
