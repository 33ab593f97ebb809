/*
 * Checks the text form of a four-part address, the parser that reads such text, and the lookup of
 * an address in a table. Parser results are compared through AddrToStr, so a fault in the
 * formatter also shows up as parser failures. The table given to SetAkaTable stays in force
 * between calls, which is why the lookup test sets it to null at its end.
 */
#include "common/net_address.h"

#include <gtest/gtest.h>

namespace kelvo {
namespace {

TEST(NetAddressTest, TextForm) {
  EXPECT_EQ(AddrToStr({2, 500, 10, 0}), "2:500/10");
  EXPECT_EQ(AddrToStr({2, 500, 10, 7}), "2:500/10.7");
  EXPECT_EQ(AddrToStr({65535, 65535, 65535, 65535}), "65535:65535/65535.65535");
  EXPECT_EQ(AddrToStr({}), "0:0/0");
}

TEST(NetAddressTest, StrToAddr) {
  // Seeded into the output before each parse, so a rejected text also proves that the caller's
  // address was left alone.
  const TNetAddress kUnchanged{9, 9, 9, 9};
  struct {
    const char* text;
    bool ok;
    TNetAddress result;
  } cases[] = {
      {"2:500/10", true, {2, 500, 10, 0}},
      {"2:500/10@net", true, {2, 500, 10, 0}},
      {"2:500/10.7", true, {2, 500, 10, 7}},
      {"2:500/10.7@fidonet.org", true, {2, 500, 10, 7}},
      {"2:500/10@fido/net.org", true, {2, 500, 10, 0}},
      {" 2 : 500 / 10 . 7 ", true, {2, 500, 10, 7}},
      {"2:x/10", true, {2, 0, 10, 0}},
      {"2:500/", true, {2, 500, 0, 0}},
      {"2:500/10.", true, {2, 500, 10, 0}},
      {"65535:65535/65535.65535", true, {65535, 65535, 65535, 65535}},
      {"500/10", false, kUnchanged},
      {"2/500:10", false, kUnchanged},
      {"2:500", false, kUnchanged},
      {"2:500@net/10", false, kUnchanged},  // the "/" is in the domain only
      {"", false, kUnchanged},
      {"65536:1/1", false, kUnchanged},
      {"1:1/1.70000", false, kUnchanged},
      {"1:1/99999999999999999999", false, kUnchanged},
      {"1:1/0000000000000000000000010", true, {1, 1, 10, 0}},
      {"1:+2/3", true, {1, 2, 3, 0}},
      {"-1:1/1", false, kUnchanged},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TNetAddress a = kUnchanged;
    EXPECT_EQ(StrToAddr(c.text, a), c.ok);
    EXPECT_EQ(AddrToStr(a), AddrToStr(c.result));
  }
}

TEST(NetAddressTest, FindAkaSkipsUnusedSlots) {
  EXPECT_EQ(FindAKA(2, 500, 10, 0), -1);  // no table yet
  TNetAddress table[kMaxAkas] = {};
  table[2] = {2, 500, 10, 0};
  table[4] = {2, 500, 10, 0};
  // Slots count from 0 but FindAKA answers from 1, so slot 29 is found as 30; subtract 1 before
  // indexing the table.
  table[29] = {21, 1, 100, 1};
  SetAkaTable(table);
  EXPECT_EQ(FindAKA(2, 500, 10, 0), 3);  // the smaller index of two
  EXPECT_EQ(FindAKA({21, 1, 100, 1}), 30);
  // The last part counts too: 21:1/100 does not match the stored 21:1/100.1.
  EXPECT_EQ(FindAKA(21, 1, 100, 0), -1);
  // A packet or TIC without a destination is not addressed to this system.
  EXPECT_EQ(FindAKA(0, 0, 0, 0), -1);
  SetAkaTable(nullptr);
  EXPECT_EQ(FindAKA(2, 500, 10, 0), -1);
}

}  // namespace
}  // namespace kelvo
