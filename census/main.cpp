#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "census.h"
#include "key_wait.h"

int main() {
  const int status = print_census(stdout, stderr);
  if (status != EXIT_SUCCESS) {
    return status;
  }
  wait_for_key();
  // The report is out already; closing can still fail on some file systems.
  if (std::fclose(stdout) != 0) {
    return report_failure(stderr, "write error", errno);
  }
  return EXIT_SUCCESS;
}
