# Cross build for 64-bit Arm Linux (Debian's arm64) with Debian's
# g++-aarch64-linux-gnu; its programs and tests run under qemu-user-static.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(census_cross_triple aarch64-linux-gnu)
set(census_debian_architecture arm64)
set(census_cross_qemu qemu-aarch64-static)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
