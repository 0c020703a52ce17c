// The key wait on a Windows console: the run-time library's _getch. It
// reads the key with the console's input mode at 0, so Ctrl-C is a key like
// any other, and puts the mode back after the key. A control signal during
// the wait (Ctrl-Break, or an event another program of the console sends)
// ends the program before that: a handler puts the mode back first.

#include <conio.h>
#include <windows.h>

#include "key_wait.h"

namespace {

HANDLE console_input;
DWORD users_mode;

// Returning FALSE leaves the signal to the default action, which ends the
// program.
BOOL WINAPI put_users_mode_back(DWORD /*signal*/) {
  SetConsoleMode(console_input, users_mode);
  return FALSE;
}

}  // namespace

void wait_for_key() {
  console_input = GetStdHandle(STD_INPUT_HANDLE);
  if (GetConsoleMode(console_input, &users_mode) == 0) {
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
  if (FlushConsoleInputBuffer(console_input) == 0) {
    return;
  }
  // Left in place after the key, when the mode is the user's again anyway.
  SetConsoleCtrlHandler(put_users_mode_back, TRUE);
  _getch();
}
