#include "record_storage.h"

// The program as it fares when the heap is exhausted before its first record.
void *obtain_record_storage(std::size_t /*size*/) {
  return nullptr;
}
