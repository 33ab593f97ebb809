// An import of FILES.BBS lists killed after each of its changes to the
// disk, then run again: every named file ends up listed once with its
// description. (The ".dfx" value of an entry once reached the disk before
// the entry, which was still in its buffer; after a kill the next run took
// the file for one already listed and never listed it.)
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/paths.h"
#include "data/file_base.h"
#include "data/file_list.h"
#include "robust/run_tree.h"
#include "support/listing_check.h"

namespace kelvo::test {
namespace {

class CrashFilesBbsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base = tree.AddBase("utils");
    const std::string dir = base.Path.Str();
    std::string list;
    for (int i = 1; i <= 4; ++i) {
      const std::string name = "TOOL" + std::to_string(i) + ".ZIP";
      WriteFileBytes(dir + name, std::string(100 * i, 'a'));
      list += name + "  Tool number " + std::to_string(i) + "\r\n";
    }
    WriteFileBytes(dir + "FILES.BBS", list);
    run.SetRunIni({"Import_FILES.BBS"}, "[Import_FILES.BBS]\r\ndelete_after=true\r\n");
    run.WriteConfig();
    run.Save();
  }

  std::vector<std::string> Listed() {
    std::vector<std::string> names;
    for (const TFileListRec& e : tree.Listing(base)) {
      const std::vector<std::string> desc = tree.Desc(base, e);
      names.push_back(e.FileName.Str() + ": " + (desc.empty() ? "" : desc[0]));
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  BbsTree tree;
  RunTree run{tree.Root()};
  TFileBaseRec base;
};

TEST_F(CrashFilesBbsTest, AKilledImportRunAgainListsEveryFileOnce) {
  KelvoRun clean = run.Run();
  ASSERT_EQ(clean.status, 0) << clean.out;
  const std::vector<std::string> want = {"TOOL1.ZIP: Tool number 1", "TOOL2.ZIP: Tool number 2",
                                         "TOOL3.ZIP: Tool number 3", "TOOL4.ZIP: Tool number 4"};
  ASSERT_EQ(Listed(), want) << run.KelvoLog();

  const int64_t total = CountChanges(run);
  ASSERT_GT(total, 4);
  SweepKills(run, KillPoints(total, 100), [&](int64_t) {
    EXPECT_EQ(Listed(), want);
    // Each value stands at its entry's place; a kill may have cut off the
    // last one (the checks read the entries past the end), which the next
    // add fills in.
    const std::vector<TFileListRec> listing = tree.Listing(base);
    const std::vector<uint64_t> dfx = tree.Dfx(base);
    EXPECT_GE(dfx.size() + 1, listing.size());
    for (size_t i = 0; i < dfx.size() && i < listing.size(); ++i) {
      EXPECT_EQ(dfx[i], FileNameCrc(listing[i].FileName.Str())) << i;
    }
  });
}

// The disk fills up at each write of the import in turn, then the import
// runs again with space: every file listed once, with its description, in
// a listing an outside reader takes whole. (A torn entry once stayed at
// the end of ".dir", and the rerun appended behind it: every later entry
// was read shifted, with garbage names and descriptions.)
TEST_F(CrashFilesBbsTest, AFullDiskImportRunAgainListsEveryFileOnce) {
  const std::vector<std::string> want = {"TOOL1.ZIP: Tool number 1", "TOOL2.ZIP: Tool number 2",
                                         "TOOL3.ZIP: Tool number 3", "TOOL4.ZIP: Tool number 4"};
  const int64_t points = SweepFaults(
      run, {Fault::kFullDisk, tree.DataDir()},
      [&](int64_t) {
        EXPECT_EQ(ListingFaults(base), "");
        std::vector<std::string> listed = ListedNames(base);
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, want);
      },
      [&](int64_t, const KelvoRun& faulted) {
        EXPECT_EQ(ListingFaults(base), "") << "a listing append is whole or absent";
      });
  EXPECT_GE(points, 8) << "each file's description, entry and checksum is a write";
}

}  // namespace
}  // namespace kelvo::test
