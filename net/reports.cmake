# Usage reports and plug-in statistics. The report URLs and the rules of the proxy settings are portable (native
# tests under the sanitizers); sending, the registry and pubconfig.ini are Windows code. start_report_win.cpp, the
# object that sends the start report, is compiled into Tessaro.exe alone (app/CMakeLists.txt).
add_library(tessaro_reports_core STATIC proxy_settings.cpp report_servers.cpp report_urls.cpp)
tessaro_target_defaults(tessaro_reports_core)
tessaro_native_test(NAME reports_core_test
  SOURCES tests/reports/report_urls_test.cpp tests/reports/proxy_settings_test.cpp
  LIBS tessaro_reports_core)

if(WIN32)
  add_library(tessaro_reports STATIC
    machine_id_win.cpp
    plugin_send_win.cpp
    pubconfig_win.cpp
    registry_text_win.cpp
    report_inet_win.cpp
    statistics_win.cpp
    usage_report_win.cpp
    usage_send_win.cpp)
  tessaro_target_defaults(tessaro_reports)
  target_link_libraries(tessaro_reports PUBLIC tessaro_reports_core support_system support_paths support_win wininet
                        shlwapi ole32 advapi32)

  # These run beside the real vendor server on loopback and a reader of its database (with_vendor.py).
  function(reports_wine_test)
    set(TESSARO_WINE_RUN ${CMAKE_CURRENT_SOURCE_DIR}/tests/reports/with_vendor.py)
    tessaro_wine_test(${ARGN})
  endfunction()
  reports_wine_test(NAME reports_test PREFIXES xp-chs
    SOURCES tests/reports/usage_report_win_test.cpp tests/reports/plugin_report_win_test.cpp tests/reports/pubconfig_win_test.cpp
            tests/reports/report_urls_test.cpp tests/reports/loopback_relay_win.cpp tests/reports/stored_reports_win.cpp
            tests/test_servers_win.cpp
    LIBS tessaro_reports tessaro_repair ws2_32
    ENV REPORTS_CHILD=$<TARGET_FILE:plugin_report_child>)
  # The second process of the system-proxy rows (plugin_report_win_test.cpp).
  add_executable(plugin_report_child tests/reports/plugin_report_child_win.cpp)
  tessaro_target_defaults(plugin_report_child)
  target_link_libraries(plugin_report_child PRIVATE tessaro_reports)
  target_link_options(plugin_report_child PRIVATE -municode -static)
  if(TARGET reports_test)
    add_dependencies(reports_test plugin_report_child)
  endif()
endif()
