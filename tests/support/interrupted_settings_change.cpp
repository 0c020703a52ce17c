// The program as it fares where its first change of the terminal's settings
// is made but reported as interrupted (EINTR), as some kernels report it
// when a signal is pending.

#include <dlfcn.h>

#include <cerrno>

// Only pointers to the settings pass through here, so the C library's
// declaration, with its reserved parameter names, is not needed.
struct termios;

namespace {

using change_settings = int (*)(int, int, const termios *);

bool changed_once = false;

}  // namespace

extern "C" int tcsetattr(int file, int when, const termios *settings) {
  // dlsym gives every symbol as a data pointer; the C library's own is next.
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
  const auto change = reinterpret_cast<change_settings>(dlsym(RTLD_NEXT, "tcsetattr"));
  const int result = change(file, when, settings);
  if (changed_once || result != 0) {
    return result;
  }
  changed_once = true;
  errno = EINTR;
  return -1;
}
