# What the mingw-w64 toolchain files share; each sets CENSUS_MINGW_TARGET
# (the compilers' triplet), CMAKE_SYSTEM_PROCESSOR and CENSUS_WINE_NAMES
# (Wine's loaders for that word size, the best first), then includes this.
# The posix-threads compilers: GoogleTest needs std::mutex, which the
# win32-threads ones lack.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${CENSUS_MINGW_TARGET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${CENSUS_MINGW_TARGET}-g++-posix)
set(CMAKE_RC_COMPILER ${CENSUS_MINGW_TARGET}-windres)

# Programs of this build run by themselves: no compiler run-time DLLs beside
# them.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

set(CMAKE_FIND_ROOT_PATH /usr/${CENSUS_MINGW_TARGET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Tests of the cross build run under Wine where it is installed.
find_program(CENSUS_WINE NAMES ${CENSUS_WINE_NAMES} PATHS /usr/lib/wine)
if(CENSUS_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CENSUS_WINE})
endif()
