#include "echomail/pkt_dupe.h"

#include <gtest/gtest.h>

#include <random>

#include "common/paths.h"
#include "support/fault_env.h"
#include "support/test_env.h"

namespace kelvo {
namespace {

TDupeKey Key(uint32_t n) { return {n * 2654435761u, n}; }

std::string KeysBytes(std::initializer_list<uint32_t> ns) {
  std::string s;
  for (uint32_t n : ns) {
    TDupeKey k = Key(n);
    s.append(reinterpret_cast<const char*>(&k), sizeof k);
  }
  return s;
}

class PktDupeTest : public ::testing::Test {
 protected:
  std::string File() const { return dir / "echodupes.dat"; }
  test::TempDir dir;
};

TEST_F(PktDupeTest, RingWrapsAndSavesOldestFirst) {
  {
    TPKTDupe ring(3, File());
    EXPECT_TRUE(test::ReadFileBytes(File()).empty());  // created empty
    EXPECT_FALSE(ring.IsDupe(Key(1)));
    for (uint32_t n : {1, 2, 3, 4}) ring.AddDupe(Key(n));
    EXPECT_EQ(ring.Count(), 3u);
    EXPECT_EQ(ring.Position(), 1u);
    EXPECT_EQ(ring.Slot(1), Key(4));
    EXPECT_FALSE(ring.IsDupe(Key(1)));
    for (uint32_t n : {2, 3, 4}) EXPECT_TRUE(ring.IsDupe(Key(n)));
    ASSERT_TRUE(ring.Save());
  }
  EXPECT_EQ(test::ReadFileBytes(File()), KeysBytes({2, 3, 4}));
  // After a reload the next key replaces the oldest one.
  TPKTDupe ring(3, File());
  EXPECT_EQ(ring.Count(), 3u);
  EXPECT_EQ(ring.Position(), 3u);
  ring.AddDupe(Key(5));
  EXPECT_FALSE(ring.IsDupe(Key(2)));
  for (uint32_t n : {3, 4, 5}) EXPECT_TRUE(ring.IsDupe(Key(n)));
}

TEST_F(PktDupeTest, CapacityLimits) {
  TPKTDupe big(1000000, File());
  EXPECT_EQ(big.Capacity(), kMaxDupeCapacity);

  test::WriteFileBytes(File(), KeysBytes({1, 2}));
  TPKTDupe none(0, File());
  none.AddDupe(Key(3));
  EXPECT_EQ(none.Count(), 0u);
  EXPECT_FALSE(none.IsDupe(Key(1)));
  EXPECT_FALSE(none.IsDupe(Key(3)));
}

TEST_F(PktDupeTest, LoadKeepsWholeKeysAndTheNewestAfterALowerCapacity) {
  test::WriteFileBytes(File(), KeysBytes({1, 2, 3, 4, 5}) + "xyz");
  TPKTDupe ring(3, File());
  EXPECT_EQ(ring.Count(), 3u);
  EXPECT_FALSE(ring.IsDupe(Key(2)));
  for (uint32_t n : {3, 4, 5}) EXPECT_TRUE(ring.IsDupe(Key(n)));
  ASSERT_TRUE(ring.Save());
  EXPECT_EQ(test::ReadFileBytes(File()), KeysBytes({3, 4, 5}));
}

// The index must answer exactly what a scan of the first Count slots does,
// through wraps, repeated keys and reloads.
TEST_F(PktDupeTest, IndexAnswersLikeTheScan) {
  std::mt19937 rng(11);
  const uint32_t kCap = 37;
  auto scan = [&](const TPKTDupe& ring, const TDupeKey& k) {
    for (uint32_t i = 1; i <= ring.Count(); ++i)
      if (ring.Slot(i) == k) return true;
    return false;
  };
  for (int run = 0; run < 4; ++run) {
    TPKTDupe ring(kCap, File());
    for (int step = 0; step < 500; ++step) {
      ring.AddDupe(Key(rng() % 60));  // repeats on purpose: the ring may hold a key twice
      for (uint32_t n = 0; n < 60; ++n) ASSERT_EQ(ring.IsDupe(Key(n)), scan(ring, Key(n))) << step;
    }
    ASSERT_TRUE(ring.Save());
  }
}

// Held keys count as added, with the slots they would take given up by the
// keys there, through wraps and runs of held keys longer than the ring; a
// commit leaves the ring as adding them one by one would.
TEST_F(PktDupeTest, HeldKeysAnswerAsIfAdded) {
  std::mt19937 rng(5);
  for (uint32_t cap : {1u, 3u, 37u}) {
    SCOPED_TRACE(cap);
    TPKTDupe held(cap, dir / "held.dat"), added(cap, dir / "added.dat");
    for (int step = 0; step < 600; ++step) {
      TDupeKey k = Key(rng() % 60);
      held.Hold(k);
      added.AddDupe(k);
      for (uint32_t n = 0; n < 60; ++n) ASSERT_EQ(held.IsDupe(Key(n)), added.IsDupe(Key(n))) << step;
      if (rng() % 25 == 0) {
        held.CommitHeld([](size_t) { return true; });
        ASSERT_EQ(held.Count(), added.Count());
        ASSERT_EQ(held.Position(), added.Position());
        for (uint32_t i = 1; i <= held.Count(); ++i) ASSERT_EQ(held.Slot(i), added.Slot(i));
      }
    }
  }
  // Those whose messages were not stored are dropped.
  TPKTDupe ring(5, File());
  for (uint32_t n : {1, 2, 3}) ring.Hold(Key(n));
  ring.CommitHeld([](size_t i) { return i != 1; });
  EXPECT_EQ(ring.HeldCount(), 0u);
  EXPECT_EQ(ring.Count(), 2u);
  EXPECT_TRUE(ring.IsDupe(Key(1)));
  EXPECT_FALSE(ring.IsDupe(Key(2)));
  EXPECT_TRUE(ring.IsDupe(Key(3)));
}

// Sync writes only the new slots, in place: the file holds every key added
// so far in slot order, through a wrap, without a Save.
TEST_F(PktDupeTest, SyncWritesTheNewSlotsInPlace) {
  FaultEnv env;
  test::ScopedEnv scoped(&env);
  {
    TPKTDupe ring(3, File());
    ring.AddDupe(Key(1));
    ring.AddDupe(Key(2));
    ASSERT_TRUE(ring.Sync());
    EXPECT_EQ(test::ReadFileBytes(File()), KeysBytes({1, 2}));
    for (uint32_t n : {3, 4}) ring.AddDupe(Key(n));
    ASSERT_TRUE(ring.Sync());
    EXPECT_EQ(test::ReadFileBytes(File()), KeysBytes({4, 2, 3}));
    // Five keys at once go round the ring further than it holds.
    for (uint32_t n : {5, 6, 7, 8, 9}) ring.AddDupe(Key(n));
    env.ResetCounters();
    ASSERT_TRUE(ring.Sync());
    EXPECT_EQ(env.Counters().bytes_written, 3 * 8);
  }  // dropped without Save, as a killed run would
  EXPECT_EQ(test::ReadFileBytes(File()), KeysBytes({7, 8, 9}));
  // A file longer than the ring is rewritten in slot order first.
  test::WriteFileBytes(File(), KeysBytes({1, 2, 3, 4}));
  TPKTDupe ring(2, File());
  ring.AddDupe(Key(5));
  ASSERT_TRUE(ring.Sync());
  EXPECT_EQ(test::ReadFileBytes(File()), KeysBytes({5, 4}));
}

TEST_F(PktDupeTest, AFailedSaveOrLoadNeverLosesTheStoredKeys) {
  std::string stored = KeysBytes({1, 2, 3});
  test::WriteFileBytes(File(), stored);
  FaultEnv env;
  test::ScopedEnv scoped(&env);
  env.InstantSleep(true);

  env.FailRenamesTo("echodupes.dat", kIoAccessDenied);
  {
    TPKTDupe ring(10, File());
    ring.AddDupe(Key(4));
    EXPECT_FALSE(ring.Save());
  }
  EXPECT_EQ(test::ReadFileBytes(File()), stored);
  EXPECT_FALSE(FileExist(File() + ".tmp"));

  env.ClearFaults();
  env.FailOpens("echodupes.dat", kIoAccessDenied);  // locked by another program beyond the retries
  {
    TPKTDupe ring(10, File());
    EXPECT_FALSE(ring.Loaded());
    EXPECT_FALSE(ring.IsDupe(Key(1)));
    ring.AddDupe(Key(4));
    EXPECT_FALSE(ring.Save());
  }
  env.ClearFaults();
  EXPECT_EQ(test::ReadFileBytes(File()), stored);
}

}  // namespace
}  // namespace kelvo
