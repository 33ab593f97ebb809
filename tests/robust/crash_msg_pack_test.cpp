// A pack of message bases killed after each of its changes to the disk (a
// kill between two renames included), then run again: every base reads as
// one clean pack leaves it, no message is lost or stored twice, and nothing
// is left behind. Right after the kill, a base that Kelvo opens is either
// the old one or the packed one, whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "msgbase/msg_tree.h"
#include "msgbase/pack_fixture.h"
#include "robust/run_tree.h"

namespace kelvo::test {
namespace {

class CrashMsgPackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fido = MakeFiveMessageBase(t);
    AddFiveUsers(t);
    local = t.AddBase("local", ntLocal);
    std::vector<TestMsg> msgs(8);
    for (size_t i = 0; i < msgs.size(); ++i) {
      msgs[i].Subject = "Local " + std::to_string(i + 1);
      // Long enough that a text is written in several pieces.
      for (int l = 0; l < 40; ++l) msgs[i].Lines.push_back("Line " + std::to_string(l));
    }
    t.Save(local, msgs);
    t.Delete(local, {1, 4, 8});
    run.SetStandingFaults("clock:1767225600");  // the new bases' dates alike
    run.SetRunIni({"PackMessageBases"});
    run.WriteConfig();
    run.Save();
  }

  // The clean pack, which the sweeps compare every run with: the messages
  // that were not deleted, numbered from 1.
  void ExpectCleanPack() {
    ASSERT_EQ(t.Read(local).size(), 5u);
    EXPECT_EQ(t.Read(local)[0].subject, "Local 2");
    EXPECT_EQ(t.Read(local)[4].subject, "Local 7");
    ASSERT_EQ(t.Read(fido).size(), 3u);
  }

  MsgTree t;
  RunTree run{t.Tree.Root()};
  TMsgBaseRec fido, local;
};

TEST_F(CrashMsgPackTest, AKilledPackRunAgainKeepsEveryMessageOnce) {
  const std::string old_fido = Snapshot(t, fido), old_local = Snapshot(t, local);
  run.Restore();
  KelvoRun clean = run.Run();
  ASSERT_EQ(clean.status, 0) << clean.out;
  const std::string new_fido = Snapshot(t, fido), new_local = Snapshot(t, local);
  const auto packed = Snapshot(t.MsgsDir());
  ExpectCleanPack();
  if (HasFatalFailure()) return;

  const int64_t total = CountChanges(run);
  ASSERT_GT(total, 20);
  int as_new = 0;
  SweepKills(
      run, KillPoints(total, 150, 20),
      [&](int64_t) {
        EXPECT_EQ(SnapshotDiff(packed, Snapshot(t.MsgsDir())), "");
        EXPECT_EQ(Leftovers(t.MsgsDir()), std::vector<std::string>{});
      },
      [&](int64_t) {
        // What a reader finds before the next run: opening a base finishes
        // a replacement that was committed.
        const std::string f = Snapshot(t, fido), l = Snapshot(t, local);
        EXPECT_TRUE(f == old_fido || f == new_fido) << f;
        EXPECT_TRUE(l == old_local || l == new_local) << l;
        as_new += (f == new_fido) + (l == new_local);
      });
  EXPECT_GT(as_new, 0);
}

// A pack on a disk that fills up at each of its writes in turn, then run
// again with space back: the bases read as one clean pack leaves them and
// nothing is left behind; the run that failed said so (status 101) and left
// each base the old one or the packed one.
TEST_F(CrashMsgPackTest, APackOnAFullDiskRunAgainKeepsEveryMessageOnce) {
  const std::string old_fido = Snapshot(t, fido), old_local = Snapshot(t, local);
  run.Restore();
  ASSERT_EQ(run.Run().status, 0);
  const std::string new_fido = Snapshot(t, fido), new_local = Snapshot(t, local);
  const auto packed = Snapshot(t.MsgsDir());
  ExpectCleanPack();
  if (HasFatalFailure()) return;
  SweepFaults(
      run, {Fault::kFullDisk, "", 20, 5},
      [&](int64_t) {
        EXPECT_EQ(SnapshotDiff(packed, Snapshot(t.MsgsDir())), "");
        EXPECT_EQ(Leftovers(t.MsgsDir()), std::vector<std::string>{});
      },
      [&](int64_t, const KelvoRun&) {
        const std::string f = Snapshot(t, fido), l = Snapshot(t, local);
        EXPECT_TRUE(f == old_fido || f == new_fido) << f;
        EXPECT_TRUE(l == old_local || l == new_local) << l;
      });
}

// Two packs started together: one packs every base, the other leaves the
// BBS to it (or, started later, packs bases that hold nothing to drop);
// every base reads as one clean pack leaves it and the scratch directory
// holds nothing. (Two runs once emptied whole bases or merged one base into
// another, the second run's start emptying the first one's scratch
// directory under its pack.)
TEST_F(CrashMsgPackTest, TwoPacksStartedTogetherKeepEveryMessageOnce) {
  run.Restore();
  ASSERT_EQ(run.Run().status, 0);
  const auto packed = Snapshot(t.MsgsDir());
  ExpectCleanPack();
  if (HasFatalFailure()) return;
  RunTogetherTrials(run, 4, [&] {
    EXPECT_EQ(SnapshotDiff(packed, Snapshot(t.MsgsDir())), "");
    EXPECT_EQ(Leftovers(t.MsgsDir()), std::vector<std::string>{});
    EXPECT_EQ(t.Read(local).size(), 5u);
    EXPECT_EQ(t.Read(fido).size(), 3u);
  });
}

}  // namespace
}  // namespace kelvo::test
