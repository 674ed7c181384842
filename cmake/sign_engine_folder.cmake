# Lays out a local engine folder as the program finds it after a verified download, for the tests and the
# demo's offline copy: ENGINE (-> vplugeng.dll), COMPANION (-> vplugext.dll), LIBRARY (-> data/pluginlib.dat),
# and data/manifest.txt with data/manifest.sig, signed by KEY (the native build's throwaway key) with openssl.
# The manifest is the file server's engine folder list: the DLLs under the names of ARCH's build.
#   cmake -DOPENSSL=... -DKEY=... -DARCH=x86|x64 -DENGINE=... -DCOMPANION=... -DLIBRARY=... -DDIR=... -P this
foreach(var OPENSSL KEY ARCH ENGINE COMPANION LIBRARY DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "sign_engine_folder: ${var} not set")
  endif()
endforeach()
if(NOT EXISTS ${KEY})
  message(FATAL_ERROR "sign_engine_folder: no signing key ${KEY}; build the native preset first")
endif()
set(prefix "")
if(ARCH STREQUAL "x64")
  set(prefix "x64/")
endif()

file(MAKE_DIRECTORY ${DIR}/data)
foreach(pair "${ENGINE}=vplugeng.dll" "${COMPANION}=vplugext.dll" "${LIBRARY}=data/pluginlib.dat")
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 from)
  list(GET pair 1 to)
  get_filename_component(from ${from} REALPATH)
  get_filename_component(target ${DIR}/${to} REALPATH)
  if(NOT from STREQUAL target)  # the real engine is built into its folder already
    configure_file(${from} ${DIR}/${to} COPYONLY)
  endif()
endforeach()

# One entry per file, in byte order of the names as publishing writes them.
set(text "TESSARO-MANIFEST 1\nfolder /wfile/common/crfile/\nserial 1\n")
foreach(pair "pluginlib.dat=data/pluginlib.dat" "${prefix}vplugeng.dll=vplugeng.dll" "${prefix}vplugext.dll=vplugext.dll")
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 name)
  list(GET pair 1 local)
  file(SHA256 ${DIR}/${local} digest)
  file(SIZE ${DIR}/${local} size)
  string(APPEND text "file ${digest} ${size} ${name}\n")
endforeach()
file(WRITE ${DIR}/data/manifest.txt "${text}")
execute_process(COMMAND ${OPENSSL} dgst -sha256 -sign ${KEY} -out ${DIR}/data/manifest.sig ${DIR}/data/manifest.txt
                RESULT_VARIABLE status ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "sign_engine_folder: openssl could not sign: ${err}")
endif()
