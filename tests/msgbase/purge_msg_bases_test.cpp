/*
 * Runs PurgeMessageBases over message bases built on disk and checks what it leaves: the process
 * log, the surviving message numbers, the header info's active count and, for damaged bases, the
 * files themselves. The fixture stops the local clock at a fixed day, so message ages come out the
 * same on every run. A test adds its base records, saves messages and perhaps damages the files,
 * and only then starts the purge, which takes its limits from those records. Results are read back
 * from the files afterwards, since the purge returns nothing that the tests look at.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/paths.h"
#include "msgbase/msg_tree.h"
#include "app/processes.h"
#include "support/fault_env.h"

namespace kelvo::test {
namespace {

class PurgeMessageBasesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Today is 2026-03-01 on the local clock.
    faults.SetLocalClock(CivilTime{2026, 3, 1, 9, 30, 0, 0}, 3600);
  }

  // The late hour matters: at 09:30 on 1 March a message of 29 January 23:59 is 30 full days and
  // some hours old, yet the log must say 31. Ages go by calendar date, not by elapsed hours.
  static TestMsg WrittenOn(uint16_t y, uint16_t m, uint16_t d) {
    TestMsg msg;
    msg.Written = {y, m, d, 23, 59, 0};
    return msg;
  }
  std::vector<uint32_t> Numbers(const TMsgBaseRec& b) {
    std::vector<uint32_t> n;
    for (const ReadMsg& m : t.Read(b)) n.push_back(m.number);
    return n;
  }

  // The order of these members counts. The fault environment must exist before its address is put
  // in use, and the tree comes last, so it is built and destroyed while the stopped clock is still
  // in force.
  FaultEnv faults;
  ScopedEnv use{&faults};
  MsgTree t;
};

TEST_F(PurgeMessageBasesTest, ByAgeThenByCountWithTheLogOfEach) {
  TMsgBaseRec age = t.AddBase("age", ntEchoMail, [](TMsgBaseRec& b) { b.MaxMsgsAge = 30; });
  TMsgBaseRec count = t.AddBase("count", ntLocal, [](TMsgBaseRec& b) { b.MaxMsgs = 3; });
  // With both limits set, age goes first and the count limit sees only what is left: message 1 is
  // 90 days old and goes, then 2 active against a maximum of 1 takes message 2.
  TMsgBaseRec both = t.AddBase("both", ntEchoMail, [](TMsgBaseRec& b) {
    b.MaxMsgsAge = 30;
    b.MaxMsgs = 1;
  });
  TMsgBaseRec none = t.AddBase("none", ntEchoMail);
  // Nothing is saved into this base before the purge, so the run itself has to create its files.
  TMsgBaseRec fresh = t.AddBase("fresh", ntEchoMail, [](TMsgBaseRec& b) { b.MaxMsgs = 5; });
  // 31 days old, an old one deleted already, exactly 30 days, 400 days
  // (a date of another year), 29 days.
  t.Save(age, {WrittenOn(2026, 1, 29), WrittenOn(2025, 1, 1), WrittenOn(2026, 1, 30),
               WrittenOn(2025, 1, 25), WrittenOn(2026, 1, 31)});
  // Message 2 is past the age limit too, but being deleted already it must be neither logged nor
  // counted again.
  t.Delete(age, {2});
  // Five active messages and one deleted among the lowest.
  t.Save(count, std::vector<TestMsg>(6));
  t.Delete(count, {2});
  t.Save(both, {WrittenOn(2025, 12, 1), WrittenOn(2026, 2, 1), WrittenOn(2026, 2, 2)});
  t.Save(none, {WrittenOn(2020, 1, 1)});

  PurgeMessageBases();

  // The whole log is compared, so the order of the bases and of the steps within each is fixed as
  // well. A base without limits gets no "Purge by" line, and the total is 2 + 2 + 2 + 0 + 0 = 6.
  EXPECT_EQ(t.Tree.ProcessLog(),
            (std::vector<std::string>{
                "Process: Purging Message Bases",
                "  Base age",
                "    Purge by age: 30",
                "    Purge #1 date 01/29/26 days 31",
                "    Purge #4 date 01/25/25 days 400",
                "    Purged 2",
                "  Base count",
                "    Purge by msgs: Max 3 Cur 5",
                "    Purge #1",
                "    Purge #3",
                "    Purged 2",
                "  Base both",
                "    Purge by age: 30",
                "    Purge #1 date 12/01/25 days 90",
                "    Purge by msgs: Max 1 Cur 2",
                "    Purge #2",
                "    Purged 2",
                "  Base none",
                "    Purged 0",
                "  Base fresh",
                "    Purge by msgs: Max 5 Cur 0",
                "    Purged 0",
                "Results: Purged 6 messages",
            }));
  EXPECT_EQ(Numbers(age), (std::vector<uint32_t>{3, 5}));
  // Five active less a maximum of 3 makes two to remove. The lowest active ones go, 1 and 3, and
  // the survivors keep their numbers because a purge does not renumber.
  EXPECT_EQ(Numbers(count), (std::vector<uint32_t>{4, 5, 6}));
  EXPECT_EQ(Numbers(both), (std::vector<uint32_t>{3}));
  EXPECT_EQ(Numbers(none), (std::vector<uint32_t>{1}));
  // A record without JAM files gets an empty base.
  EXPECT_EQ(FileSizeOf(MsgBasePath(fresh) + ".jhr"), 1024);
  auto jam = OpenJamBase(MsgBasePath(age));
  ASSERT_TRUE(jam);
  EXPECT_EQ(jam->ActiveMsgCount(), 2u);
}

// The header info's active count at offset 12 of ".jhr", as another tosser
// or a killed run left it.
void SetHeaderCount(const TMsgBaseRec& b, uint32_t count) {
  std::string jhr = ReadFileBytes(MsgBasePath(b) + ".jhr");
  // Overwrites four bytes in place, in the host's byte order, so the file must already hold its
  // header info. The index is untouched and from here on disagrees with the count.
  std::memcpy(&jhr[12], &count, 4);
  WriteFileBytes(MsgBasePath(b) + ".jhr", jhr);
}

// Going by the header would give a different result for each wrong count: 23 would remove three
// messages and 0 none.
TEST_F(PurgeMessageBasesTest, ByCountGoesByTheIndexAndCorrectsTheHeaderCount) {
  struct Case {
    uint32_t header_count;
    const char* what;
  };
  // 24 messages in each base and MaxMsgs 20: four go from each, whatever
  // its header claims.
  const Case cases[] = {{2408550385u, "a crashmail-tossed base's garbage"},
                        {23, "one short (a save killed before its header info)"},
                        {0, "none"},
                        {24, "right"}};
  std::vector<TMsgBaseRec> bases;
  for (const Case& c : cases) {
    bases.push_back(t.AddBase("count" + std::to_string(bases.size()), ntEchoMail,
                              [](TMsgBaseRec& r) { r.MaxMsgs = 20; }));
    t.Save(bases.back(), std::vector<TestMsg>(24));
    SetHeaderCount(bases.back(), c.header_count);
  }
  PurgeMessageBases();
  EXPECT_EQ(t.Tree.ResultLine(), "Results: Purged 16 messages");
  const std::vector<std::string> log = t.Tree.ProcessLog();
  for (size_t i = 0; i < bases.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    const std::vector<uint32_t> left = Numbers(bases[i]);
    ASSERT_EQ(left.size(), 20u);
    EXPECT_EQ(left.front(), 5u);
    auto jam = OpenJamBase(MsgBasePath(bases[i]));
    ASSERT_TRUE(jam);
    EXPECT_EQ(jam->ActiveMsgCount(), 20u);
    const std::string corrected = "    Header info counts " + std::to_string(cases[i].header_count) +
                                  " active messages, the index 24: corrected";
    // The line names the header's old count, which differs in each case, so a match in the shared
    // log can belong to one base only. A right count must log nothing.
    EXPECT_EQ(std::count(log.begin(), log.end(), corrected), cases[i].header_count == 24 ? 0 : 1);
  }
}

TEST_F(PurgeMessageBasesTest, ADeleteThatStoppedHalfWayIsFinishedNotPurgedAgain) {
  TMsgBaseRec b = t.AddBase("half", ntEchoMail, [](TMsgBaseRec& r) { r.MaxMsgs = 3; });
  t.Save(b, std::vector<TestMsg>(5));
  // Message 2's header is marked deleted; its index entry still points at
  // it, and the header info still counts it.
  const std::vector<TJamMsgHeader> headers = t.Headers(b);
  std::string jhr = ReadFileBytes(MsgBasePath(b) + ".jhr");
  // Headers lie one after another behind the header info, each followed by its subfields, so
  // skipping message 1's header and subfields lands on message 2's.
  size_t at = kJamHeaderInfoSize + kJamMsgHeaderSize + headers[0].SubfieldLen;
  TJamMsgHeader h = RecordAt<TJamMsgHeader>(jhr, at);
  ASSERT_EQ(h.MsgNum, 2u);
  h.Attribute |= kJamDeleted;
  std::memcpy(&jhr[at], &h, sizeof h);
  WriteFileBytes(MsgBasePath(b) + ".jhr", jhr);

  PurgeMessageBases();
  // One more (message 1) goes to reach 3; message 2 was gone already.
  EXPECT_EQ(Numbers(b), (std::vector<uint32_t>{3, 4, 5}));
  // Of five messages one is already marked deleted, which leaves four against a maximum of 3.
  // Counting message 2 as active would have removed two.
  EXPECT_EQ(t.Tree.ResultLine(), "Results: Purged 1 messages");
  const std::string jdx = ReadFileBytes(MsgBasePath(b) + ".jdx");
  // Index entries take 8 bytes each, so offset 8 is message 2's. The purge has to finish the
  // stopped delete by clearing this entry's header offset.
  EXPECT_EQ(RecordAt<TJamIndexRec>(jdx, 8).HdrOffset, kJamNoCrc);
  auto jam = OpenJamBase(MsgBasePath(b));
  ASSERT_TRUE(jam);
  EXPECT_EQ(jam->ActiveMsgCount(), 3u);
}

// A header file that is missing or short while the texts, the index or the
// last-read records hold data: the base is logged and left as it is, never
// made anew over its messages.
TEST_F(PurgeMessageBasesTest, ABaseWithoutItsHeaderInfoButWithDataIsLeftAlone) {
  struct Case {
    const char* what;
    // Takes the base's path without an extension and runs after the messages are saved.
    std::function<void(const std::string&)> damage;
  };
  const Case cases[] = {
      {"no .jhr", [](const std::string& p) { (void)DeleteFile(p + ".jhr"); }},
      {"a .jhr of 500 bytes",
       [](const std::string& p) {
         WriteFileBytes(p + ".jhr", ReadFileBytes(p + ".jhr").substr(0, 500));
       }},
      {"no .jhr, only last-read records",
       [](const std::string& p) {
         for (const char* ext : {".jhr", ".jdt", ".jdx"}) (void)DeleteFile(p + ext);
         WriteFileBytes(p + ".jlr", std::string(16, '\x01'));
       }},
  };
  const char* const exts[] = {".jhr", ".jdt", ".jdx", ".jlr"};
  // Each file by its size and a hash of its bytes, "none" when missing.
  auto files = [&](const std::string& path) {
    std::vector<std::string> out;
    for (const char* ext : exts) {
      out.push_back(FileExist(path + ext)
                        ? std::to_string(FileSizeOf(path + ext)) + "/" +
                              std::to_string(std::hash<std::string>{}(ReadFileBytes(path + ext)))
                        : "none");
    }
    return out;
  };
  std::vector<std::string> paths;
  std::vector<std::vector<std::string>> before;
  for (const Case& c : cases) {
    // Three messages against a maximum of 1 would lose two in an intact base, so a result of 0
    // shows that the base was skipped.
    TMsgBaseRec b = t.AddBase("hurt" + std::to_string(paths.size()), ntEchoMail,
                              [](TMsgBaseRec& r) { r.MaxMsgs = 1; });
    t.Save(b, std::vector<TestMsg>(3));
    paths.push_back(MsgBasePath(b));
    c.damage(paths.back());
    // Taken after the damage, so the later comparison also catches a missing file that the purge
    // created.
    before.push_back(files(paths.back()));
  }
  PurgeMessageBases();
  EXPECT_EQ(t.Tree.ResultLine(), "Results: Purged 0 messages");
  for (size_t i = 0; i < paths.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    EXPECT_EQ(files(paths[i]), before[i]);
    EXPECT_TRUE(t.Tree.LogHas("   Base " + paths[i] +
                              ": its .jhr is missing or damaged while its other files hold "
                              "data; left alone"));
  }
}

TEST_F(PurgeMessageBasesTest, WithoutBaseListNothingIsPurged) {
  PurgeMessageBases();
  EXPECT_EQ(t.Tree.ProcessLog(),
            (std::vector<std::string>{"Process: Purging Message Bases",
                                      "Results: Purged 0 messages"}));
}

}  // namespace
}  // namespace kelvo::test
