/*
 * Checks TQuickSort, a bounded list of keys with a number attached, whose entries are counted from
 * 1. Sort orders a range by key, with direction 0 ascending and 1 descending. AddTop keeps only
 * the best entries up to a limit and does not sort them, so its tests compare the slots as they
 * stand.
 */
#include "reports/quick_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace kelvo {
namespace {

std::vector<std::pair<std::string, int64_t>> Contents(const TQuickSort& s) {
  std::vector<std::pair<std::string, int64_t>> out;
  for (uint16_t i = 1; i <= s.Count(); ++i) out.emplace_back(s.Entry(i).Key, s.Entry(i).Data);
  return out;
}

TEST(QuickSortTest, SortsBothDirectionsAsAPermutation) {
  std::mt19937 rng(7);
  for (uint8_t direction : {0, 1}) {
    for (int n : {0, 1, 2, 3, 17, 500}) {
      TQuickSort s;
      std::vector<std::string> keys;
      for (int i = 0; i < n; ++i) {
        // Few distinct keys, so runs of equal keys meet the partition.
        std::string key = std::to_string(rng() % 20);
        keys.push_back(key);
        // The data is the insertion number, so keys[data - 1] is the key an entry came with. The
        // order among equal keys is left open.
        ASSERT_TRUE(s.Add(key, i + 1));
      }
      // With no entries this is Sort(1, 0), an empty range that must do nothing.
      s.Sort(1, s.Count(), direction);
      std::vector<std::string> sorted;
      std::vector<int64_t> data;
      for (auto& [k, d] : Contents(s)) {
        sorted.push_back(k);
        data.push_back(d);
      }
      std::vector<std::string> want = keys;
      std::sort(want.begin(), want.end());
      if (direction == 1) std::reverse(want.begin(), want.end());
      EXPECT_EQ(sorted, want) << "n=" << n << " direction=" << int(direction);
      // Every entry kept its own data.
      for (size_t i = 0; i < data.size(); ++i) EXPECT_EQ(keys[data[i] - 1], sorted[i]);
    }
  }
}

TEST(QuickSortTest, KeysCompareAsUnsignedBytes) {
  TQuickSort s;
  // Byte 0x80 is 128 unsigned and sorts after "a" (97). As a signed char it would be -128 and come
  // first.
  s.Add("\x80", 1);
  s.Add("a", 2);
  s.Sort(1, 2, 0);
  EXPECT_EQ(s.Entry(1).Data, 2);
  EXPECT_EQ(s.Entry(2).Data, 1);
}

TEST(QuickSortTest, AddTopReplacesTheLastOfTheWeakestOnlyWhenBeaten) {
  // Descending: the weakest is the smallest key, the last of equals.
  TQuickSort down;
  down.AddTop("5", 1, 3, 1);
  down.AddTop("5", 2, 3, 1);
  down.AddTop("7", 3, 3, 1);
  down.AddTop("5", 4, 3, 1);  // equal to the weakest: no change
  EXPECT_EQ(Contents(down), (std::vector<std::pair<std::string, int64_t>>{
                                {"5", 1}, {"5", 2}, {"7", 3}}));
  // "6" beats the weakest key, "5". Of the two fives the later one, with data 2, gives way, and
  // the new entry takes its slot.
  down.AddTop("6", 5, 3, 1);
  EXPECT_EQ(Contents(down), (std::vector<std::pair<std::string, int64_t>>{
                                {"5", 1}, {"6", 5}, {"7", 3}}));

  // Ascending: the weakest is the greatest key.
  TQuickSort up;
  up.AddTop("5", 1, 2, 0);
  up.AddTop("5", 2, 2, 0);
  up.AddTop("9", 3, 2, 0);  // worse than both: dropped
  up.AddTop("4", 4, 2, 0);
  EXPECT_EQ(Contents(up), (std::vector<std::pair<std::string, int64_t>>{{"5", 1}, {"4", 4}}));

  TQuickSort none;
  // A limit of 0 keeps nothing, yet this does not count as a failure.
  EXPECT_TRUE(none.AddTop("1", 1, 0, 1));
  EXPECT_EQ(none.Count(), 0);
}

TEST(QuickSortTest, HoldsAtMostTheArraySize) {
  TQuickSort s;
  for (int i = 0; i < TQuickSort::kMaxEntries; ++i) ASSERT_TRUE(s.Add("k", i));
  // A full list refuses the entry and leaves the count as it was.
  EXPECT_FALSE(s.Add("k", 0));
  EXPECT_EQ(s.Count(), TQuickSort::kMaxEntries);
  s.Clear();
  EXPECT_EQ(s.Count(), 0);
}

}  // namespace
}  // namespace kelvo
