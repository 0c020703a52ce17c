// Unit tests of the tally list: what sequences of tallies leave in it, and
// what a tally does without storage.

#include "tally_list.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <vector>

#include "tally_list_support.h"

namespace {

struct partition {
  std::int32_t part_count;
  std::int32_t counts[ALPHABET_SIZE];
};

class TallyList : public ::testing::Test {
 protected:
  void TearDown() override {
    release_tally_list();
    reset_record_storage();
  }

  void tally(const partition &p) {
    ASSERT_TRUE(tally_partition(p.part_count, p.counts, distinct_count));
  }

  std::int32_t distinct_count = -1;
};

const partition SIX = {1, {6, 0, 0, 0, 0, 0}};
const partition FOUR_TWO = {2, {4, 2, 0, 0, 0, 0}};
const partition THREE_THREE = {2, {3, 3, 0, 0, 0, 0}};
const partition FOUR_ONE_ONE = {3, {4, 1, 1, 0, 0, 0}};
const partition THREE_TWO_ONE = {3, {3, 2, 1, 0, 0, 0}};

// A sequence of partitions tallied from an empty list, and the list it must
// leave: its records from head round to head, and the count of distinct ones.
struct tally_case {
  const char *name;
  std::vector<partition> sequence;
  std::vector<held_record> walk;
  std::int32_t distinct_count;
};

// A failing case is named, not dumped byte by byte.
void PrintTo(const tally_case &c, std::ostream *out) {
  *out << c.name;
}

class TalliedSequences : public TallyList, public ::testing::WithParamInterface<tally_case> {};

TEST_P(TalliedSequences, LeaveTheirRecordsInFirstMetOrder) {
  partition_record *first_record = nullptr;
  for (const partition &p : GetParam().sequence) {
    tally(p);
    if (first_record == nullptr) {
      first_record = census_list.head;
    }
  }
  EXPECT_EQ(walk_list(), GetParam().walk);
  EXPECT_EQ(distinct_count, GetParam().distinct_count);
  EXPECT_EQ(census_list.head, first_record) << "head must stay the first record ever made";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TalliedSequences,
    ::testing::Values(
        tally_case{"FirstRecordBecomesHeadAndLinksToItself", {SIX}, {{{6}, 1}}, 1},
        tally_case{
            "SecondPartitionIsLinkedBehindHead", {SIX, FOUR_TWO}, {{{6}, 1}, {{4, 2}, 1}}, 2},
        tally_case{"EachAppendGoesBehindTheLastRecord",
                   {SIX, FOUR_TWO, THREE_THREE, FOUR_ONE_ONE},
                   {{{6}, 1}, {{4, 2}, 1}, {{3, 3}, 1}, {{4, 1, 1}, 1}},
                   4},
        // Slots past the part count take no part in the match.
        tally_case{"SlotsPastThePartCountAreIgnored",
                   {{2, {3, 3, 0, 0, 0, 0}}, {2, {3, 3, 9, 9, 9, 9}}},
                   {{{3, 3}, 2}},
                   1},
        tally_case{"KnownPartitionRaisesOnlyItsTally",
                   {SIX, FOUR_TWO, THREE_THREE, THREE_THREE, FOUR_TWO},
                   {{{6}, 1}, {{4, 2}, 2}, {{3, 3}, 2}},
                   3},
        // First met in an order of their own, each met again out of turn.
        tally_case{"IrregularSequence",
                   {FOUR_TWO, SIX, FOUR_TWO, THREE_TWO_ONE, SIX, THREE_THREE, FOUR_TWO,
                    FOUR_ONE_ONE, THREE_TWO_ONE, FOUR_TWO, THREE_THREE, SIX},
                   {{{4, 2}, 4}, {{6}, 3}, {{3, 2, 1}, 2}, {{3, 3}, 2}, {{4, 1, 1}, 1}},
                   5}),
    [](const ::testing::TestParamInfo<tally_case> &param_info) { return param_info.param.name; });

struct distinct_pair {
  const char *name;
  partition first;
  partition second;
};

class DistinctPartitions : public TallyList, public ::testing::WithParamInterface<distinct_pair> {};

TEST_P(DistinctPartitions, GetRecordsOfTheirOwn) {
  tally(GetParam().first);
  tally(GetParam().second);
  EXPECT_EQ(distinct_count, 2);
  const std::vector<held_record> held = walk_list();
  ASSERT_EQ(held.size(), 2U);
  EXPECT_EQ(held[0].tally, 1);
  EXPECT_EQ(held[1].tally, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DistinctPartitions,
    ::testing::Values(
        distinct_pair{"FourTwoAgainstThreeThree", FOUR_TWO, THREE_THREE},
        distinct_pair{"FourOneOneAgainstThreeTwoOne", FOUR_ONE_ONE, THREE_TWO_ONE},
        // Same part count and first part: the match reads every slot.
        distinct_pair{
            "DifferOnlyInTheSecondPart", {3, {3, 2, 1, 0, 0, 0}}, {3, {3, 1, 1, 0, 0, 0}}},
        distinct_pair{
            "DifferOnlyInTheLastOfSixParts", {6, {1, 1, 1, 1, 1, 1}}, {6, {1, 1, 1, 1, 1, 2}}},
        distinct_pair{"DifferOnlyInTheFirstPart", {3, {2, 1, 1, 0, 0, 0}}, {3, {3, 1, 1, 0, 0, 0}}},
        // The same six counts, read to different lengths.
        distinct_pair{"ShorterPartCountSameFirstParts", {2, {4, 1, 1, 0, 0, 0}}, FOUR_ONE_ONE},
        distinct_pair{"LongerPartCountSameFirstParts", {1, {3, 3, 0, 0, 0, 0}}, THREE_THREE}),
    [](const ::testing::TestParamInfo<distinct_pair> &param_info) {
      return param_info.param.name;
    });

TEST_F(TallyList, FirstRecordWithoutStorageLeavesTheListEmpty) {
  limit_record_storage(0);
  EXPECT_FALSE(tally_partition(SIX.part_count, SIX.counts, distinct_count));
  EXPECT_EQ(census_list.head, nullptr);
  EXPECT_EQ(distinct_count, -1);
}

TEST_F(TallyList, AppendWithoutStorageLeavesTheListAsItWas) {
  limit_record_storage(2);
  tally(SIX);
  tally(FOUR_TWO);
  EXPECT_FALSE(tally_partition(THREE_THREE.part_count, THREE_THREE.counts, distinct_count));
  const std::vector<held_record> expected = {{{6}, 1}, {{4, 2}, 1}};
  EXPECT_EQ(walk_list(), expected);
  EXPECT_EQ(distinct_count, 2);
  // A partition already held still needs no storage.
  tally(SIX);
  EXPECT_EQ(census_list.head->tally, 2);
}

}  // namespace
