# What the Linux cross builds share: Debian's cross compilers for one GNU
# triple, with the target's libraries under /usr/<triple>; the qemu-user
# emulator, where one is named, to run the build's programs and tests,
# unless this machine's CPU is one of census_cross_native_hosts; and
# census_debian_architecture, the Debian architecture of the packages.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${census_cross_triple}-gcc)
set(CMAKE_CXX_COMPILER ${census_cross_triple}-g++)

# Only the target's own libraries and packages are found: none of this
# machine's, GoogleTest included, which is then built from its sources.
set(CMAKE_FIND_ROOT_PATH /usr/${census_cross_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# qemu loads the target's dynamic loader and libraries from /usr/<triple>.
# The libraries are named to the loader too: it would otherwise look them
# up in this machine's /etc/ld.so.cache, which lists the target's C library
# of another build where Debian's libc6:<arch> is installed beside (a
# loader and C library of two builds may not run at all). Without qemu the
# programs are started directly, which works where the kernel hands
# foreign programs to qemu by itself (binfmt_misc).
if(census_cross_qemu AND NOT CMAKE_HOST_SYSTEM_PROCESSOR IN_LIST census_cross_native_hosts)
  find_program(CENSUS_QEMU ${census_cross_qemu})
  if(CENSUS_QEMU)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CENSUS_QEMU} -L /usr/${census_cross_triple}
                                      -E LD_LIBRARY_PATH=/usr/${census_cross_triple}/lib)
  endif()
endif()
