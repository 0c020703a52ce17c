// launcher --no-window|--new-console|--hidden-console COMMAND...: starts
// COMMAND in a console of its own, without a window (as a scheduled task or
// a tool that passes CREATE_NO_WINDOW would), with one, or with one shown
// hidden (as a pseudo-console's is), and ends with its exit status.

#include <windows.h>

#include <cstring>
#include <string>

int main(int argc, char **argv) {
  if (argc < 3) {
    return 2;
  }
  const bool no_window = std::strcmp(argv[1], "--no-window") == 0;
  const bool hidden = std::strcmp(argv[1], "--hidden-console") == 0;
  std::string command_line;
  for (int i = 2; i < argc; ++i) {
    command_line += std::string(i > 2 ? " " : "") + argv[i];
  }
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  if (hidden) {
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
  }
  PROCESS_INFORMATION child = {};
  if (CreateProcessA(nullptr, &command_line[0], nullptr, nullptr, FALSE,
                     no_window ? CREATE_NO_WINDOW : CREATE_NEW_CONSOLE, nullptr, nullptr, &startup,
                     &child) == 0) {
    return 3;
  }
  WaitForSingleObject(child.hProcess, INFINITE);
  DWORD status = 4;
  GetExitCodeProcess(child.hProcess, &status);
  return static_cast<int>(status);
}
