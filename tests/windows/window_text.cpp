// window_text TITLE: prints the text of each control shown in the first
// window whose title begins with TITLE, one control after the other, each
// followed by a line end: what a person reads in that window.

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

// A window whose program is busy, or still making it, answers late: this
// is the time it has to answer, after which its text counts as empty.
static const UINT answer_milliseconds = 1000;

struct search {
  const char *title;
  HWND found;
};

static BOOL CALLBACK match_title(HWND window, LPARAM searched) {
  search *wanted = reinterpret_cast<search *>(searched);
  char title[256] = "";
  GetWindowTextA(window, title, sizeof title);
  if (std::strncmp(title, wanted->title, std::strlen(wanted->title)) != 0) {
    return TRUE;
  }
  wanted->found = window;
  return FALSE;
}

static BOOL CALLBACK print_text(HWND control, LPARAM) {
  if (IsWindowVisible(control) == 0) {
    return TRUE;
  }
  DWORD_PTR length = 0;
  SendMessageTimeoutA(control, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, answer_milliseconds,
                      &length);
  std::string text(length + 1, '\0');
  DWORD_PTR copied = 0;
  SendMessageTimeoutA(control, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(&text[0]),
                      SMTO_ABORTIFHUNG, answer_milliseconds, &copied);
  text.resize(copied);
  std::printf("%s\n", text.c_str());
  return TRUE;
}

int main(int argc, char **argv) {
  if (argc != 2) {
    return 2;
  }
  search wanted = {argv[1], nullptr};
  EnumWindows(match_title, reinterpret_cast<LPARAM>(&wanted));
  if (wanted.found == nullptr || SendMessageTimeoutA(wanted.found, WM_NULL, 0, 0, SMTO_ABORTIFHUNG,
                                                     answer_milliseconds, nullptr) == 0) {
    return 1;
  }
  EnumChildWindows(wanted.found, print_text, 0);
  return 0;
}
