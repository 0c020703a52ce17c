// The census run and its report, as the program entry calls them.

#ifndef CENSUS_CENSUS_H
#define CENSUS_CENSUS_H

#include <cstdint>
#include <cstdio>

#include "sizes.h"

// Fills counts with how often each symbol occurs in word word_index, sorted
// largest first, and returns the part count: the number of non-zero counts.
std::int32_t word_partition(std::int32_t word_index, std::int32_t counts[ALPHABET_SIZE]);

// Tallies the partition of every word, in word order, into the tally list.
// Returns false when the storage for a record cannot be obtained.
bool run_census(std::int32_t &distinct_count);

// Writes one line per record of the tally list, in list order, then the
// closing count. The list must hold at least one record, as it does after
// run_census. Returns false at the first write that fails; errno tells why.
// A stream may also hold back a failure until it is flushed.
bool write_report(std::FILE *out, std::int32_t distinct_count);

#endif
