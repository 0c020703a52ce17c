// Why a write of the report failed, and the file-size signal around the
// writing; each platform has a file of its own.

#ifndef CENSUS_WRITE_FAILURE_H
#define CENSUS_WRITE_FAILURE_H

// The errno value that best names why a write to standard output failed,
// given the one the C library left; 0 when neither says.
int write_failure_cause(int error_number);

// From the first call to the second, a write past the file-size limit fails
// like any other write (EFBIG), to be stated as such, where by default it
// would end the program without a word.
void begin_writing_report();
void end_writing_report();

#endif
