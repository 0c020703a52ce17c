# Cross build for big-endian 64-bit IBM Z Linux (Debian's s390x) with
# Debian's g++-s390x-linux-gnu; its programs and tests run under
# qemu-user-static.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(census_cross_triple s390x-linux-gnu)
set(census_debian_architecture s390x)
set(census_cross_qemu qemu-s390x-static)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
