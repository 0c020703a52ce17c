# Cross build for little-endian 64-bit POWER Linux (Debian's ppc64el) with
# Debian's g++-powerpc64le-linux-gnu; its programs and tests run under
# qemu-user-static.
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
set(census_cross_triple powerpc64le-linux-gnu)
set(census_debian_architecture ppc64el)
set(census_cross_qemu qemu-ppc64le-static)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
