// console_mode: prints the mode of the console input on standard input, in
// hexadecimal, to show what the programs before it left there.

#include <windows.h>

#include <cstdio>

int main() {
  DWORD mode = 0;
  if (GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) == 0) {
    return 1;
  }
  std::printf("0x%lx\n", static_cast<unsigned long>(mode));
  return 0;
}
