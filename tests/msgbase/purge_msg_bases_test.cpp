#include <gtest/gtest.h>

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

  FaultEnv faults;
  ScopedEnv use{&faults};
  MsgTree t;
};

TEST_F(PurgeMessageBasesTest, ByAgeThenByCountWithTheLogOfEach) {
  TMsgBaseRec age = t.AddBase("age", ntEchoMail, [](TMsgBaseRec& b) { b.MaxMsgsAge = 30; });
  TMsgBaseRec count = t.AddBase("count", ntLocal, [](TMsgBaseRec& b) { b.MaxMsgs = 3; });
  TMsgBaseRec both = t.AddBase("both", ntEchoMail, [](TMsgBaseRec& b) {
    b.MaxMsgsAge = 30;
    b.MaxMsgs = 1;
  });
  TMsgBaseRec none = t.AddBase("none", ntEchoMail);
  TMsgBaseRec fresh = t.AddBase("fresh", ntEchoMail, [](TMsgBaseRec& b) { b.MaxMsgs = 5; });
  // 31 days old, an old one deleted already, exactly 30 days, 400 days
  // (a date of another year), 29 days.
  t.Save(age, {WrittenOn(2026, 1, 29), WrittenOn(2025, 1, 1), WrittenOn(2026, 1, 30),
               WrittenOn(2025, 1, 25), WrittenOn(2026, 1, 31)});
  t.Delete(age, {2});
  // Five active messages and one deleted among the lowest.
  t.Save(count, std::vector<TestMsg>(6));
  t.Delete(count, {2});
  t.Save(both, {WrittenOn(2025, 12, 1), WrittenOn(2026, 2, 1), WrittenOn(2026, 2, 2)});
  t.Save(none, {WrittenOn(2020, 1, 1)});

  PurgeMessageBases();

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
  EXPECT_EQ(Numbers(count), (std::vector<uint32_t>{4, 5, 6}));
  EXPECT_EQ(Numbers(both), (std::vector<uint32_t>{3}));
  EXPECT_EQ(Numbers(none), (std::vector<uint32_t>{1}));
  // A record without JAM files gets an empty base.
  EXPECT_EQ(FileSizeOf(MsgBasePath(fresh) + ".jhr"), 1024);
  auto jam = OpenJamBase(MsgBasePath(age));
  ASSERT_TRUE(jam);
  EXPECT_EQ(jam->ActiveMsgCount(), 2u);
}

TEST_F(PurgeMessageBasesTest, WithoutBaseListNothingIsPurged) {
  PurgeMessageBases();
  EXPECT_EQ(t.Tree.ProcessLog(),
            (std::vector<std::string>{"Process: Purging Message Bases",
                                      "Results: Purged 0 messages"}));
}

}  // namespace
}  // namespace kelvo::test
