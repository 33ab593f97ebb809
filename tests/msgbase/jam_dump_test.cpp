/*
 * Runs the kelvo-data program on a three-message JAM base with one message deleted, and checks
 * that its dump shows the counters and the remaining messages but not the deleted one's sender.
 */
#include <gtest/gtest.h>

#include "msgbase/jam_test_util.h"

namespace kelvo {
namespace {

TEST(JamDumpTest, KelvoDataDumpShowsHeaderInfoAndEveryMessage) {
  test::TempDir dir;
  auto jam = test::NewJamBase(dir.Path(), "area");
  ASSERT_NE(jam, nullptr);
  for (int i = 1; i <= 3; ++i) {
    jam->BeginNewMsg();
    jam->SetMailKind(1);
    jam->SetLocalFlag(true);
    jam->SetFromName("Sender " + std::to_string(i));
    jam->SetToName("All");
    jam->SetSubject("Topic " + std::to_string(i));
    jam->SetOrigAddr({2, 500, 10, 0});
    jam->SetReplyTo(i == 3 ? 1 : 0);
    jam->PutKludge("\x01MSGID: 2:500/10 0000000" + std::to_string(i));
    jam->PutLine("Body of message " + std::to_string(i));
    ASSERT_EQ(jam->SaveNewMsg(-1), 0);
  }
  jam->SeekFromNumber(2);
  jam->LoadCurrentMsg();
  ASSERT_TRUE(jam->DeleteCurrent());
  // The dump is made by another process, so the base is closed before its files are read.
  jam->CloseBase();

  std::string out;
  ASSERT_EQ(test::RunShell(test::BinDir() + "kelvo-data dump '" + (dir / "area.jhr") + "'", &out), 0)
      << out;
  // Three saves and one deletion account for the totals: 3 - 1 = 2 active and 3 + 1 = 4 changes,
  // while the high number stays 3 because deleting does not renumber.
  for (const char* want : {
           "Active msgs:  2", "Mod counter:  4", "Base number:  1", "High number:  3",
           "#1  number 1  [Local TypeEcho]", "From:      Sender 1", "To:        All",
           "Subject:   Topic 1", "Orig:      2:500/10", "kludge | ^AMSGID: 2:500/10 00000001",
           "text   | Body of message 1", "#2  deleted or without a header",
           "#3  number 3  [Local TypeEcho]", "Replies:   to 1, first 0, next 0"}) {
    EXPECT_NE(out.find(want), std::string::npos) << want << "\n" << out;
  }
  EXPECT_EQ(out.find("Sender 2"), std::string::npos);
  // Any of the base's files names it.
  std::string by_index;
  ASSERT_EQ(test::RunShell(test::BinDir() + "kelvo-data dump '" + (dir / "area.jdx") + "'", &by_index), 0);
  EXPECT_EQ(by_index, out);
}

}  // namespace
}  // namespace kelvo
