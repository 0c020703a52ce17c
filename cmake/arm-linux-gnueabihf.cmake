# Cross build for 32-bit Arm Linux with hardware floating point, ARMv7 and
# later (Debian's armhf), with Debian's g++-arm-linux-gnueabihf; its
# programs and tests run under qemu-user-static.
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(census_cross_triple arm-linux-gnueabihf)
set(census_debian_architecture armhf)
set(census_cross_qemu qemu-arm-static)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
