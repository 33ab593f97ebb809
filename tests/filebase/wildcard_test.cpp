/*
 * Compares masks with names from a table, and checks which masks IsCatchAllMask accepts.
 */
#include "filebase/wildcard.h"

#include <gtest/gtest.h>

namespace kelvo {
namespace {

TEST(WildcardTest, MatchesFromTheLeft) {
  struct Case {
    const char* mask;
    const char* name;
    bool ignore_case;
    bool match;
  };
  // A star in front of more mask ends at the first dot, with no second try further on: *.ZIP fails
  // on FILE.OLD.ZIP because .ZIP meets .OLD there. A star must also take at least one character,
  // and *X fails on X as nothing is left for the X. A ? that ends the mask takes the whole rest,
  // so FILE? matches FILE123 but not FILE.
  const Case cases[] = {
      {"*.ZIP", "FILE.ZIP", false, true},
      {"*.ZIP", "FILE.OLD.ZIP", false, false},
      {"*.ZIP", "file.zip", false, false},
      {"*.ZIP", "file.zip", true, true},
      {"*.*", "README", false, true},
      {"*", "ANY.THING", false, true},
      {"*", ".hidden", false, false},
      {"*X", "X", false, false},
      {"FILE?", "FILE1", false, true},
      {"FILE?", "FILE123", false, true},
      {"FILE?", "FILE", false, false},
      {"F?LE.ZIP", "FILE.ZIP", false, true},
      {"ABC", "ABC", false, true},
      {"ABC", "ABCD", false, false},
      {"ABC", "AB", false, false},
      {"NODELIST.*", "NODELIST.Z23", true, true},
      {"ABC", "", false, false},
      {"*.", "FILE.", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WildcardMatch(c.mask, c.name, c.ignore_case), c.match) << c.mask << " " << c.name;
  }
}

TEST(WildcardTest, CatchAllMasks) {
  for (const char* mask : {"*", "*.*", "?", "?*", "*.?"}) EXPECT_TRUE(IsCatchAllMask(mask)) << mask;
  for (const char* mask : {"*.ZIP", "NODELIST.*", "A*"}) EXPECT_FALSE(IsCatchAllMask(mask)) << mask;
}

}  // namespace
}  // namespace kelvo
