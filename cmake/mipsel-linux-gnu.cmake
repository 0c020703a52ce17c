# Cross build for little-endian 32-bit MIPS Linux (Debian's mipsel) with
# Debian's g++-mipsel-linux-gnu; its programs and tests run under
# qemu-user-static.
set(CMAKE_SYSTEM_PROCESSOR mips)
set(census_cross_triple mipsel-linux-gnu)
set(census_debian_architecture mipsel)
set(census_cross_qemu qemu-mipsel-static)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
