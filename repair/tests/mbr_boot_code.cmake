# cmake -DOUT=<folder> -P mbr_boot_code.cmake
# Puts the real boot code of Debian's packages into OUT for the boot-record tests, which read it from there (a
# Windows test under any Wine sees the build tree, not always the host's /usr): syslinux's master boot records
# (syslinux-common), GRUB's boot.img (grub-pc-bin), and the mbr package's code, which lives inside install-mbr and
# is written onto a zeroed 512-byte image. What a missing package would give is removed, and the tests that read
# it fail naming the package.
file(MAKE_DIRECTORY ${OUT})

function(stage_copy from to)
  if(EXISTS ${from})
    file(COPY_FILE ${from} ${to} ONLY_IF_DIFFERENT)
  else()
    file(REMOVE ${to})
  endif()
endfunction()

file(MAKE_DIRECTORY ${OUT}/syslinux/extra)
foreach(name mbr.bin gptmbr.bin altmbr.bin extra/mbr_c.bin extra/gptmbr_f.bin extra/altmbr_c.bin)
  stage_copy(/usr/lib/syslinux/mbr/${name} ${OUT}/syslinux/${name})
endforeach()
stage_copy(/usr/lib/grub/i386-pc/boot.img ${OUT}/boot.img)

set(image ${OUT}/install-mbr.img)
find_program(INSTALL_MBR install-mbr PATHS /sbin /usr/sbin NO_CACHE)
if(NOT INSTALL_MBR)
  file(REMOVE ${image})
  message(STATUS "install-mbr not found (package mbr): ${image} not written")
  return()
endif()
set(stage ${image}.new)
file(REMOVE ${stage})
execute_process(COMMAND truncate -s 512 ${stage} RESULT_VARIABLE rc)
if(rc EQUAL 0)
  execute_process(COMMAND ${INSTALL_MBR} --force ${stage} RESULT_VARIABLE rc OUTPUT_QUIET)
endif()
if(NOT rc EQUAL 0)
  file(REMOVE ${stage} ${image})
  message(FATAL_ERROR "install-mbr could not write ${stage} (${rc})")
endif()
file(RENAME ${stage} ${image})
