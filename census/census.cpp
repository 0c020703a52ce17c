#include "census.h"

#include "tally_list.h"

namespace {

void sort_largest_first(std::int32_t counts[ALPHABET_SIZE]) {
  for (std::int32_t i = 0; i < ALPHABET_SIZE - 1; ++i) {
    for (std::int32_t j = i + 1; j < ALPHABET_SIZE; ++j) {
      if (counts[i] < counts[j]) {
        const std::int32_t larger = counts[j];
        counts[j] = counts[i];
        counts[i] = larger;
      }
    }
  }
}

}  // namespace

std::int32_t word_partition(std::int32_t word_index, std::int32_t counts[ALPHABET_SIZE]) {
  std::int32_t digits[WORD_LENGTH];
  std::int32_t remaining = word_index;
  for (std::int32_t k = 0; k < WORD_LENGTH; ++k) {
    digits[WORD_LENGTH - 1 - k] = remaining % ALPHABET_SIZE;
    remaining /= ALPHABET_SIZE;
  }
  for (std::int32_t symbol = 0; symbol < ALPHABET_SIZE; ++symbol) {
    counts[symbol] = 0;
  }
  for (const std::int32_t digit : digits) {
    ++counts[digit];
  }
  sort_largest_first(counts);
  std::int32_t part_count = 0;
  while (part_count < ALPHABET_SIZE && counts[part_count] != 0) {
    ++part_count;
  }
  return part_count;
}

// Stops at the first word whose new record cannot be stored.
bool run_census(std::int32_t &distinct_count) {
  std::int32_t counts[ALPHABET_SIZE];
  std::int32_t word_index = 0;
  while (word_index < WORD_COUNT) {
    const std::int32_t part_count = word_partition(word_index, counts);
    if (!tally_partition(part_count, counts, distinct_count)) {
      break;
    }
    ++word_index;
  }
  return word_index == WORD_COUNT;
}

bool write_report(std::FILE *out, std::int32_t distinct_count) {
  tally_list &list = census_list;
  list.cursor = list.head;
  do {
    for (std::int32_t slot = 0; slot < list.cursor->part_count; ++slot) {
      if (std::fprintf(out, "%d ", list.cursor->parts[slot]) < 0) {
        return false;
      }
    }
    // Width 15 and precision 0, which differs from plain %15d only for a
    // tally of 0 (all blanks); no tally is 0.
    if (std::fprintf(out, "%15.d\n", list.cursor->tally) < 0) {
      return false;
    }
    list.cursor = list.cursor->next;
  } while (list.cursor != list.head);
  return std::fprintf(out, "\nNumber of partitions = %d", distinct_count) >= 0;
}
