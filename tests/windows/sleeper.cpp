// sleeper MILLISECONDS: a program that runs for a while before the next one
// starts, so that a test can type during it.

#include <windows.h>

#include <cstdlib>

int main(int argc, char **argv) {
  Sleep(argc > 1 ? static_cast<DWORD>(std::atoi(argv[1])) : 1000);
  return 0;
}
