// The real kelvo program killed at every write of a pack: once Kelvo opens
// the base again it is the old base or the packed one, whole.
#include <gtest/gtest.h>

#include <string>

#include "msgbase/pack_fixture.h"
#include "support/kelvo_run.h"

namespace kelvo::test {
namespace {

class PackCrashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fido = MakeFiveMessageBase(t);
    AddFiveUsers(t);
    WriteConfig(t.Root() + kConfigFileName, Config);
    WriteFileBytes(t.Root() + "kelvo.ini", "[General]\r\nPackMessageBases=true\r\n");
  }

  KelvoRun Run(const std::string& faults) {
    return RunKelvo(t.Root(), "kelvo.ini -NOSCREEN", faults.empty() ? "" : "KELVO_FAULT=" + faults);
  }

  // Kills the pack after 0, 1, 2 ... writes until one run gets to its end;
  // each time the base must read back as the old one or the packed one.
  void KillAtEveryWrite(const std::string& more_faults) {
    const BaseFiles old(fido);
    const std::string old_state = Snapshot(t, fido);
    ASSERT_EQ(Run("").status, 0);
    const std::string new_state = Snapshot(t, fido);
    ASSERT_NE(old_state, new_state);

    int kills = 0, as_old = 0, as_new = 0;
    for (int n = 0; n < 2000; ++n) {
      old.Restore();
      KelvoRun r = Run("kill_after_writes:" + std::to_string(n) + more_faults);
      if (r.status == 0) break;
      ASSERT_EQ(r.status, 137) << "after " << n << " writes: " << r.out;
      ++kills;
      const std::string state = Snapshot(t, fido);
      if (state == old_state) {
        ++as_old;
      } else {
        ASSERT_EQ(state, new_state) << "killed after " << n << " writes";
        ++as_new;
      }
      if (n % 7 == 3) {
        // Kelvo runs again and packs: whatever the kill left is cleared up.
        ASSERT_EQ(Run("").status, 0);
        EXPECT_EQ(Snapshot(t, fido), new_state);
        EXPECT_TRUE(Leftovers(t.MsgsDir()).empty());
      }
    }
    EXPECT_GT(kills, 5);
    EXPECT_GT(as_old, 0);
    EXPECT_GT(as_new, 0);
  }

  MsgTree t;
  TMsgBaseRec fido;
};

TEST_F(PackCrashTest, KilledAtAnyWriteTheBaseIsOldOrNewWhole) { KillAtEveryWrite(""); }

// The scratch directory on another file system: the new files are copied
// beside the base, and a kill can fall in the middle of a copy.
TEST_F(PackCrashTest, KilledWhileCopyingFromAnotherFileSystem) {
  KillAtEveryWrite(",fail_rename_to:.new:17");
}

}  // namespace
}  // namespace kelvo::test
