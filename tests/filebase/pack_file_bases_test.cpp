#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/paths.h"
#include "data/data_files.h"
#include "data/file_base.h"
#include "filebase/listing_replace.h"
#include "platform/env_wrapper.h"
#include "runner/globals.h"
#include "app/processes.h"
#include "support/bbs_tree.h"
#include "support/fault_env.h"

namespace kelvo::test {
namespace {

struct Listed {
  std::string Name;
  int32_t Size;
  uint8_t Flags;
  std::vector<std::string> Desc;
  bool operator==(const Listed&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Listed& l) {
  os << l.Name << " " << l.Size << " flags " << int(l.Flags) << " [";
  for (const std::string& d : l.Desc) os << d << ";";
  return os << "]";
}

std::vector<Listed> Contents(BbsTree& tree, const TFileBaseRec& base) {
  std::vector<Listed> out;
  for (const TFileListRec& e : tree.Listing(base)) {
    out.push_back({e.FileName.Str(), e.Size, e.Flags, tree.Desc(base, e)});
  }
  return out;
}

std::string ListingBytes(const TFileBaseRec& base) {
  return ReadFileBytes(FileBaseListName(base, ".dir")) + "|" +
         ReadFileBytes(FileBaseListName(base, ".des")) + "|" +
         ReadFileBytes(FileBaseListName(base, ".dfx"));
}

bool StartsWith(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

// A base of five files: one deleted entry, one whose size is wrong, one
// missing, one empty on disk, and one replaced description left in ".des".
class PackFileBasesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base = tree.AddBase("utils", "Utilities");
    const std::string dir = base.Path.Str();
    WriteFileBytes(dir + "KEEP.ZIP", std::string(300, 'k'));
    WriteFileBytes(dir + "GROWN.ZIP", std::string(1234, 'g'));
    WriteFileBytes(dir + "EMPTY.TXT", "");
    tree.List(base, "KEEP.ZIP", 300, {"keep one", "keep two"});
    tree.List(base, "OLD.ZIP", 99, {"old text that goes"}, flfDeleted);
    tree.List(base, "GROWN.ZIP", 1000, {"grown"});
    tree.List(base, "LOST.ZIP", 50, {"lost"});
    tree.List(base, "EMPTY.TXT", 0, {});
    // A description that an update replaced: text no entry points at.
    EXPECT_TRUE(AppendDescLines(FileBaseListName(base, ".des"), {"replaced text"}, &unused));
  }

  BbsTree tree;
  TFileBaseRec base;
  uint32_t unused = 0;
};

TEST_F(PackFileBasesTest, RemovesDeletedEntriesAndChecksTheFiles) {
  const int64_t old_size = FileSizeOf(FileBaseListName(base, ".dir")) +
                           FileSizeOf(FileBaseListName(base, ".des"));
  PackFileBases();

  EXPECT_EQ(Contents(tree, base),
            (std::vector<Listed>{{"KEEP.ZIP", 300, 0, {"keep one", "keep two"}},
                                 {"GROWN.ZIP", 1234, 0, {"grown"}},
                                 {"LOST.ZIP", 0, flfOffline, {"lost"}},
                                 {"EMPTY.TXT", 0, 0, {}}}));
  EXPECT_EQ(tree.Dfx(base), (std::vector<uint64_t>{FileNameCrc("KEEP.ZIP"), FileNameCrc("GROWN.ZIP"),
                                                   FileNameCrc("LOST.ZIP"), FileNameCrc("EMPTY.TXT")}));
  // Only the lines of the kept entries are left, in their order.
  EXPECT_EQ(ReadFileBytes(FileBaseListName(base, ".des")),
            std::string("\x08keep one\x08keep two\x05grown\x04lost"));
  const int64_t saved = old_size - FileSizeOf(FileBaseListName(base, ".dir")) -
                        FileSizeOf(FileBaseListName(base, ".des"));
  EXPECT_EQ(tree.ResultLine(), "Results: Removed 1 records, " + std::to_string(saved) + " bytes");
  for (const char* line : {"    Removing entry OLD.ZIP", "    Adjust size 1,234 GROWN.ZIP",
                           "    Adjust size 0 LOST.ZIP", "    Setting OFFLINE LOST.ZIP"}) {
    EXPECT_TRUE(tree.LogHas(line)) << line;
  }
  // Nothing is left behind beside the listing or in the scratch directory.
  for (const DirEntry& e : ListDirectory(tree.DataDir())) {
    EXPECT_TRUE(e.name == "fbases.dat" || StripExt(e.name) == "utils") << e.name;
    EXPECT_NE(JustExt(e.name), "new");
    EXPECT_NE(JustExt(e.name), "old");
  }

  // The next pack does not repeat the offline line, and a file that is
  // back keeps its offline mark.
  WriteFileBytes(base.Path.Str() + "LOST.ZIP", "back");
  PackFileBases();
  std::vector<Listed> again = Contents(tree, base);
  ASSERT_EQ(again.size(), 4u);
  EXPECT_EQ(again[2], (Listed{"LOST.ZIP", 4, flfOffline, {"lost"}}));
  int offline_lines = 0;
  for (const std::string& t : tree.LogTexts()) offline_lines += t == "    Setting OFFLINE LOST.ZIP";
  EXPECT_EQ(offline_lines, 1);
}

TEST_F(PackFileBasesTest, RemoveMissingDropsTheEntry) {
  tree.SetIni("[PackFileBases]\r\nremove_missing=true\r\n");
  PackFileBases();
  std::vector<Listed> listed = Contents(tree, base);
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[2].Name, "EMPTY.TXT");
  EXPECT_TRUE(tree.LogHas("    Removing missing file LOST.ZIP"));
  EXPECT_TRUE(StartsWith(tree.ResultLine(), "Results: Removed 2 records, "));
}

TEST_F(PackFileBasesTest, WithoutCheckingOnlyTheListingChanges) {
  tree.SetIni("[PackFileBases]\r\ncheck_files=false\r\n");
  PackFileBases();
  std::vector<Listed> listed = Contents(tree, base);
  ASSERT_EQ(listed.size(), 4u);
  EXPECT_EQ(listed[1], (Listed{"GROWN.ZIP", 1000, 0, {"grown"}}));
  EXPECT_EQ(listed[2], (Listed{"LOST.ZIP", 50, 0, {"lost"}}));
}

TEST_F(PackFileBasesTest, AMissingDirectoryIsNotCheckedAgainst) {
  // A share that is not mounted must not take the whole base offline.
  for (const char* name : {"KEEP.ZIP", "GROWN.ZIP", "EMPTY.TXT"}) {
    (void)DeleteFile(base.Path.Str() + name);
  }
  EXPECT_EQ(CurrentEnv()->RemoveDir(base.Path.Str()), kIoOk);
  tree.SetIni("[PackFileBases]\r\nremove_missing=true\r\n");
  PackFileBases();
  std::vector<Listed> listed = Contents(tree, base);
  ASSERT_EQ(listed.size(), 4u);
  EXPECT_EQ(listed[0], (Listed{"KEEP.ZIP", 300, 0, {"keep one", "keep two"}}));
  EXPECT_EQ(listed[2], (Listed{"LOST.ZIP", 50, 0, {"lost"}}));
  EXPECT_TRUE(StartsWith(tree.ResultLine(), "Results: Removed 1 records, "));
}

TEST_F(PackFileBasesTest, MovesAcrossFileSystemsByCopying) {
  FaultEnv faults;
  ScopedEnv use(&faults);
  faults.FailRenamesTo(".new", kIoNotSameDevice);  // scratch directory elsewhere
  PackFileBases();
  EXPECT_EQ(Contents(tree, base).size(), 4u);
  EXPECT_TRUE(ListDirectory(TempPath).empty());
}

TEST_F(PackFileBasesTest, AFailedRenameLeavesTheOldListingOrOneTheNextRunFinishes) {
  const char* const exts[3] = {".dir", ".des", ".dfx"};
  std::vector<std::string> old_files;
  for (const char* ext : exts) old_files.push_back(ReadFileBytes(FileBaseListName(base, ext)));
  const std::string before = ListingBytes(base);
  PackFileBases();
  const std::string packed = ListingBytes(base);
  ASSERT_NE(packed, before);
  // The renames of a pack: three into place beside the listing, then, once
  // the replacement is committed, the new ".dfx", ".des" and ".dir" over
  // the old ones.
  for (int nth = 1; nth <= 6; ++nth) {
    SCOPED_TRACE(nth);
    for (int i = 0; i < 3; ++i) WriteFileBytes(FileBaseListName(base, exts[i]), old_files[i]);
    {
      FaultEnv faults;
      ScopedEnv use(&faults);
      faults.FailNthRename(nth, kIoAccessDenied);
      PackFileBases();
    }
    if (nth <= 3) {
      EXPECT_EQ(ListingBytes(base), before);
      EXPECT_TRUE(tree.LogHas("  Cannot replace the listing of utils, left as it was (error 5)"));
    } else {
      EXPECT_TRUE(tree.LogHas("  Replacement of the listing of utils unfinished (error 5), "
                              "completed by the next run"));
      FinishListingReplacements();  // as the start of the next run does
      EXPECT_EQ(ListingBytes(base), packed);
    }
    for (const DirEntry& e : ListDirectory(tree.DataDir())) {
      const std::string ext = JustExt(e.name);
      EXPECT_TRUE(ext == "dat" || ext == "dir" || ext == "des" || ext == "dfx") << e.name;
    }
  }
}

// Appends an entry to the old listing while the pack builds the new one,
// as the BBS would when a file is uploaded meanwhile.
class UploadDuringPack : public EnvWrapper {
 public:
  UploadDuringPack(BbsTree& tree, const TFileBaseRec& base, int times)
      : EnvWrapper(Env::Default()), Tree(tree), Base(base), Times(times) {}
  int OpenFile(const std::string& name, const OpenOptions& options,
               std::unique_ptr<File>* file) override {
    if (Times > 0 && name == TempPath + "utils.dfx") {
      Times--;
      Tree.List(Base, "NEW" + std::to_string(Times) + ".ZIP", 0, {"uploaded"});
    }
    return EnvWrapper::OpenFile(name, options, file);
  }

 private:
  BbsTree& Tree;
  const TFileBaseRec& Base;
  int Times;
};

TEST_F(PackFileBasesTest, AListingThatChangedMeanwhileIsPackedAgain) {
  tree.SetIni("[PackFileBases]\r\ncheck_files=false\r\n");
  {
    UploadDuringPack upload(tree, base, 1);
    ScopedEnv use(&upload);
    PackFileBases();
  }
  std::vector<Listed> listed = Contents(tree, base);
  ASSERT_EQ(listed.size(), 5u);
  EXPECT_EQ(listed[4], (Listed{"NEW0.ZIP", 0, 0, {"uploaded"}}));

  // One that keeps changing is left alone, with every upload kept.
  {
    UploadDuringPack upload(tree, base, 100);
    ScopedEnv use(&upload);
    PackFileBases();
  }
  EXPECT_GT(Contents(tree, base).size(), 5u);
}

}  // namespace
}  // namespace kelvo::test
