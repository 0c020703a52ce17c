// console_text NAME: prints what the console window of the running program
// whose file is NAME (census.exe) shows: each line of its screen buffer,
// blanks at the end left out, up to the last line that holds any text.

#include <windows.h>

#include <tlhelp32.h>

#include <cstring>
#include <string>

static DWORD process_named(const char *name) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) {
    return 0;
  }
  PROCESSENTRY32 entry = {};
  entry.dwSize = sizeof entry;
  DWORD found = 0;
  for (BOOL more = Process32First(snapshot, &entry); more && found == 0;
       more = Process32Next(snapshot, &entry)) {
    if (_stricmp(entry.szExeFile, name) == 0) {
      found = entry.th32ProcessID;
    }
  }
  CloseHandle(snapshot);
  return found;
}

static std::string screen_text(HANDLE screen) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (GetConsoleScreenBufferInfo(screen, &info) == 0) {
    return "";
  }
  std::string text;
  std::string blank_lines;
  std::string line(static_cast<size_t>(info.dwSize.X), ' ');
  for (SHORT row = 0; row < info.dwSize.Y; ++row) {
    DWORD read = 0;
    if (ReadConsoleOutputCharacterA(screen, &line[0], static_cast<DWORD>(info.dwSize.X), {0, row},
                                    &read) == 0) {
      break;
    }
    const size_t end = line.find_last_not_of(' ', read == 0 ? 0 : read - 1);
    if (read == 0 || end == std::string::npos) {
      blank_lines += '\n';
      continue;
    }
    text += blank_lines + line.substr(0, end + 1) + '\n';
    blank_lines.clear();
  }
  return text;
}

int main(int argc, char **argv) {
  if (argc != 2) {
    return 2;
  }
  // Standard output is the tests' pipe, kept while this program leaves its
  // own console for the other program's.
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  const DWORD program = process_named(argv[1]);
  FreeConsole();
  if (program == 0 || AttachConsole(program) == 0) {
    return 1;
  }
  HANDLE screen =
      CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  const std::string text = screen == INVALID_HANDLE_VALUE ? "" : screen_text(screen);
  if (screen != INVALID_HANDLE_VALUE) {
    CloseHandle(screen);
  }
  FreeConsole();
  DWORD written = 0;
  const BOOL wrote =
      WriteFile(output, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  return wrote != 0 && written == text.size() ? 0 : 1;
}
