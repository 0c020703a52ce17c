#include "write_failure.h"

// The C library's errno already names the cause.
int write_failure_cause(int error_number) {
  return error_number;
}
