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

// error_number 0: the C library gave no cause, and none is made up.
int report_failure(const char *what, int error_number) {
  // Nothing is left to tell if even this write fails.
  if (error_number == 0) {
    static_cast<void>(std::fprintf(stderr, "%s: %s\n", PROGRAM_NAME, what));
  } else {
    static_cast<void>(
        std::fprintf(stderr, "%s: %s: %s\n", PROGRAM_NAME, what, std::strerror(error_number)));
  }
  return EXIT_FAILURE;
}

// Writes the report to standard output and flushes it; false if any of it
// failed. The stream's error state catches a failed write that a C
// library's printf counted as written.
bool print_report(std::int32_t distinct_count) {
  return write_report(stdout, distinct_count) && std::fflush(stdout) == 0 &&
         std::ferror(stdout) == 0;
}

}  // namespace

int main() {
  std::int32_t distinct_count = 0;
  if (!run_census(distinct_count)) {
    return report_failure("cannot store a partition", ENOMEM);
  }
  begin_writing_report();
  errno = 0;
  if (!print_report(distinct_count)) {
    return report_failure("write error", write_failure_cause(errno));
  }
  end_writing_report();
  wait_for_key();
  // The report is out already; closing can still fail on some file systems.
  errno = 0;
  if (std::fclose(stdout) != 0) {
    return report_failure("write error", write_failure_cause(errno));
  }
  return EXIT_SUCCESS;
}
