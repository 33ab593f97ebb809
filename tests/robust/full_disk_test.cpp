// A real full disk: the BBS's data directory on a small tmpfs that fills up
// while the mass upload lists a directory of many files (the log lies
// elsewhere). The run says so (WARNING, status 101, the listing it could
// not write), the listing stays whole, and with space back the next run
// lists the rest, every file once. Mounting needs root; without it the test
// is skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "robust/run_tree.h"
#include "support/listing_check.h"

namespace kelvo::test {
namespace {

class RealFullDiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (RunShell("mount -t tmpfs -o size=1m kelvo-full '" + tree.DataDir() + "' 2>&1", &why_) != 0) {
      GTEST_SKIP() << "cannot mount a tmpfs here (the test needs root): " << why_;
    }
    mounted_ = true;
  }
  void TearDown() override {
    if (mounted_) RunShell("umount '" + tree.DataDir() + "'");
  }
  // The data directory's size: what it holds now and `pages` pages more.
  bool Resize(int64_t pages) {
    const auto space = std::filesystem::space(tree.DataDir());
    const int64_t used = static_cast<int64_t>(space.capacity - space.free);
    return RunShell("mount -o remount,size=" + std::to_string(used + pages * 4096) + " '" +
                    tree.DataDir() + "'") == 0;
  }

  BbsTree tree;
  RunTree run{tree.Root()};
  std::string why_;
  bool mounted_ = false;
};

TEST_F(RealFullDiskTest, AMassUploadOnAFullDiskSaysSoAndTheNextRunListsTheRest) {
  TFileBaseRec base = tree.AddBase("uploads");
  std::vector<std::string> want;
  for (int i = 0; i < 300; ++i) {
    const std::string name = "FILE" + std::to_string(1000 + i) + ".ZIP";
    WriteFileBytes(base.Path.Str() + name, name);
    want.push_back(name + ": No Description");
  }
  run.SetRunIni({"MassUpload"}, "[MassUpload]\r\nimport_fileid=0\r\n");
  run.WriteConfig();
  // Room for a part of the new listing only (300 entries need some 50 KiB).
  ASSERT_TRUE(Resize(4));

  KelvoRun full = run.Run();
  const std::string log = run.KelvoLog();
  EXPECT_EQ(full.status, 101) << full.out << log;
  EXPECT_NE(log.find("  Cannot write the listing of uploads"), std::string::npos) << log;
  EXPECT_NE(log.find("Status: WARNING"), std::string::npos) << log;
  EXPECT_NE(log.find("Shutdown Disk write error (101)"), std::string::npos) << log;
  EXPECT_EQ(ListingFaults(base), "");
  const size_t first = ListedNames(base).size();
  EXPECT_GT(first, 0u);
  EXPECT_LT(first, want.size());

  ASSERT_TRUE(Resize(256));
  KelvoRun again = run.Run();
  EXPECT_EQ(again.status, 0) << again.out << run.KelvoLog();
  EXPECT_EQ(ListingFaults(base), "");
  std::vector<std::string> listed = ListedNames(base);
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, want);
}

}  // namespace
}  // namespace kelvo::test
