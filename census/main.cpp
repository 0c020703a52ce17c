// census: the census of the partitions of 6 over all words of six symbols,
// printed, then one key awaited. Every failure is stated in one line on
// standard error and ends the program with status 1.

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "census.h"
#include "key_wait.h"
#include "write_failure.h"

namespace {

const char PROGRAM_NAME[] = "census";

int report_failure(const char *what, int error_number) {
  // Nothing is left to tell if even this write fails.
  static_cast<void>(
      std::fprintf(stderr, "%s: %s: %s\n", PROGRAM_NAME, what, std::strerror(error_number)));
  return EXIT_FAILURE;
}

// Some C libraries let a write fail without saying why; EIO says enough.
int write_error_cause() {
  const int cause = write_failure_cause(errno);
  return cause != 0 ? cause : EIO;
}

// The report in full, flushed, or false. The stream's error state catches a
// failed write that a C library's printf counted as written.
bool report_written(std::int32_t distinct_count) {
  return write_report(stdout, distinct_count) && std::fflush(stdout) == 0 &&
         std::ferror(stdout) == 0;
}

}  // namespace

int main() {
  std::int32_t distinct_count = 0;
  if (!run_census(distinct_count)) {
    return report_failure("cannot store a partition", ENOMEM);
  }
  errno = 0;
  if (!report_written(distinct_count)) {
    return report_failure("write error", write_error_cause());
  }
  wait_for_key();
  // The report is out already; closing can still fail on some file systems.
  errno = 0;
  if (std::fclose(stdout) != 0) {
    return report_failure("write error", write_error_cause());
  }
  return EXIT_SUCCESS;
}
