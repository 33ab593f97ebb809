// A TIC toss killed after each of its changes to the disk, then run again:
// every file of the inbound ends up listed in its base exactly once, with
// its description, a second copy of it a duplicate, the file itself in the
// base's directory. (A kill between a listing's ".dir" entry and its ".dfx" value
// once made the next run list the file a second time.)
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/paths.h"
#include "data/file_base.h"
#include "robust/run_tree.h"
#include "support/tic_tree.h"

namespace kelvo::test {
namespace {

class CrashFileTossTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 1; i <= 3; ++i) {
      const std::string name = "FILE" + std::to_string(i) + ".TXT";
      tic.WriteInbound(name, std::string(1000 * i, 'a' + i), 1600000000 + i);
      tic.WriteTic("file" + std::to_string(i) + ".tic",
                   tic.TicFor(name, "Desc File number " + std::to_string(i) + "\n"),
                   1600000100 + i);
    }
    run.SetRunIni({"FileToss"},
                  "[FileToss]\r\nbad_dir=" + tic.bad + "\r\ndir_prefix=" + tic.files + "\r\n");
    run.WriteConfig();
    run.Save();
  }

  std::vector<std::string> Listed() {
    std::vector<std::string> names;
    for (const TFileListRec& e : tic.Listed(tic.base)) {
      names.push_back(e.FileName.Str() + ": " + tic.Desc(tic.base, e).at(0));
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  TicTree tic;
  RunTree run{tic.root.Path()};
};

TEST_F(CrashFileTossTest, AKilledTossRunAgainListsEveryFileOnce) {
  KelvoRun clean = run.Run();
  ASSERT_EQ(clean.status, 0) << clean.out;
  const std::vector<std::string> want = {"FILE1.TXT: File number 1", "FILE2.TXT: File number 2",
                                         "FILE3.TXT: File number 3"};
  ASSERT_EQ(Listed(), want) << run.KelvoLog();

  const int64_t total = CountChanges(run);
  ASSERT_GT(total, 10);
  SweepKills(run, KillPoints(total, 150, 10), [&](int64_t) {
    EXPECT_EQ(Listed(), want);
    for (int i = 1; i <= 3; ++i) {
      const std::string name = "FILE" + std::to_string(i) + ".TXT";
      EXPECT_TRUE(IsDupeFile(tic.base, name, false)) << name << " would be listed again";
      EXPECT_EQ(ReadFileBytes(tic.base.Path.Str() + name), std::string(1000 * i, 'a' + i));
      // Each pair was handled. (A kill between the deletes of a pair's TIC
      // and its file leaves the file behind in the inbound, listed.)
      EXPECT_FALSE(FileExist(tic.in + "file" + std::to_string(i) + ".tic"));
    }
  });
}

}  // namespace
}  // namespace kelvo::test
