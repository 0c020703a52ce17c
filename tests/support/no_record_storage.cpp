// The program as it fares when the heap is exhausted before its first record.

#include "record_storage.h"

void *obtain_record_storage(std::size_t /*size*/) {
  return nullptr;
}
