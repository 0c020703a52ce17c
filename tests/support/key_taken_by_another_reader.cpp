// The program as it fares beside another reader of its terminal that takes
// a key's bytes first: just before the program counts what its terminal
// holds (FIONREAD), or just before it reads, as CENSUS_TEST_TAKEN_BEFORE
// says ("count" or "read"), that reader reads what the terminal holds and
// shows it on standard error. Both ways a C library reads are replaced:
// read, and the checked read that a fortified build calls.

#include <dlfcn.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {

using read_bytes = ssize_t (*)(int, void *, std::size_t);
using control = int (*)(int, unsigned long, ...);

constexpr std::size_t MOST_TAKEN = 32;

bool taken = false;

// dlsym gives every symbol as a data pointer; the C library's own is next.
template <typename function>
function next_one(const char *name) {
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
  return reinterpret_cast<function>(dlsym(RTLD_NEXT, name));
}

void take_the_input_first(int file, const char *before) {
  const char *taken_before = std::getenv("CENSUS_TEST_TAKEN_BEFORE");
  if (taken || isatty(file) == 0 ||
      std::strcmp(taken_before == nullptr ? "read" : taken_before, before) != 0) {
    return;
  }
  taken = true;
  char bytes[MOST_TAKEN];
  const ssize_t got = next_one<read_bytes>("read")(STDIN_FILENO, bytes, sizeof bytes);
  if (got > 0) {
    [[maybe_unused]] const ssize_t shown =
        write(STDERR_FILENO, bytes, static_cast<std::size_t>(got));
  }
}

}  // namespace

// The C library names the parameters otherwise, with names reserved to it.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" ssize_t read(int file, void *buffer, std::size_t size) {
  take_the_input_first(file, "read");
  return next_one<read_bytes>("read")(file, buffer, size);
}

// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
extern "C" ssize_t __read_chk(int file, void *buffer, std::size_t size,
                              std::size_t /*buffer_size*/) {
  take_the_input_first(file, "read");
  return next_one<read_bytes>("read")(file, buffer, size);
}

// The program passes ioctl one pointer after the request.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name,cert-dcl50-cpp)
extern "C" int ioctl(int file, unsigned long request, ...) noexcept {
  std::va_list arguments;
  va_start(arguments, request);
  void *argument = va_arg(arguments, void *);
  va_end(arguments);
  if (request == FIONREAD) {
    take_the_input_first(file, "count");
  }
  return next_one<control>("ioctl")(file, request, argument);
}
