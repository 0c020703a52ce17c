// The program's storage for records: the heap.

#include "record_storage.h"

#include <cstdlib>

// Records live until the process ends; nothing frees them.
void *obtain_record_storage(std::size_t size) {
  return std::malloc(size);
}
