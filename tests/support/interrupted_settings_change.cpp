// The program as it fares where its first change of the terminal's settings
// is reported as interrupted (EINTR), as some kernels report it when a signal
// is pending, or is made only in part. CENSUS_TEST_FIRST_CHANGE says how that
// change goes: "made" (as by default), "not made" or "partly" (everything but
// IXON), each reported as interrupted; or "partly, reported made".

#include <dlfcn.h>
#include <termios.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

using change_settings = int (*)(int, int, const termios *);

bool changed_once = false;

bool first_change_is(const char *how) {
  const char *first_change = std::getenv("CENSUS_TEST_FIRST_CHANGE");
  return std::strcmp(first_change == nullptr ? "made" : first_change, how) == 0;
}

}  // namespace

// The C library names the parameters otherwise, with names reserved to it.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" int tcsetattr(int file, int when, const termios *settings) {
  // dlsym gives every symbol as a data pointer; the C library's own is next.
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
  const auto change = reinterpret_cast<change_settings>(dlsym(RTLD_NEXT, "tcsetattr"));
  if (changed_once) {
    return change(file, when, settings);
  }
  changed_once = true;
  termios partly = *settings;
  partly.c_iflag |= IXON;
  const bool in_part = first_change_is("partly") || first_change_is("partly, reported made");
  const int result =
      first_change_is("not made") ? 0 : change(file, when, in_part ? &partly : settings);
  if (result != 0 || first_change_is("partly, reported made")) {
    return result;
  }
  errno = EINTR;
  return -1;
}
