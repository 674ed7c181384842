# Read by mbedTLS's own project() (CMAKE_PROJECT_INCLUDE): every file of the library is compiled with this
# tree's module selection, the one the consumers of tessaro::mbedcrypto see.
include_directories(BEFORE ${CMAKE_CURRENT_LIST_DIR}/mbedtls)
add_compile_definitions(MBEDTLS_CONFIG_FILE="tessaro_mbedtls_config.h")
