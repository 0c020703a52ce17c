// The cause of a failed write on Windows, where the run-time library can
// report a pipe whose reader has gone as EINVAL.

#include <windows.h>

#include <cerrno>

#include "write_failure.h"

// The run-time library can report a write to a pipe whose reader has gone
// as EINVAL; the system's own error says what happened. Windows says it in
// one of three ways (Wine says "not connected").
int write_failure_cause(int error_number) {
  const DWORD system_error = GetLastError();
  if (system_error == ERROR_NO_DATA || system_error == ERROR_BROKEN_PIPE ||
      system_error == ERROR_PIPE_NOT_CONNECTED) {
    return EPIPE;
  }
  return error_number;
}

// Windows has no file-size limit signal: a write past a limit fails as a
// write.
void begin_writing_report() {}
void end_writing_report() {}
