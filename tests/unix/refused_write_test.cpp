// The report on a stream that takes its first piece and refuses every write
// after it, as the C library's cookie streams let a test have it: the
// report stops at the refused tally.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>

#include "census.h"
#include "tally_list_support.h"

namespace {

// What the stream took, its first taken_at_most bytes, and what it was
// offered after them and refused.
struct refusing_stream {
  std::size_t taken_at_most;
  std::string taken;
  std::string refused;
};

ssize_t take_the_first_bytes(void *cookie, const char *data, std::size_t size) {
  refusing_stream &stream = *static_cast<refusing_stream *>(cookie);
  if (stream.taken.size() + size > stream.taken_at_most) {
    stream.refused.append(data, size);
    errno = ENOSPC;
    return -1;
  }
  stream.taken.append(data, size);
  return static_cast<ssize_t>(size);
}

// Unbuffered, the stream is offered each piece of the report as it is
// printed.
TEST(ReportOnARefusingStream, StopsAtARefusedTally) {
  std::int32_t distinct_count = 0;
  ASSERT_TRUE(run_census(distinct_count));
  refusing_stream stream = {2, "", ""};
  cookie_io_functions_t functions = {};
  functions.write = take_the_first_bytes;
  std::FILE *out = fopencookie(&stream, "w", functions);
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(std::setvbuf(out, nullptr, _IONBF, 0), 0);
  EXPECT_FALSE(write_report(out, distinct_count));
  EXPECT_EQ(stream.taken, "6 ");
  // The tally was offered; the next line, 5 1, never was.
  EXPECT_NE(stream.refused.find("6\n"), std::string::npos);
  EXPECT_EQ(stream.refused.find('5'), std::string::npos) << "the report went on after the tally";
  std::fclose(out);
  release_tally_list();
  reset_record_storage();
}

}  // namespace
