# One warning set for every target of ours (never for GoogleTest or other built dependencies).
set(TESSARO_WARNINGS -Wall -Wextra -Wshadow=local -Wpointer-arith -Wcast-align -Wformat=2
    -Wno-unused-parameter -Wno-missing-field-initializers)
if(WIN32)
  # Wide formats must say %ls: mingw's printf family reads %s as narrow.
  list(APPEND TESSARO_WARNINGS -Wno-format-nonliteral)
endif()

function(tessaro_target_defaults target)
  target_compile_options(${target} PRIVATE ${TESSARO_WARNINGS})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  if(WIN32)
    target_compile_definitions(${target} PUBLIC UNICODE _UNICODE _WIN32_WINNT=0x0501 WINVER=0x0501
                               _WIN32_IE=0x0600 WIN32_LEAN_AND_MEAN NOMINMAX)
  endif()
endfunction()
