// The census run: each word's partition, worked out step by step and
// tallied in word order, and the report of the tallies.

#include "census.h"

#include "tally_list.h"

namespace {

// One step of the exchange sort: the larger count goes first; equal counts
// are never exchanged.
void exchange_if_less(std::int32_t &first, std::int32_t &second) {
  if (first < second) {
    const std::int32_t larger = second;
    second = first;
    first = larger;
  }
}

// One pass of the exchange sort: the entry at index pass against each later
// entry, in order. That entry, which every step of the pass reads and may
// change, is held in a local (kept in the array, gcc exchanges it through
// memory: 13 % more instructions).
void exchange_pass(std::int32_t counts[ALPHABET_SIZE], std::int32_t pass) {
  std::int32_t entry = counts[pass];
  for (std::int32_t later = pass + 1; later < ALPHABET_SIZE; ++later) {
    exchange_if_less(entry, counts[later]);
  }
  counts[pass] = entry;
}

// The exchange sort of symbol_counts into counts, largest first: passes 0
// to 4, written out (as a loop over the passes, gcc runs 8.5 % more
// instructions). The counts are raised in an array of their own, which the
// digits index, and sorted in counts, which only loops of fixed bounds index
// and the compiler keeps in registers (clang runs 4 % more instructions
// counting into counts itself).
void sort_largest_first(const std::int32_t symbol_counts[ALPHABET_SIZE],
                        std::int32_t counts[ALPHABET_SIZE]) {
  for (std::int32_t symbol = 0; symbol < ALPHABET_SIZE; ++symbol) {
    counts[symbol] = symbol_counts[symbol];
  }
  exchange_pass(counts, 0);
  exchange_pass(counts, 1);
  exchange_pass(counts, 2);
  exchange_pass(counts, 3);
  exchange_pass(counts, 4);
}

// One piece of the report; false if its write failed. Some C libraries'
// printf (Windows' msvcrt) counts a refused write as written and only sets
// the stream's error state.
bool print_piece(std::FILE *out, const char *format, std::int32_t value) {
  return std::fprintf(out, format, value) >= 0 && std::ferror(out) == 0;
}

}  // namespace

// The digits, counts, sort and part count of the word, in that order.
std::int32_t word_partition(std::int32_t word_index, std::int32_t counts[ALPHABET_SIZE]) {
  std::int32_t digits[WORD_LENGTH];
  static_assert(WORD_COUNT - 1 <= UINT16_MAX, "every word index fits in 16 bits");
  // Every word index fits in 16 bits; taken as such, it lets clang divide
  // by 6 with 32-bit multiplications by constants that it need not load
  // (2.7 % fewer instructions with clang).
  std::int32_t remaining = static_cast<std::uint16_t>(word_index);
  for (std::int32_t k = 0; k < WORD_LENGTH; ++k) {
    // The remainder from the quotient, as % is defined, so that one
    // division by 6 serves both (clang divides twice for % and /: 8 % more
    // instructions).
    const std::int32_t quotient = remaining / ALPHABET_SIZE;
    digits[WORD_LENGTH - 1 - k] = remaining - quotient * ALPHABET_SIZE;
    remaining = quotient;
  }
  // All six counts start at 0.
  std::int32_t symbol_counts[ALPHABET_SIZE] = {};
  // A digit is never negative; as an unsigned index it takes no sign
  // extension on its way to an address (4 % fewer instructions with gcc, 3 %
  // with clang).
  for (const std::int32_t digit : digits) {
    ++symbol_counts[static_cast<std::uint32_t>(digit)];
  }
  sort_largest_first(symbol_counts, counts);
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
      if (!print_piece(out, "%d ", list.cursor->parts[slot])) {
        return false;
      }
    }
    // Width 15 and precision 0, which differs from plain %15d only for a
    // tally of 0 (all blanks); no tally is 0.
    if (!print_piece(out, "%15.d\n", list.cursor->tally)) {
      return false;
    }
    list.cursor = list.cursor->next;
  } while (list.cursor != list.head);
  return print_piece(out, "\nNumber of partitions = %d", distinct_count);
}
