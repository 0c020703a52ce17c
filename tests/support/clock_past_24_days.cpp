// The program as it fares 24.8 days after boot, where a count of
// milliseconds passes 2^31: the monotonic clock reads one millisecond short
// of that at its first reading and runs on from there. The build traps
// signed overflow in this program, so that a count that overflows ends it.

#include <dlfcn.h>
#include <time.h>

#include <cstdint>

namespace {

using read_clock = int (*)(clockid_t, timespec *);

constexpr std::int64_t NANOSECONDS_PER_SECOND = 1000000000;
constexpr std::int64_t NANOSECONDS_PER_MILLISECOND = 1000000;
constexpr std::int64_t FIRST_READING =
    (std::int64_t{1} << 31) * NANOSECONDS_PER_MILLISECOND - NANOSECONDS_PER_MILLISECOND;

bool shifted = false;
std::int64_t shift = 0;

}  // namespace

// The C library names the parameters otherwise, with names reserved to it.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" int clock_gettime(clockid_t clock, timespec *now) noexcept {
  // dlsym gives every symbol as a data pointer; the C library's own is next.
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
  const auto next = reinterpret_cast<read_clock>(dlsym(RTLD_NEXT, "clock_gettime"));
  const int result = next(clock, now);
  if (result != 0 || clock != CLOCK_MONOTONIC) {
    return result;
  }
  const std::int64_t real = std::int64_t{now->tv_sec} * NANOSECONDS_PER_SECOND + now->tv_nsec;
  if (!shifted) {
    shifted = true;
    shift = FIRST_READING - real;
  }
  const std::int64_t reading = real + shift;
  now->tv_sec = static_cast<time_t>(reading / NANOSECONDS_PER_SECOND);
  now->tv_nsec = static_cast<long>(reading % NANOSECONDS_PER_SECOND);
  return 0;
}
