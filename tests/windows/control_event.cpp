// control_event COMMAND...: starts COMMAND in this console and, once it has
// put the console input mode at 0 as a key wait does, sends Ctrl-C to every
// program of the console, as another program there can. Prints the input
// mode before COMMAND started and after it ended, in hexadecimal, or that
// it did not wait or did not end.

#include <windows.h>

#include <cstdio>
#include <string>

// What this program has to wait for, on a slow machine under an emulator.
static const DWORD deadline_milliseconds = 30000;

// Ctrl-C reaches this program too, which goes on.
static BOOL WINAPI go_on(DWORD /*signal*/) {
  return TRUE;
}

// Whether child, running, puts the console input mode at 0 in time.
static bool key_wait_begins(HANDLE child, HANDLE input) {
  for (DWORD waited = 0; waited < deadline_milliseconds; waited += 10) {
    DWORD mode = 1;
    if (GetConsoleMode(input, &mode) != 0 && mode == 0) {
      return true;
    }
    if (WaitForSingleObject(child, 10) != WAIT_TIMEOUT) {
      return false;
    }
  }
  return false;
}

int main(int argc, char **argv) {
  if (argc < 2) {
    return 2;
  }
  std::string command_line;
  for (int i = 1; i < argc; ++i) {
    command_line += std::string(i > 1 ? " " : "") + argv[i];
  }
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD before = 0;
  if (GetConsoleMode(input, &before) == 0 || SetConsoleCtrlHandler(go_on, TRUE) == 0) {
    return 3;
  }
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child = {};
  if (CreateProcessA(nullptr, &command_line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                     &startup, &child) == 0) {
    return 3;
  }
  if (!key_wait_begins(child.hProcess, input)) {
    TerminateProcess(child.hProcess, 5);
    std::printf("no key wait\n");
    return 0;
  }
  if (GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) == 0) {
    TerminateProcess(child.hProcess, 4);
    return 4;
  }
  if (WaitForSingleObject(child.hProcess, deadline_milliseconds) != WAIT_OBJECT_0) {
    TerminateProcess(child.hProcess, 5);
    std::printf("did not end\n");
    return 0;
  }
  DWORD after = 0;
  GetConsoleMode(input, &after);
  std::printf("input mode 0x%lx before, 0x%lx after\n", static_cast<unsigned long>(before),
              static_cast<unsigned long>(after));
  return 0;
}
