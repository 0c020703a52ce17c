// Unit tests of the census run: each word's partition, the tallies and
// their order, the run without storage, and the report.

#include "census.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "tally_list_support.h"

namespace {

using parts_list = std::vector<std::int32_t>;

// Rewinds first, so the whole stream is read wherever the last write left it; the reposition is
// also what C requires between writing a stream and reading it back.
std::string read_all(std::FILE *file) {
  std::rewind(file);
  std::string text;
  // c stays an int until it has been compared with EOF, so a byte of 0xFF is not taken for the
  // end.
  for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) {
    text.push_back(static_cast<char>(c));
  }
  return text;
}

// Opens in binary mode, so line ends arrive untranslated for a byte comparison. A file that cannot
// be opened marks the test as failed and yields an empty string, and the caller runs on.
std::string read_file(const char *path) {
  std::FILE *file = std::fopen(path, "rb");
  if (file == nullptr) {
    ADD_FAILURE() << "cannot open " << path;
    return {};
  }
  std::string text = read_all(file);
  std::fclose(file);
  return text;
}

// Gives 1 for 0 as well, which the symbol choices need when a partition has as many blocks as
// there are symbols.
std::int64_t factorial(std::int64_t n) {
  return n <= 1 ? 1 : n * factorial(n - 1);
}

// Words with this partition: the ways to split the six positions into blocks
// of these sizes, times the ways to give the blocks distinct symbols.
std::int64_t words_with_partition(const parts_list &parts) {
  // For 2 2 2: 720 / 2 / 2 / 2 = 90 splits, 6 * 5 * 4 = 120 symbol choices, divided by 3! for the
  // three equal blocks = 20, so 1800 words.
  std::int64_t position_splits = factorial(WORD_LENGTH);
  std::map<std::int32_t, std::int64_t> equal_parts;
  for (const std::int32_t part : parts) {
    position_splits /= factorial(part);
    ++equal_parts[part];
  }
  const auto blocks = static_cast<std::int64_t>(parts.size());
  std::int64_t symbol_choices = factorial(ALPHABET_SIZE) / factorial(ALPHABET_SIZE - blocks);
  // Blocks of equal size can swap symbols and give a word that another split already counts, so
  // each group of equal parts is divided out.
  for (const auto &entry : equal_parts) {
    symbol_choices /= factorial(entry.second);
  }
  return position_splits * symbol_choices;
}

// Builds partitions by depth-first search. No part may exceed the one before it, so each partition
// comes out once, largest part first, the form the records hold.
std::vector<parts_list> all_partitions_of(std::int32_t total) {
  std::vector<parts_list> found;
  parts_list current;
  std::function<void(std::int32_t, std::int32_t)> extend = [&](std::int32_t left,
                                                               std::int32_t largest) {
    if (left == 0) {
      found.push_back(current);
      return;
    }
    // The cap is the smaller of what is left and the previous part: for a total of 6, after 4 the
    // next part starts at 2; after 2 it starts at 2 again, though 4 are left.
    for (std::int32_t part = std::min(left, largest); part >= 1; --part) {
      current.push_back(part);
      extend(left - part, part);
      current.pop_back();
    }
  };
  extend(total, total);
  return found;
}

// The first word of each partition, found by a second enumeration that spells
// each word out digit by digit.
std::map<parts_list, std::int32_t> first_words() {
  // The last position changes fastest, so index is the word read as a number in base
  // ALPHABET_SIZE.
  std::map<parts_list, std::int32_t> first;
  std::int32_t index = 0;
  std::int32_t word[WORD_LENGTH] = {};
  std::function<void(std::int32_t)> fill = [&](std::int32_t position) {
    if (position == WORD_LENGTH) {
      parts_list parts;
      for (std::int32_t symbol = 0; symbol < ALPHABET_SIZE; ++symbol) {
        const auto uses = static_cast<std::int32_t>(std::count(word, word + WORD_LENGTH, symbol));
        if (uses > 0) {
          parts.push_back(uses);
        }
      }
      // Sorting ascending through reverse iterators leaves the largest part first.
      std::sort(parts.rbegin(), parts.rend());
      // emplace keeps an entry that already exists, so the lowest index stays; index still
      // advances for every word, whether or not its partition is new.
      first.emplace(parts, index++);
      return;
    }
    for (std::int32_t symbol = 0; symbol < ALPHABET_SIZE; ++symbol) {
      word[position] = symbol;
      fill(position + 1);
    }
  };
  fill(0);
  return first;
}

struct word_case {
  std::int32_t word_index;
  parts_list partition;
};

class WordPartition : public ::testing::TestWithParam<word_case> {};

TEST_P(WordPartition, GivesTheSortedNonZeroCounts) {
  std::int32_t counts[ALPHABET_SIZE];
  const std::int32_t part_count = word_partition(GetParam().word_index, counts);
  // Fatal on a mismatch, because part_count then bounds the range read from counts.
  ASSERT_EQ(part_count, static_cast<std::int32_t>(GetParam().partition.size()));
  EXPECT_EQ(parts_list(counts, counts + part_count), GetParam().partition);
  for (std::int32_t slot = part_count; slot < ALPHABET_SIZE; ++slot) {
    EXPECT_EQ(counts[slot], 0) << "slot " << slot;
  }
}

// In base 6, word 44 is 000112 (3 2 1), 266 is 001122 (2 2 2) and 1865 is 012345 (six ones). Word
// 1000 is 004344, whose counts by symbol are 2, 1 and 3, so it needs the sort.
INSTANTIATE_TEST_SUITE_P(Words, WordPartition,
                         ::testing::Values(word_case{0, {6}}, word_case{WORD_COUNT - 1, {6}},
                                           word_case{1, {5, 1}}, word_case{44, {3, 2, 1}},
                                           word_case{1000, {3, 2, 1}}, word_case{266, {2, 2, 2}},
                                           word_case{1865, {1, 1, 1, 1, 1, 1}},
                                           word_case{7775, {5, 1}}),
                         [](const ::testing::TestParamInfo<word_case> &param_info) {
                           return "Word" + std::to_string(param_info.param.word_index);
                         });

class Census : public ::testing::Test {
 protected:
  // The list and the storage limit are global, so each test must hand them back empty and
  // unlimited; this also runs after a failed ASSERT.
  void TearDown() override {
    release_tally_list();
    reset_record_storage();
  }
};

TEST_F(Census, TalliesMatchTheCountOfWordsForEachPartition) {
  std::int32_t distinct_count = 0;
  ASSERT_TRUE(run_census(distinct_count));
  const std::vector<held_record> contents = walk_list();
  EXPECT_EQ(distinct_count, static_cast<std::int32_t>(contents.size()));
  std::int64_t tally_sum = 0;
  for (const held_record &record : contents) {
    EXPECT_EQ(record.tally, words_with_partition(record.parts))
        << ::testing::PrintToString(record.parts);
    tally_sum += record.tally;
  }
  // The words are split among the partitions, so the tallies must add up to all of them.
  EXPECT_EQ(tally_sum, WORD_COUNT);
}

TEST_F(Census, HoldsEveryPartitionOnceInFirstMetOrder) {
  std::int32_t distinct_count = 0;
  ASSERT_TRUE(run_census(distinct_count));
  const std::map<parts_list, std::int32_t> first = first_words();
  // The index goes first in the pair, so that sorting orders the partitions by the word that first
  // produces them.
  std::vector<std::pair<std::int32_t, parts_list>> by_first_word;
  for (const auto &entry : first) {
    by_first_word.emplace_back(entry.second, entry.first);
  }
  std::sort(by_first_word.begin(), by_first_word.end());
  std::vector<parts_list> expected_order;
  for (const auto &entry : by_first_word) {
    expected_order.push_back(entry.second);
  }
  std::vector<parts_list> held_order;
  for (const held_record &record : walk_list()) {
    held_order.push_back(record.parts);
  }
  EXPECT_EQ(held_order, expected_order);
  // Checks completeness against a list made without looking at words; a duplicate or missing
  // record would make the sorted lists differ.
  std::vector<parts_list> every_partition = all_partitions_of(WORD_LENGTH);
  std::sort(every_partition.begin(), every_partition.end());
  std::sort(held_order.begin(), held_order.end());
  EXPECT_EQ(held_order, every_partition);
}

// Storage for only so many records: the census stops at the first word
// whose partition needs one more, the list holding what the words before it
// made. Words 0 to 7 give 6, then 5 1 six times, then 4 2; word 8 is the
// first of 4 1 1.
struct storage_case {
  const char *name;
  std::int32_t records;
  std::vector<held_record> walk;
};

// A failing case is named, not dumped byte by byte.
void PrintTo(const storage_case &c, std::ostream *out) {
  *out << c.name;
}

// Deriving from Census brings its TearDown, which lifts the storage limit again.
class CensusWithoutStorage : public Census, public ::testing::WithParamInterface<storage_case> {};

TEST_P(CensusWithoutStorage, StopsAtTheFirstWordWithoutARecord) {
  limit_record_storage(GetParam().records);
  std::int32_t distinct_count = 0;
  EXPECT_FALSE(run_census(distinct_count));
  EXPECT_EQ(walk_list(), GetParam().walk);
  // Each record obtained raises the count by one, and the refused one must not.
  EXPECT_EQ(distinct_count, GetParam().records);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CensusWithoutStorage,
    ::testing::Values(storage_case{"NoneForTheFirstWord", 0, {}},
                      storage_case{
                          "NoneForTheFourthPartition", 3, {{{6}, 1}, {{5, 1}, 6}, {{4, 2}, 1}}}),
    [](const ::testing::TestParamInfo<storage_case> &param_info) { return param_info.param.name; });

TEST_F(Census, ReportIsWrittenByteForByte) {
  std::int32_t distinct_count = 0;
  ASSERT_TRUE(run_census(distinct_count));
  std::FILE *out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  EXPECT_TRUE(write_report(out, distinct_count));
  // tmpfile opens in binary mode too, so both sides are compared as raw bytes.
  EXPECT_EQ(read_all(out), read_file(CENSUS_EXPECTED_REPORT));
  std::fclose(out);
}

// A stream open only for reading refuses the report's very first write.
TEST_F(Census, ReportToAStreamThatTakesNoWriteFails) {
  std::int32_t distinct_count = 0;
  ASSERT_TRUE(run_census(distinct_count));
  std::FILE *read_only = std::fopen(CENSUS_EXPECTED_REPORT, "rb");
  ASSERT_NE(read_only, nullptr);
  EXPECT_FALSE(write_report(read_only, distinct_count));
  // The stream's own error flag shows that the failure came from a refused write.
  EXPECT_NE(std::ferror(read_only), 0);
  std::fclose(read_only);
}

}  // namespace
