// The storage of the tally list's records: a seam that a test replaces at
// link time.

#ifndef CENSUS_RECORD_STORAGE_H
#define CENSUS_RECORD_STORAGE_H

#include <cstddef>

// Storage for one record of the tally list, or null when there is none.
// The program's own, in record_storage.cpp, is the heap; a test links its own
// in place of that file.
void *obtain_record_storage(std::size_t size);

#endif
