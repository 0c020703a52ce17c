// The cause of a failed write on POSIX systems, and SIGXFSZ ignored while
// the report is written.

#include "write_failure.h"

#include <csignal>

namespace {

struct sigaction file_size_action;

}  // namespace

// The C library's errno already names the cause.
int write_failure_cause(int error_number) {
  return error_number;
}

// With SIGXFSZ ignored, a write past the limit fails with EFBIG. A reader
// that has gone still ends the program by SIGPIPE, quietly, as it does other
// commands.
void begin_writing_report() {
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, &file_size_action);
}

// The key wait finds SIGXFSZ as the program found it: a user who sends it
// then ends the program by it.
void end_writing_report() {
  sigaction(SIGXFSZ, &file_size_action, nullptr);
}
