#include "tally_list.h"

#include "record_storage.h"

tally_list census_list = {nullptr, nullptr, nullptr, nullptr};

namespace {

partition_record *obtain_record() {
  return static_cast<partition_record *>(obtain_record_storage(sizeof(partition_record)));
}

void fill_record(partition_record *record, std::int32_t part_count,
                 const std::int32_t counts[ALPHABET_SIZE]) {
  record->part_count = part_count;
  record->tally = 1;
  for (std::int32_t slot = 0; slot < part_count; ++slot) {
    record->parts[slot] = counts[slot];
  }
}

bool holds_partition(const partition_record *record, std::int32_t part_count,
                     const std::int32_t counts[ALPHABET_SIZE]) {
  if (record->part_count != part_count) {
    return false;
  }
  std::int32_t slot = 0;
  while (slot < part_count && record->parts[slot] == counts[slot]) {
    ++slot;
  }
  return slot == part_count;
}

bool create_first_record(std::int32_t part_count, const std::int32_t counts[ALPHABET_SIZE],
                         std::int32_t &distinct_count) {
  partition_record *first = obtain_record();
  if (first == nullptr) {
    return false;
  }
  census_list.head = first;
  fill_record(first, part_count, counts);
  distinct_count = 1;
  first->next = first;
  return true;
}

bool append_record(std::int32_t part_count, const std::int32_t counts[ALPHABET_SIZE],
                   std::int32_t &distinct_count) {
  tally_list &list = census_list;
  list.newest = obtain_record();
  if (list.newest == nullptr) {
    return false;
  }
  fill_record(list.newest, part_count, counts);
  list.newest->next = list.head;
  list.cursor = list.head;
  do {
    list.tail = list.cursor;
    list.cursor = list.tail->next;
  } while (list.cursor != list.head);
  ++distinct_count;
  list.tail->next = list.newest;
  return true;
}

}  // namespace

bool tally_partition(std::int32_t part_count, const std::int32_t counts[ALPHABET_SIZE],
                     std::int32_t &distinct_count) {
  tally_list &list = census_list;
  if (list.head == nullptr) {
    return create_first_record(part_count, counts, distinct_count);
  }
  // The search walks with its own copy of the cursor, which the compiler
  // keeps in a register instead of storing at every step; the program-wide
  // cursor is left where the walk stops, as every walk leaves it.
  partition_record *cursor = list.head;
  do {
    if (holds_partition(cursor, part_count, counts)) {
      list.cursor = cursor;
      ++cursor->tally;
      return true;
    }
    cursor = cursor->next;
  } while (cursor != list.head);
  list.cursor = cursor;
  return append_record(part_count, counts, distinct_count);
}
