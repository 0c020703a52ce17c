// launcher --no-window|--new-console COMMAND...: starts COMMAND in a console
// of its own, with or without a window, as a scheduled task or a tool that
// passes CREATE_NO_WINDOW would, and ends with its exit status.

#include <windows.h>

#include <cstring>
#include <string>

int main(int argc, char **argv) {
  if (argc < 3) {
    return 2;
  }
  const DWORD console =
      std::strcmp(argv[1], "--no-window") == 0 ? CREATE_NO_WINDOW : CREATE_NEW_CONSOLE;
  std::string command_line;
  for (int i = 2; i < argc; ++i) {
    command_line += std::string(i > 2 ? " " : "") + argv[i];
  }
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child = {};
  if (CreateProcessA(nullptr, &command_line[0], nullptr, nullptr, FALSE, console, nullptr, nullptr,
                     &startup, &child) == 0) {
    return 3;
  }
  WaitForSingleObject(child.hProcess, INFINITE);
  DWORD status = 4;
  GetExitCodeProcess(child.hProcess, &status);
  return static_cast<int>(status);
}
