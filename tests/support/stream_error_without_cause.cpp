// The program as it fares on a C library that marks standard output in
// error after a write it counted as done, and names no cause.

#include <cerrno>
#include <cstdio>

extern "C" int ferror(FILE * /*stream*/) noexcept {
  errno = 0;
  return 1;
}
