# Cross build for 32-bit x86 Linux with Debian's g++-i686-linux-gnu. An x86-64
# kernel runs its programs by itself: no emulator, only the 32-bit C and C++
# libraries (Debian's libc6:i386 and libstdc++6:i386).
set(CMAKE_SYSTEM_PROCESSOR i686)
set(census_cross_triple i686-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
