# Cross build for little-endian 64-bit MIPS Linux, 64-bit ABI (Debian's
# mips64el), with Debian's g++-mips64el-linux-gnuabi64; its programs and
# tests run under qemu-user-static.
set(CMAKE_SYSTEM_PROCESSOR mips64)
set(census_cross_triple mips64el-linux-gnuabi64)
set(census_debian_architecture mips64el)
set(census_cross_qemu qemu-mips64el-static)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
