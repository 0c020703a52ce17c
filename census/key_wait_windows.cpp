// The key wait on a Windows console: the run-time library's _getch.

#include <conio.h>
#include <windows.h>

#include "key_wait.h"

void wait_for_key() {
  DWORD console_mode = 0;
  if (GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &console_mode) == 0) {
    return;
  }
  _getch();
}
