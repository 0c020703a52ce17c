# Cross build of the 64-bit Windows console program with mingw-w64.
set(CENSUS_MINGW_TARGET x86_64-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
# Wine's 64-bit loader where it has one of its own (Debian keeps it in
# /usr/lib/wine): the plain wine command may start Wine's own programs, such
# as taskkill, as 32-bit ones, which cannot see 64-bit programs.
set(CENSUS_WINE_NAMES wine64 wine)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
