// Unit test of the cause of a failed write on Windows, where the run-time
// library can report a pipe whose reader has gone as EINVAL. Wine only ever
// says "not connected"; Windows has two more ways, set here by hand.

#include "write_failure.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cerrno>

namespace {

TEST(WriteFailureCause, EachWayWindowsSaysAReaderHasGoneIsABrokenPipe) {
  for (const DWORD system_error : {ERROR_NO_DATA, ERROR_BROKEN_PIPE, ERROR_PIPE_NOT_CONNECTED}) {
    SetLastError(system_error);
    EXPECT_EQ(write_failure_cause(EINVAL), EPIPE) << "system error " << system_error;
  }
}

}  // namespace
