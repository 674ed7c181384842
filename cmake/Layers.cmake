# The layers, checked at every configure: nothing outside app/ includes a file of app/ (the whole-program tests and
# the demo's driver read only the window's control identifiers, app/resource.h), and no target declared in the
# subsystems' folders links the app's library.
set(TESSARO_LOWER_LAYERS support net repair config_fix engine server tests/win)

function(tessaro_check_includes)
  foreach(dir ${TESSARO_LOWER_LAYERS})
    file(GLOB_RECURSE sources ${PROJECT_SOURCE_DIR}/${dir}/*.h ${PROJECT_SOURCE_DIR}/${dir}/*.c
         ${PROJECT_SOURCE_DIR}/${dir}/*.cpp)
    foreach(source ${sources})
      file(STRINGS ${source} hits REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]app/")
      if(hits)
        message(FATAL_ERROR "${source} includes a file of app/ (${hits}): what it needs belongs in support/")
      endif()
    endforeach()
  endforeach()
endfunction()

function(tessaro_collect_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    tessaro_collect_targets(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Call after every subdirectory was added.
function(tessaro_check_layers)
  tessaro_check_includes()
  foreach(dir ${TESSARO_LOWER_LAYERS})
    # Folders without targets of their own, or not built for this target (the server is Linux's).
    if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${dir}/CMakeLists.txt OR (WIN32 AND dir STREQUAL "server"))
      continue()
    endif()
    tessaro_collect_targets(${PROJECT_SOURCE_DIR}/${dir} targets)
    foreach(target ${targets})
      get_target_property(links ${target} LINK_LIBRARIES)
      get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
      foreach(lib ${links} ${interface})
        if(lib MATCHES "^(tessaro_app|tessaro_resources)$")
          message(FATAL_ERROR "${target} (${dir}/) links ${lib}, a library of app/")
        endif()
      endforeach()
    endforeach()
  endforeach()
endfunction()
