// The tally list: its record, its four pointers and the tally of one
// partition.

#ifndef CENSUS_TALLY_LIST_H
#define CENSUS_TALLY_LIST_H

#include <cstdint>

#include "sizes.h"

// One distinct partition and the number of words that produced it.
// Only the first part_count slots of parts are ever written or read.
struct partition_record {
  std::int32_t part_count;
  std::int32_t parts[ALPHABET_SIZE];  // largest first
  std::int32_t tally;
  partition_record *next;  // the last record links back to head
};

// A circle of records in the order their partitions were first met.
struct tally_list {
  partition_record *head;    // the first record ever created; every walk begins and ends here
  partition_record *cursor;  // the walking pointer of the search, the tail walk and the report
  partition_record *newest;  // the record being appended, until it is linked
  partition_record *tail;    // the last record before an append, found afresh each time
};

extern tally_list census_list;

// Raises the tally of the record holding the partition counts[0..part_count-1],
// or appends a record for it and raises distinct_count; on an empty list, the
// record becomes head and distinct_count 1. Returns false, leaving the list
// as it was, when the storage for a new record cannot be obtained.
bool tally_partition(std::int32_t part_count, const std::int32_t counts[ALPHABET_SIZE],
                     std::int32_t &distinct_count);

#endif
