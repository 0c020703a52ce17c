// The program as it fares on a C library that marks standard output in
// error after a write it counted as done, and names no cause: errno is left
// as the write left it, which the program must not take for a cause.

#include <cstdio>

extern "C" int ferror(FILE * /*stream*/) noexcept {
  return 1;
}
