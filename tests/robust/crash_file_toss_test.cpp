// A TIC toss killed after each of its changes to the disk, then run again:
// every file of the inbound ends up listed in its base exactly once, with
// its description, a second copy of it a duplicate, the file itself in the
// base's directory, and every downlink has the file and one TIC for it.
// (A kill between a listing's ".dir" entry and its ".dfx" value once made
// the next run list the file a second time; a kill between the listing and
// the forwarding made the next run call the file a dupe and move it to
// bad/, so the downlinks never got it, or got the file without its TIC; a
// kill during the copy into the base left its hidden scratch copy there for
// good.)
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/paths.h"
#include "common/strings.h"
#include "data/file_base.h"
#include "data/file_list.h"
#include "robust/run_tree.h"
#include "support/listing_check.h"
#include "support/tic_tree.h"

namespace kelvo::test {
namespace {

class CrashFileTossTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tic.WriteNumberedPairs(3);
    // The sysop hatches a file of the base too.
    MakeDirs(tic.base.Path.Str());
    WriteFileBytes(tic.base.Path.Str() + "HATCH.TXT", std::string(500, 'h'));
    WriteFileBytes(tic.data + "hatch.dat", "7,HATCH.TXT,\r\n");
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

  // A filebox as "NAME: bytes" of each file, its TICs by the file they name.
  std::vector<std::string> Box(const std::string& box) {
    std::vector<std::string> files;
    for (const DirEntry& e : ListDirectory(box)) {
      const std::string bytes = ReadFileBytes(box + e.name);
      const bool tic_file = UpperCase(JustExt(e.name)) == "TIC";
      files.push_back(tic_file ? "TIC for " + bytes.substr(0, bytes.find("\r\n", bytes.find("\r\n") + 2))
                               : e.name + ": " + std::to_string(bytes.size()));
    }
    std::sort(files.begin(), files.end());
    return files;
  }
  static std::vector<std::string> SentBox() {
    return {"FILE1.TXT: 1000",
            "FILE2.TXT: 2000",
            "FILE3.TXT: 3000",
            "HATCH.TXT: 500",
            "TIC for Area TESTECHO\r\nFile FILE1.TXT",
            "TIC for Area TESTECHO\r\nFile FILE2.TXT",
            "TIC for Area TESTECHO\r\nFile FILE3.TXT",
            "TIC for Created By Pelmar BBS v1.12 A9\r\nFile HATCH.TXT"};
  }

  // The names in the base's directory, hidden ones included.
  std::vector<std::string> BaseFiles() {
    std::vector<std::string> names;
    for (const DirEntry& e : ListDirectory(tic.base.Path.Str())) names.push_back(e.name);
    std::sort(names.begin(), names.end());
    return names;
  }
  inline static const std::vector<std::string> kInBase = {"FILE1.TXT", "FILE2.TXT", "FILE3.TXT",
                                                          "HATCH.TXT"};

  TicTree tic;
  RunTree run{tic.root.Path()};
};

TEST_F(CrashFileTossTest, AKilledTossRunAgainListsEveryFileOnce) {
  KelvoRun clean = run.Run();
  ASSERT_EQ(clean.status, 0) << clean.out;
  const std::vector<std::string> want = {"FILE1.TXT: File number 1", "FILE2.TXT: File number 2",
                                         "FILE3.TXT: File number 3", "HATCH.TXT: None"};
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
    for (const std::string& box : {tic.box_a, tic.box_b}) EXPECT_EQ(Box(box), SentBox()) << box;
    EXPECT_TRUE(ListDirectory(tic.bad).empty());
    EXPECT_TRUE(ListDirectory(tic.in).empty());
    EXPECT_FALSE(FileExist(tic.data + "hatch.dat"));
    // Nothing but the files: a copy the kill cut short is gone too.
    EXPECT_EQ(BaseFiles(), kInBase);
  });
}

// The disk (the base directories, the listings, the fileboxes, and the log
// with them) fills up at each write of the toss in turn, then the toss runs
// again with space: the same as after a kill. (A full disk once made the
// toss delete the received file, or move the pair to bad/ for good.)
TEST_F(CrashFileTossTest, AFullDiskTossRunAgainListsAndSendsEveryFileOnce) {
  const std::vector<std::string> want = {"FILE1.TXT: File number 1", "FILE2.TXT: File number 2",
                                         "FILE3.TXT: File number 3", "HATCH.TXT: None"};
  auto check = [&](int64_t) {
    EXPECT_EQ(Listed(), want);
    EXPECT_EQ(ListingFaults(tic.base), "");
    for (const std::string& box : {tic.box_a, tic.box_b}) EXPECT_EQ(Box(box), SentBox()) << box;
    EXPECT_TRUE(ListDirectory(tic.bad).empty());
    EXPECT_TRUE(ListDirectory(tic.in).empty());
    EXPECT_FALSE(FileExist(tic.data + "hatch.dat"));
    EXPECT_EQ(BaseFiles(), kInBase);
  };
  SweepFaults(run, {Fault::kFullDisk, tic.root.Path(), 60, 10}, check,
              [&](int64_t, const KelvoRun&) {
                EXPECT_EQ(ListingFaults(tic.base), "");
                // Nothing was given up for lost.
                EXPECT_TRUE(ListDirectory(tic.bad).empty());
              });
}

// A hatch of a file of the base whose name is too long for the listing,
// killed after each of its changes and run again: the file is listed and
// sent once under the name that fits. (A kill after its rename to that name
// once made the next run find no file of the long name, drop the entry and
// delete hatch.dat: the file stayed in the base unlisted and never sent.)
TEST(CrashHatchTest, AKilledHatchOfALongNameRunAgainListsAndSendsItOnce) {
  TicTree tic;
  RunTree run{tic.root.Path()};
  const std::string long_name = std::string(80, 'n') + ".bin";
  const std::string kept = ListedFileName(long_name);
  ASSERT_NE(kept, long_name);
  WriteFileBytes(tic.base.Path.Str() + long_name, "long");
  WriteFileBytes(tic.data + "hatch.dat", "7," + long_name + "\r\n");
  run.SetRunIni({"FileToss"},
                "[FileToss]\r\nbad_dir=" + tic.bad + "\r\ndir_prefix=" + tic.files + "\r\n");
  run.WriteConfig();
  run.Save();
  const std::string tic_name = StripExt(kept) + ".tic";
  auto names = [](const std::string& dir) {
    std::vector<std::string> found;
    for (const DirEntry& e : ListDirectory(dir)) found.push_back(e.name);
    return found;
  };
  // A sample of its some seventy changes (every one with KELVO_FULL_SWEEPS=1).
  SweepKills(run, KillPoints(CountChanges(run), 20, 5), [&](int64_t) {
    const std::vector<TFileListRec> listed = tic.Listed(tic.base);
    ASSERT_EQ(listed.size(), 1u) << run.KelvoLog();
    EXPECT_EQ(listed[0].FileName.Str(), kept);
    EXPECT_EQ(names(tic.base.Path.Str()), std::vector<std::string>{kept});
    EXPECT_EQ(ReadFileBytes(tic.base.Path.Str() + kept), "long");
    for (const std::string& box : {tic.box_a, tic.box_b}) {
      EXPECT_EQ(names(box), (std::vector<std::string>{kept, tic_name})) << box;
      EXPECT_NE(ReadFileBytes(box + tic_name).find("\r\nFile " + kept + "\r\nLFile " + long_name + "\r\n"),
                std::string::npos);
    }
    EXPECT_FALSE(FileExist(tic.data + "hatch.dat"));
  });
}

}  // namespace
}  // namespace kelvo::test
