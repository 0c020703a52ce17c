# Cross build for 32-bit x86 Linux (Debian's i386) with Debian's
# g++-i686-linux-gnu. An x86-64 kernel runs its programs by itself, with
# the 32-bit C and C++ libraries (Debian's libc6:i386 and libstdc++6:i386);
# other machines run them under qemu-user-static.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(census_cross_triple i686-linux-gnu)
set(census_debian_architecture i386)
set(census_cross_qemu qemu-i386-static)
set(census_cross_native_hosts x86_64 i686)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
