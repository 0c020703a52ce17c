#include "tally_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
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

TEST_F(TallyList, FirstRecordBecomesHeadAndLinksToItself) {
  tally(SIX);
  ASSERT_NE(census_list.head, nullptr);
  EXPECT_EQ(census_list.head->next, census_list.head);
  EXPECT_EQ(census_list.head->part_count, 1);
  EXPECT_EQ(census_list.head->parts[0], 6);
  EXPECT_EQ(census_list.head->tally, 1);
  EXPECT_EQ(distinct_count, 1);
}

TEST_F(TallyList, SecondPartitionIsLinkedBehindHead) {
  tally(SIX);
  partition_record *const head = census_list.head;
  tally(FOUR_TWO);
  EXPECT_EQ(census_list.head, head);
  ASSERT_NE(head->next, head);
  EXPECT_EQ(head->next->next, head);
  EXPECT_EQ(head->next->part_count, 2);
  EXPECT_EQ(distinct_count, 2);
}

TEST_F(TallyList, EachAppendGoesBehindTheLastRecord) {
  for (const partition &p : {SIX, FOUR_TWO, THREE_THREE, FOUR_ONE_ONE}) {
    tally(p);
  }
  const std::vector<held_record> expected = {{{6}, 1}, {{4, 2}, 1}, {{3, 3}, 1}, {{4, 1, 1}, 1}};
  EXPECT_EQ(walk_list(), expected);
  EXPECT_EQ(distinct_count, 4);
}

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
    [](const ::testing::TestParamInfo<distinct_pair> &info) { return info.param.name; });

TEST_F(TallyList, SlotsPastThePartCountTakeNoPartInTheMatch) {
  tally({2, {3, 3, 0, 0, 0, 0}});
  tally({2, {3, 3, 9, 9, 9, 9}});
  const std::vector<held_record> expected = {{{3, 3}, 2}};
  EXPECT_EQ(walk_list(), expected);
  EXPECT_EQ(distinct_count, 1);
}

TEST_F(TallyList, KnownPartitionRaisesOnlyItsTally) {
  for (const partition &p : {SIX, FOUR_TWO, THREE_THREE, THREE_THREE}) {
    tally(p);
  }
  partition_record *const head = census_list.head;
  tally(FOUR_TWO);
  const std::vector<held_record> expected = {{{6}, 1}, {{4, 2}, 2}, {{3, 3}, 2}};
  EXPECT_EQ(walk_list(), expected);
  EXPECT_EQ(census_list.head, head);
  EXPECT_EQ(distinct_count, 3);
}

TEST_F(TallyList, WalkVisitsRecordsInFirstMetOrderAndTalliesSumToCalls) {
  const partition kinds[] = {SIX, FOUR_TWO, THREE_THREE, FOUR_ONE_ONE, THREE_TWO_ONE};
  // A fixed, irregular sequence of calls from a small pseudo-random
  // generator, and the list it must leave behind.
  std::vector<std::int32_t> first_met_kinds;
  std::vector<std::int32_t> tallies(5, 0);
  const std::int32_t calls = 500;
  std::uint32_t state = 1;
  for (std::int32_t call = 0; call < calls; ++call) {
    state = state * 1103515245U + 12345U;
    const auto kind = static_cast<std::int32_t>((state >> 16U) % 5U);
    tally(kinds[kind]);
    if (std::find(first_met_kinds.begin(), first_met_kinds.end(), kind) == first_met_kinds.end()) {
      first_met_kinds.push_back(kind);
    }
    ++tallies[kind];
  }
  ASSERT_EQ(first_met_kinds.size(), 5U) << "the sequence must reach every partition";
  ASSERT_NE(first_met_kinds, (std::vector<std::int32_t>{0, 1, 2, 3, 4}))
      << "the first-met order must differ from the order of the kinds";
  std::vector<held_record> expected;
  for (const std::int32_t kind : first_met_kinds) {
    const partition &p = kinds[kind];
    expected.push_back(
        {std::vector<std::int32_t>(p.counts, p.counts + p.part_count), tallies[kind]});
  }
  const std::vector<held_record> held = walk_list();
  EXPECT_EQ(held, expected);
  std::int32_t tally_sum = 0;
  for (const held_record &record : held) {
    tally_sum += record.tally;
  }
  EXPECT_EQ(tally_sum, calls);
  EXPECT_EQ(distinct_count, static_cast<std::int32_t>(expected.size()));
}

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
