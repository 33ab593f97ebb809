/*
 * Checks sorting, searching and editing of a string list. Sorting is tested with hand-picked
 * lists, against std::sort on random ones, and on a part of a list. Most checks read the public
 * Items directly, so they pin the stored order as well as the results of the calls.
 */
#include "common/string_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace kelvo {
namespace {

// Direction 0 sorts upwards and 1 downwards. An empty list passes the range 0 to -1, which Sort
// has to accept.
std::vector<std::string> Sorted(std::vector<std::string> items, int direction) {
  TPDKStringList list;
  for (const std::string& s : items) list.Add(s);
  list.Sort(0, list.Count() - 1, direction);
  return list.Items;
}

TEST(StringListTest, SortsBytewiseEitherWay) {
  using V = std::vector<std::string>;
  EXPECT_EQ(Sorted({}, 0), V{});
  EXPECT_EQ(Sorted({"x"}, 0), V{"x"});
  // Bytes compare as unsigned: 0xE4 comes after "abc", where a signed comparison would put it
  // before "B".
  EXPECT_EQ(Sorted({"abc", "a", "B", "ab", "\xe4", ""}, 0),
            (V{"", "B", "a", "ab", "abc", "\xe4"}));
  EXPECT_EQ(Sorted({"kelvo.20261213.log", "kelvo.20261215.log", "kelvo.20261214.log"}, 1),
            (V{"kelvo.20261215.log", "kelvo.20261214.log", "kelvo.20261213.log"}));

  // Random lists with many equal entries agree with a reference sort.
  std::mt19937 rng(7);
  for (int round = 0; round < 200; ++round) {
    V items(rng() % 40);
    // One letter out of four repeated one to three times gives just 12 different strings, so a
    // list of 13 or more is bound to hold equal entries.
    for (std::string& s : items) s = std::string(1 + rng() % 3, static_cast<char>('a' + rng() % 4));
    V up = items, down = items;
    std::sort(up.begin(), up.end());
    std::sort(down.begin(), down.end(), std::greater<>());
    ASSERT_EQ(Sorted(items, 0), up);
    ASSERT_EQ(Sorted(items, 1), down);
  }
}

TEST(StringListTest, SortOfAPartOnlyTouchesThatPart) {
  TPDKStringList list;
  for (const char* s : {"z", "d", "c", "b", "a"}) list.Add(s);
  // Both ends are included: entries 1 to 3 are sorted, while "z" and "a" keep their places.
  list.Sort(1, 3, 0);
  EXPECT_EQ(list.Items, (std::vector<std::string>{"z", "b", "c", "d", "a"}));
  list.Sort(-5, 99, 0);  // a range past the list is held to it
  EXPECT_EQ(list.Items, (std::vector<std::string>{"a", "b", "c", "d", "z"}));
  list.Sort(0, 0, 1);
  EXPECT_EQ(list[0], "a");
}

TEST(StringListTest, SearchAddUniqueAndDelete) {
  TPDKStringList list;
  list.Add("abc");
  list.Add("def");
  EXPECT_EQ(list.IndexOf("ABC"), -1);
  EXPECT_EQ(list.IndexOf("def"), 1);
  EXPECT_EQ(list.AddUnique("abc"), 0);
  EXPECT_EQ(list.Count(), 2);
  // Here -1 means the string was new and has been appended, not that the call failed; a duplicate
  // gives the index of the existing entry.
  EXPECT_EQ(list.AddUnique("ghi"), -1);
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(list[2], "ghi");
  list.Delete(-1);
  // Count() is one past the last entry; deleting there or at -1 does nothing.
  list.Delete(list.Count());
  EXPECT_EQ(list.Count(), 3);
  list.Delete(0);
  EXPECT_EQ(list.Items, (std::vector<std::string>{"def", "ghi"}));
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

}  // namespace
}  // namespace kelvo
