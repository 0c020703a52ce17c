# Cross build for 32-bit Arm Linux with soft floating point, ARMv5TE and
# later (Debian's armel), with Debian's g++-arm-linux-gnueabi; its programs
# and tests run under qemu-user-static.
set(CMAKE_SYSTEM_PROCESSOR armv5tel)
set(census_cross_triple arm-linux-gnueabi)
set(census_debian_architecture armel)
set(census_cross_qemu qemu-arm-static)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
