// What the tests and the benchmark need of the tally list beyond the
// program's own interface: a look at what it holds, a fresh start, and
// storage that is counted and can run dry.

#ifndef CENSUS_TESTS_TALLY_LIST_SUPPORT_H
#define CENSUS_TESTS_TALLY_LIST_SUPPORT_H

#include <cstdint>
#include <vector>

// One record as a walk from head finds it.
struct held_record {
  std::vector<std::int32_t> parts;
  std::int32_t tally;
  bool operator==(const held_record &other) const {
    return parts == other.parts && tally == other.tally;
  }
};

// The records in walk order, from head back to head. A walk that does not
// come back is cut off after more records than any test makes.
std::vector<held_record> walk_list();

// Frees every record and leaves the list empty, ready for another census.
void release_tally_list();

// Where the records of the tests and the benchmark come from: the heap,
// counted, and cut off on request so that a test sees storage run dry.
struct record_storage_use {
  std::int32_t records;
  std::int64_t bytes;
};
// After limit_record_storage(n), only n more records are obtained.
void limit_record_storage(std::int32_t records_left);
// No limit, and nothing counted yet.
void reset_record_storage();
record_storage_use record_storage_used();

#endif
