// The key wait on a Windows console: the run-time library's _getch. It
// reads the key with the console's input mode at 0, so Ctrl-C is a key like
// any other, and puts the mode back after the key: a program ended during
// the wait cannot, and leaves the mode at 0.

#include <conio.h>
#include <windows.h>

#include "key_wait.h"

void wait_for_key() {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD console_mode = 0;
  if (GetConsoleMode(input, &console_mode) == 0) {
    return;
  }
  // A console without a window (a scheduled task, a program started with
  // CREATE_NO_WINDOW) has nobody who could press a key. A window shown
  // hidden is waited on: a pseudo-console's window is hidden too, and
  // somebody types into it.
  if (GetConsoleWindow() == nullptr) {
    return;
  }
  // Keys typed before the wait, during an earlier program say, must not end
  // it. _getch reads the console's input buffer whatever standard input is:
  // where that is not the buffer (the console's screen, CONOUT$), nothing
  // can be flushed and there is no wait.
  if (FlushConsoleInputBuffer(input) == 0) {
    return;
  }
  _getch();
}
