#ifndef CENSUS_WRITE_FAILURE_H
#define CENSUS_WRITE_FAILURE_H

// The errno value that best names why a write to standard output failed,
// given the one the C library left; 0 when neither says.
int write_failure_cause(int error_number);

#endif
