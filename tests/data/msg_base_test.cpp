/*
 * Covers the message base file: choosing a free index, finding a base by index, tag, file name or
 * netmail zone, and appending a record. Each test writes its own records first, except where the
 * missing file is the case under test. Lookups fill the caller's record on success, and a failed
 * tag lookup must leave it alone.
 */
#include "data/msg_base.h"

#include "data/data_files.h"
#include "data_fixture.h"

namespace kelvo::test {
namespace {

// The file name follows from the index, so Base(4, ...) is "base4". aka counts from 1: 1 means
// Config.NetAddress[0].
TMsgBaseRec Base(uint16_t index, const std::string& tag, uint8_t net_type = ntEchoMail,
                 uint8_t aka = 1) {
  TMsgBaseRec r{};
  r.Index = index;
  r.EchoTag = tag;
  r.FileName = "base" + std::to_string(index);
  r.NetType = net_type;
  r.NetAddrIndex = aka;
  return r;
}

using MsgBaseTest = DataDirTest;

// The search starts at the number of records. With 0, 1 and 3 the count is 3, which is taken, so 4
// results; with 7 and 9 the count 2 is free at once.
TEST_F(MsgBaseTest, NextIndexIsLowestFreeNotBelowCount) {
  EXPECT_EQ(NextMsgBaseIndex(), 0);  // no file
  WriteRecords<TMsgBaseRec>(kMsgBasesFile, {});
  EXPECT_EQ(NextMsgBaseIndex(), 0);
  WriteRecords(kMsgBasesFile, std::vector{Base(0, ""), Base(1, ""), Base(3, "")});
  EXPECT_EQ(NextMsgBaseIndex(), 4);
  WriteRecords(kMsgBasesFile, std::vector{Base(7, ""), Base(9, "")});
  EXPECT_EQ(NextMsgBaseIndex(), 2);
}

TEST_F(MsgBaseTest, LookupsByIndexTagAndFileName) {
  TMsgBaseRec local = Base(4, "", ntLocal);
  TMsgBaseRec lower = Base(5, "fido.test");
  TMsgBaseRec dupe = Base(5, "OTHER");
  WriteRecords(kMsgBasesFile, std::vector{local, lower, dupe});

  TMsgBaseRec out{};
  // The result is the record's position in the file counted from 0, not its index, and -1 for a
  // miss.
  EXPECT_EQ(FindMsgBaseByIndex(5, out), 1);  // the first of two with the index
  EXPECT_EQ(out.EchoTag.Str(), "fido.test");
  EXPECT_EQ(FindMsgBaseByIndex(6, out), -1);

  out.Index = 999;
  EXPECT_FALSE(FindMsgBaseByTag("fido.test", out));  // the caller's tag is not upper-cased
  EXPECT_EQ(+out.Index, 999);
  EXPECT_TRUE(FindMsgBaseByTag("FIDO.TEST", out));
  EXPECT_EQ(+out.Index, 5);
  // The local base has no tag: an empty tag names no area at all.
  out.Index = 999;
  EXPECT_FALSE(FindMsgBaseByTag("", out));
  EXPECT_EQ(+out.Index, 999);

  // File names are compared without regard to case: "BASE4" finds "base4".
  EXPECT_TRUE(MsgBaseFileExists("BASE4"));
  EXPECT_FALSE(MsgBaseFileExists("base6"));
}

TEST_F(MsgBaseTest, MissingFileFindsNothing) {
  TMsgBaseRec out{};
  EXPECT_EQ(FindMsgBaseByIndex(0, out), -1);
  EXPECT_FALSE(FindMsgBaseByTag("X", out));
  EXPECT_FALSE(MsgBaseFileExists("x"));
  EXPECT_FALSE(FindNetmailBase(2, out));
}

TEST_F(MsgBaseTest, NetmailBaseForZoneElseLastOne) {
  Config.NetAddress[0] = {1, 100, 1, 0};
  Config.NetAddress[1] = {2, 500, 1, 0};
  Config.NetAddress[29] = {3, 600, 1, 0};
  WriteRecords(kMsgBasesFile,
               std::vector{Base(0, "E", ntEchoMail, 2), Base(1, "", ntNetMail, 1),
                           Base(2, "", ntNetMail, 30), Base(3, "", ntNetMail, 0)});
  TMsgBaseRec out{};
  // Slot 30 is NetAddress[29], in zone 3, so base 2 is found.
  ASSERT_TRUE(FindNetmailBase(3, out));  // slot 30 is reachable
  EXPECT_EQ(+out.Index, 2);
  ASSERT_TRUE(FindNetmailBase(1, out));
  EXPECT_EQ(+out.Index, 1);
  // Base 0 has an address in zone 2 but is echo mail, so it does not count.
  ASSERT_TRUE(FindNetmailBase(2, out));  // no netmail base in zone 2: the last one
  EXPECT_EQ(+out.Index, 3);
}

TEST_F(MsgBaseTest, AppendStampsCreatedAndKeepsEveryByte) {
  WriteRecords(kMsgBasesFile, std::vector{Base(0, "A")});
  TMsgBaseRec rec = Base(1, "B");
  // A nonzero pattern in the reserved bytes makes it visible if the append drops them.
  std::memset(rec.Reserved611, 0xA5, sizeof rec.Reserved611);
  ASSERT_TRUE(AppendMsgBase(rec));
  EXPECT_NE(+rec.Created, 0u);
  auto recs = ReadRecords<TMsgBaseRec>(kMsgBasesFile);
  ASSERT_EQ(recs.size(), 2u);
  // The stamp is set in the caller's record too, so the whole record can be compared with the
  // file.
  EXPECT_EQ(std::memcmp(&recs[1], &rec, sizeof rec), 0);
}

}  // namespace
}  // namespace kelvo::test
