#ifndef CENSUS_CENSUS_H
#define CENSUS_CENSUS_H

#include <cstdint>
#include <cstdio>

#include "sizes.h"

// Fills counts with how often each symbol occurs in word word_index, sorted
// largest first, and returns the part count: the number of non-zero counts.
std::int32_t word_partition(std::int32_t word_index, std::int32_t counts[ALPHABET_SIZE]);

// Tallies the partition of every word, in word order. Returns false when the
// storage for a record cannot be obtained.
bool run_census(std::int32_t &distinct_count);

// Writes one line per record of the tally list, in list order, then the
// closing count. Returns false at the first write that fails; errno tells why.
bool write_report(std::FILE *out, std::int32_t distinct_count);

// States a failure on err in one line that names the program, and returns the
// exit status for it.
int report_failure(std::FILE *err, const char *what, int error_number);

// The run short of the key wait: the census, then its report on out, flushed.
// Returns 0, or the status of a failure already stated on err.
int print_census(std::FILE *out, std::FILE *err);

#endif
