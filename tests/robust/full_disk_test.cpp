// A real full disk: a small tmpfs that fills up under a run, the log lying
// elsewhere. The run says so (WARNING, status 101, what it could not
// write), nothing is lost or left half written, and with space back the
// next run does the rest, everything once: the BBS's data directory under
// a mass upload of many files, and a file base's directory under a toss of
// file echoes. Mounting needs root; without it the tests are skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/paths.h"
#include "robust/run_tree.h"
#include "support/listing_check.h"
#include "support/tic_tree.h"

namespace kelvo::test {
namespace {

// A tmpfs mounted on a directory of a test tree while it lives.
class SmallDisk {
 public:
  explicit SmallDisk(std::string dir) : dir_(std::move(dir)) {
    mounted_ = RunShell("mount -t tmpfs -o size=1m kelvo-full '" + dir_ + "' 2>&1", &why_) == 0;
  }
  ~SmallDisk() {
    if (mounted_) RunShell("umount '" + dir_ + "'");
  }
  bool Mounted() const { return mounted_; }
  const std::string& Why() const { return why_; }
  // The disk's size: what it holds now and `pages` pages more.
  bool Resize(int64_t pages) {
    const auto space = std::filesystem::space(dir_);
    const int64_t used = static_cast<int64_t>(space.capacity - space.free);
    return RunShell("mount -o remount,size=" + std::to_string(used + pages * 4096) + " '" + dir_ +
                    "'") == 0;
  }

 private:
  std::string dir_;
  std::string why_;
  bool mounted_ = false;
};

#define SKIP_WITHOUT(disk) \
  if (!(disk).Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (the test needs root): " << (disk).Why()

std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  for (const DirEntry& e : ListDirectory(dir)) names.push_back(e.name);
  std::sort(names.begin(), names.end());
  return names;
}

TEST(RealFullDiskTest, AMassUploadOnAFullDiskSaysSoAndTheNextRunListsTheRest) {
  BbsTree tree;
  RunTree run{tree.Root()};
  SmallDisk disk(tree.DataDir());
  SKIP_WITHOUT(disk);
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
  ASSERT_TRUE(disk.Resize(4));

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

  ASSERT_TRUE(disk.Resize(256));
  KelvoRun again = run.Run();
  EXPECT_EQ(again.status, 0) << again.out << run.KelvoLog();
  EXPECT_EQ(ListingFaults(base), "");
  std::vector<std::string> listed = ListedNames(base);
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, want);
}

// Three file echo files of 40 KiB for a base whose directory has room for
// one: the first is listed and sent, the copy of the second fails, and the
// toss stops there with both remaining pairs in the inbound (none deleted,
// none in bad/, no part of a copy in the base); with space back the next
// run tosses them.
TEST(RealFullDiskTest, AFileTossOnAFullDiskKeepsThePairsForTheNextRun) {
  TicTree tic;
  RunTree run{tic.root.Path()};
  SmallDisk disk(tic.base.Path.Str());
  SKIP_WITHOUT(disk);
  const std::vector<std::string> files = {"BIG1.BIN", "BIG2.BIN", "BIG3.BIN"};
  for (size_t i = 0; i < files.size(); ++i) {
    tic.WriteInbound(files[i], std::string(40 * 1024, static_cast<char>('1' + i)), 1000 + i);
    tic.WriteTic("big" + std::to_string(i + 1) + ".tic", tic.TicFor(files[i]), 2000 + i);
  }
  run.SetRunIni({"FileToss"},
                "[FileToss]\r\nbad_dir=" + tic.bad + "\r\ndir_prefix=" + tic.files + "\r\n");
  run.WriteConfig();
  ASSERT_TRUE(disk.Resize(16));

  KelvoRun full = run.Run();
  const std::string log = run.KelvoLog();
  EXPECT_EQ(full.status, 101) << full.out << log;
  EXPECT_NE(log.find("    Cannot copy to base " + tic.base.Path.Str() + "BIG2.BIN (error 101)"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Status: WARNING"), std::string::npos) << log;
  EXPECT_NE(log.find("Shutdown Disk write error (101)"), std::string::npos) << log;
  EXPECT_EQ(Names(tic.base.Path.Str()), std::vector<std::string>{"BIG1.BIN"});
  EXPECT_EQ(ListingFaults(tic.base), "");
  EXPECT_EQ(ListedNames(tic.base), std::vector<std::string>{"BIG1.BIN: None"});
  EXPECT_EQ(Names(tic.in), (std::vector<std::string>{"BIG2.BIN", "BIG3.BIN", "big2.tic",
                                                     "big3.tic"}));
  EXPECT_TRUE(Names(tic.bad).empty());

  ASSERT_TRUE(disk.Resize(256));
  KelvoRun again = run.Run();
  EXPECT_EQ(again.status, 0) << again.out << run.KelvoLog();
  EXPECT_EQ(Names(tic.base.Path.Str()), files);
  for (size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(ReadFileBytes(tic.base.Path.Str() + files[i]),
              std::string(40 * 1024, static_cast<char>('1' + i)));
  }
  std::vector<std::string> listed = ListedNames(tic.base);
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed.size(), 3u);
  EXPECT_EQ(ListingFaults(tic.base), "");
  for (const std::string& box : {tic.box_a, tic.box_b}) {
    std::vector<std::string> got = Names(box);
    EXPECT_EQ(got.size(), 6u) << box;
    for (const std::string& f : files) {
      EXPECT_TRUE(std::count(got.begin(), got.end(), f)) << box << f;
    }
  }
  EXPECT_TRUE(Names(tic.in).empty());
  EXPECT_TRUE(Names(tic.bad).empty());
}

}  // namespace
}  // namespace kelvo::test
