# The public keys the client trusts, compiled in: slot 0 the current key, slot 1 the next one (empty until a key
# change is prepared). Each cache variable names a key file as `publish-content export-key` writes it:
#   # comment lines
#   modulus <768 lower-case hex digits>          (RSA-3072, exponent 65537)
#
# The native build makes a throwaway key pair in its own tree (build/native/keys/, never anywhere else): the
# key that tests, the demo and a developer's vendor server sign with. The Windows builds trust its public half
# unless told otherwise, as they take the native build's pluginlib.dat; a release sets TESSARO_SIGNING_KEY to
# the release key's export (README: "Signing keys").
find_program(TESSARO_OPENSSL openssl REQUIRED)

set(TESSARO_NATIVE_KEYS ${PROJECT_SOURCE_DIR}/build/native/keys)
if(NOT WIN32)
  set(TESSARO_NATIVE_KEYS ${PROJECT_BINARY_DIR}/keys)
  file(MAKE_DIRECTORY ${TESSARO_NATIVE_KEYS})
  # signing: the build's own content key; another: a key nobody trusts, for the tests' refusals.
  foreach(name signing another)
    set(pem ${TESSARO_NATIVE_KEYS}/${name}.key.pem)
    if(NOT EXISTS ${pem})
      execute_process(COMMAND ${TESSARO_OPENSSL} genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:3072
                              -pkeyopt rsa_keygen_pubexp:65537 -out ${pem}.tmp
                      RESULT_VARIABLE status ERROR_VARIABLE err)
      if(NOT status EQUAL 0)
        message(FATAL_ERROR "openssl could not make the throwaway ${name} key: ${err}")
      endif()
      file(RENAME ${pem}.tmp ${pem})
    endif()
    set(pub ${TESSARO_NATIVE_KEYS}/${name}.pub.txt)
    if(NOT EXISTS ${pub} OR ${pem} IS_NEWER_THAN ${pub})
      execute_process(COMMAND ${TESSARO_OPENSSL} rsa -in ${pem} -modulus -noout
                      RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
      string(REGEX MATCH "Modulus=([0-9A-Fa-f]+)" found "${out}")
      if(NOT status EQUAL 0 OR NOT found)
        message(FATAL_ERROR "openssl could not read the throwaway ${name} key: ${err}")
      endif()
      string(TOLOWER "${CMAKE_MATCH_1}" modulus)
      file(WRITE ${pub}.tmp "# RSA-3072 public key, exponent 65537: a throwaway key of this build tree\nmodulus ${modulus}\n")
      file(RENAME ${pub}.tmp ${pub})
    endif()
  endforeach()
endif()

set(TESSARO_SIGNING_KEY ${TESSARO_NATIVE_KEYS}/signing.pub.txt CACHE FILEPATH
    "public key trusted for downloaded content (export-key form)")
set(TESSARO_SIGNING_KEY_NEXT "" CACHE FILEPATH "the next key, trusted beside the current one (export-key form)")

# tessaro_signing_key_bytes(FILE OUT): the modulus of an exported key as C byte initialisers.
function(tessaro_signing_key_bytes file out)
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "Signing key ${file} does not exist. Configure and build the native preset first "
                        "(it makes the throwaway key), or set TESSARO_SIGNING_KEY to an exported key.")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
  file(STRINGS ${file} lines REGEX "^modulus ")
  list(LENGTH lines count)
  if(NOT count EQUAL 1 OR NOT lines MATCHES "^modulus ([0-9a-f]+)$")
    message(FATAL_ERROR "${file}: not a key as export-key writes it (one line \"modulus <hex>\")")
  endif()
  string(LENGTH "${CMAKE_MATCH_1}" digits)
  if(NOT digits EQUAL 768)
    message(FATAL_ERROR "${file}: the modulus has ${digits} hex digits, an RSA-3072 key has 768")
  endif()
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${CMAKE_MATCH_1}")
  set(${out} "${bytes}" PARENT_SCOPE)
endfunction()

tessaro_signing_key_bytes(${TESSARO_SIGNING_KEY} TESSARO_SIGNING_KEY_BYTES)
set(TESSARO_SIGNING_KEY_COUNT 1)
set(TESSARO_SIGNING_KEY_NEXT_BYTES "0")
if(TESSARO_SIGNING_KEY_NEXT)
  tessaro_signing_key_bytes(${TESSARO_SIGNING_KEY_NEXT} TESSARO_SIGNING_KEY_NEXT_BYTES)
  set(TESSARO_SIGNING_KEY_COUNT 2)
endif()
if(TESSARO_SIGNING_KEY STREQUAL "${TESSARO_NATIVE_KEYS}/signing.pub.txt")
  message(STATUS "Signing key: the native build's throwaway key (${TESSARO_SIGNING_KEY}); "
                 "content signed elsewhere is refused. Set TESSARO_SIGNING_KEY for a release.")
else()
  message(STATUS "Signing key: ${TESSARO_SIGNING_KEY}")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/trusted_keys_data.h.in ${PROJECT_BINARY_DIR}/generated/trusted_keys_data.h
               @ONLY)
