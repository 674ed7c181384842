# tessaro_engine_folder(NAME target DIR folder ENGINE dll-target COMPANION dll-target): after both DLLs are built,
# lays them out in DIR with the native build's pluginlib.dat and a manifest signed by the native build's
# throwaway key (cmake/sign_engine_folder.cmake): an engine folder that the program's verified load accepts.
function(tessaro_engine_folder)
  cmake_parse_arguments(ARG "" "NAME;DIR;ENGINE;COMPANION" "" ${ARGN})
  set(library ${PROJECT_SOURCE_DIR}/build/native/engine/data/pluginlib.dat)
  add_custom_command(
    OUTPUT ${ARG_DIR}/data/manifest.sig
    COMMAND ${CMAKE_COMMAND} -DOPENSSL=${TESSARO_OPENSSL} -DKEY=${TESSARO_NATIVE_KEYS}/signing.key.pem
            -DARCH=${TESSARO_ARCH} -DENGINE=$<TARGET_FILE:${ARG_ENGINE}> -DCOMPANION=$<TARGET_FILE:${ARG_COMPANION}>
            -DLIBRARY=${library} -DDIR=${ARG_DIR} -P ${PROJECT_SOURCE_DIR}/cmake/sign_engine_folder.cmake
    DEPENDS ${ARG_ENGINE} ${ARG_COMPANION} ${library} ${PROJECT_SOURCE_DIR}/cmake/sign_engine_folder.cmake
    COMMENT "Signing the engine folder ${ARG_DIR}"
    VERBATIM)
  add_custom_target(${ARG_NAME} ALL DEPENDS ${ARG_DIR}/data/manifest.sig)
endfunction()
