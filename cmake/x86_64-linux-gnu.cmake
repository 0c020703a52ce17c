# Build for 64-bit x86 Linux (Debian's amd64) with the GNU compilers of
# that name: this machine's own on amd64, Debian's g++-x86-64-linux-gnu
# elsewhere, where its programs and tests run under qemu-user-static.
# Debian 12's QEMU 7.2 misaligns an x86-64 signal handler's stack: there
# the tests of the signals that end the program fail.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(census_cross_triple x86_64-linux-gnu)
set(census_debian_architecture amd64)
set(census_cross_qemu qemu-x86_64-static)
set(census_cross_native_hosts x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
