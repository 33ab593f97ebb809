// A pack of file bases killed after each of its changes to the disk, then
// run again: the listings end as one clean pack leaves them (every entry
// that is not deleted still listed, with its own description and checksum),
// nothing is left behind, and no listed file is touched.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/paths.h"
#include "data/file_list.h"
#include "robust/run_tree.h"
#include "support/listing_check.h"

namespace kelvo::test {
namespace {

class CrashFilePackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"utils", "games"}) {
      TFileBaseRec base = tree.AddBase(name);
      const std::string dir = base.Path.Str();
      WriteFileBytes(dir + "A.ZIP", std::string(100, 'a'));
      WriteFileBytes(dir + "C.ZIP", std::string(300, 'c'));
      WriteFileBytes(dir + "E.ZIP", std::string(50, 'e'));
      tree.List(base, "A.ZIP", 100, {"First tool", "  two lines"});
      tree.List(base, "B.ZIP", 200, {"Deleted", "with", "three lines"}, flfDeleted);
      tree.List(base, "C.ZIP", 250, {"Size was wrong"});
      tree.List(base, "D.ZIP", 400, {"Gone from the disk"});
      tree.List(base, "E.ZIP", 50, {});
      tree.List(base, "F.ZIP", 10, {"Deleted too"}, flfDeleted);
    }
    run.SetRunIni({"PackFileBases"}, "[PackFileBases]\r\ncheck_files=true\r\n");
    run.WriteConfig();
    run.Save();
  }

  // What a clean pack makes of the fixture, so that the sweeps compare
  // against something known to be right.
  void ExpectCleanPack() {
    for (const TFileBaseRec& base : tree.Bases()) {
      std::vector<TFileListRec> listing = tree.Listing(base);
      ASSERT_EQ(listing.size(), 4u);
      EXPECT_EQ(listing[0].FileName.Str(), "A.ZIP");
      EXPECT_EQ(tree.Desc(base, listing[0]), (std::vector<std::string>{"First tool", "  two lines"}));
      EXPECT_EQ(listing[1].Size, 300);
      EXPECT_EQ(tree.Desc(base, listing[1]), std::vector<std::string>{"Size was wrong"});
      EXPECT_TRUE(listing[2].Flags & flfOffline);
      EXPECT_EQ(tree.Desc(base, listing[2]), std::vector<std::string>{"Gone from the disk"});
      EXPECT_EQ(listing[3].DescLines, 0);
      EXPECT_EQ(tree.Dfx(base).size(), 4u);
    }
  }

  BbsTree tree;
  RunTree run{tree.Root()};
};

TEST_F(CrashFilePackTest, AKilledPackRunAgainListsEveryFileOnce) {
  KelvoRun clean = run.Run();
  ASSERT_EQ(clean.status, 0) << clean.out;
  const auto want_data = Snapshot(tree.DataDir());
  const auto want_files = Snapshot(tree.Root() + "files/");
  ExpectCleanPack();
  if (HasFatalFailure()) return;

  const int64_t total = CountChanges(run);
  ASSERT_GT(total, 10);
  int committed = 0;  // kills between the commit and the last rename
  SweepKills(
      run, KillPoints(total, 200),
      [&](int64_t) {
        EXPECT_EQ(SnapshotDiff(want_data, Snapshot(tree.DataDir())), "");
        EXPECT_EQ(SnapshotDiff(want_files, Snapshot(tree.Root() + "files/")), "");
      },
      [&](int64_t) {
        for (const char* base : {"utils", "games"}) {
          if (FileExist(tree.DataDir() + base + ".lst.commit")) committed++;
        }
      });
  EXPECT_GE(committed, 6) << "every rename of both bases is a kill point";
}

// The disk of the listings fills up at each write of the pack in turn,
// then the pack runs again with space: the listings end as a clean pack
// leaves them, and in between each is whole for a reader.
TEST_F(CrashFilePackTest, AFullDiskPackRunAgainEndsAsACleanPack) {
  KelvoRun clean = run.Run();
  ASSERT_EQ(clean.status, 0) << clean.out;
  const auto want_data = Snapshot(tree.DataDir());
  const auto want_files = Snapshot(tree.Root() + "files/");
  ExpectCleanPack();
  if (HasFatalFailure()) return;
  SweepFaults(
      run, {Fault::kFullDisk, tree.DataDir(), 100, 5},
      [&](int64_t) {
        EXPECT_EQ(SnapshotDiff(want_data, Snapshot(tree.DataDir())), "");
        EXPECT_EQ(SnapshotDiff(want_files, Snapshot(tree.Root() + "files/")), "");
      },
      [&](int64_t, const KelvoRun&) {
        for (const TFileBaseRec& base : tree.Bases()) EXPECT_EQ(ListingFaults(base), "");
        EXPECT_NE(run.KelvoLog().find("Status: WARNING"), std::string::npos) << run.KelvoLog();
      });
}

}  // namespace
}  // namespace kelvo::test
