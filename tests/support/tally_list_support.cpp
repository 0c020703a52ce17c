// The tally list as the tests and the benchmark look at it, release it and
// count or cut off its storage.

#include "tally_list_support.h"

#include <cstdlib>

#include "record_storage.h"
#include "tally_list.h"

namespace {

// A census makes 11 records; a walk longer than this has lost its way back
// to head, and what it returns then matches no expected list.
constexpr std::size_t RUNAWAY_WALK = 100;

constexpr std::int32_t NO_LIMIT = -1;
std::int32_t records_left = NO_LIMIT;
record_storage_use used = {0, 0};

}  // namespace

std::vector<held_record> walk_list() {
  std::vector<held_record> held;
  const partition_record *record = census_list.head;
  if (record == nullptr) {
    return held;
  }
  do {
    held.push_back({std::vector<std::int32_t>(record->parts, record->parts + record->part_count),
                    record->tally});
    record = record->next;
  } while (record != census_list.head && held.size() <= RUNAWAY_WALK);
  return held;
}

void release_tally_list() {
  tally_list &list = census_list;
  if (list.head != nullptr) {
    list.cursor = list.head->next;
    while (list.cursor != list.head) {
      partition_record *following = list.cursor->next;
      std::free(list.cursor);
      list.cursor = following;
    }
    std::free(list.head);
  }
  list = tally_list{nullptr, nullptr, nullptr, nullptr};
}

void limit_record_storage(std::int32_t records) {
  records_left = records;
}

void reset_record_storage() {
  records_left = NO_LIMIT;
  used = {0, 0};
}

record_storage_use record_storage_used() {
  return used;
}

void *obtain_record_storage(std::size_t size) {
  if (records_left == 0) {
    return nullptr;
  }
  if (records_left > 0) {
    --records_left;
  }
  ++used.records;
  used.bytes += static_cast<std::int64_t>(size);
  return std::malloc(size);
}
