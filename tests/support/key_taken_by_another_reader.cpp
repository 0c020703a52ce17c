// The program as it fares beside another reader of its terminal that takes
// a key's bytes first: just before the program's first read of a terminal,
// that reader reads what the terminal holds and shows it on standard error.
// Both ways a C library reads are replaced: read, and the checked read that
// a fortified build calls.

#include <dlfcn.h>
#include <unistd.h>

#include <cstddef>

namespace {

using read_bytes = ssize_t (*)(int, void *, std::size_t);

constexpr std::size_t MOST_TAKEN = 32;

bool taken = false;

ssize_t real_read(int file, void *buffer, std::size_t size) {
  // dlsym gives every symbol as a data pointer; the C library's own is next.
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
  const auto next = reinterpret_cast<read_bytes>(dlsym(RTLD_NEXT, "read"));
  return next(file, buffer, size);
}

void take_the_input_first(int file) {
  if (taken || isatty(file) == 0) {
    return;
  }
  taken = true;
  char bytes[MOST_TAKEN];
  const ssize_t got = real_read(STDIN_FILENO, bytes, sizeof bytes);
  if (got > 0) {
    static_cast<void>(write(STDERR_FILENO, bytes, static_cast<std::size_t>(got)));
  }
}

}  // namespace

// The C library names the parameters otherwise, with names reserved to it.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" ssize_t read(int file, void *buffer, std::size_t size) {
  take_the_input_first(file);
  return real_read(file, buffer, size);
}

// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
extern "C" ssize_t __read_chk(int file, void *buffer, std::size_t size,
                              std::size_t /*buffer_size*/) {
  take_the_input_first(file);
  return real_read(file, buffer, size);
}
