/*
 * Runs MassUpload over a file base that holds a real ZIP, plain files, a directory and one file
 * listed beforehand, and checks which of them become entries. The fixture writes the archiver
 * record and the files; a test then sets the ini text, calls MassUpload and compares the listing
 * through Contents, along with the log and the result line. Several tests run it twice, since a
 * second run must find its own entries and add nothing, or must follow changed settings. The
 * archive is made and unpacked by shell commands, so zip and unzip have to be installed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/paths.h"
#include "data/archive.h"
#include "data/file_base.h"
#include "data/record_file.h"
#include "runner/globals.h"
#include "app/processes.h"
#include "support/bbs_tree.h"

namespace kelvo::test {
namespace {

// The unnamed namespace keeps this type apart from a Listed with other fields in another test
// source; two different types of one name would otherwise break the one-definition rule when
// linked together.
struct Listed {
  std::string Name;
  int32_t Size;
  std::string Uploader;
  std::vector<std::string> Desc;
  bool operator==(const Listed&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Listed& l) {
  os << l.Name << " " << l.Size << " " << l.Uploader << " [";
  for (const std::string& d : l.Desc) os << d << ";";
  return os << "]";
}

std::vector<Listed> Contents(BbsTree& tree, const TFileBaseRec& base) {
  std::vector<Listed> out;
  for (const TFileListRec& e : tree.Listing(base)) {
    out.push_back({e.FileName.Str(), e.Size, e.Uploader.Str(), tree.Desc(base, e)});
  }
  return out;
}

// Gtest makes a new fixture object for each test, so the tree and its entries start afresh. The
// entry made in SetUp comes first in the listing, which is why the tests look for new files from
// index 1 on.
class MassUploadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The record is appended as raw bytes over its whole size, so it is zeroed first to leave no
    // field undefined.
    TArchiveRec zip{};
    zip.Active = 1;
    zip.Ext = "ZIP";
    // By the syntax of unzip, %1 is the archive, %2 the member and %3 the target directory. "-o"
    // overwrites without a question that would stall the run, and "-C" matches the member name
    // regardless of case.
    zip.UnpackCmd = "unzip -o -qq -C %1 %2 -d %3";
    EXPECT_TRUE(AppendRecord(ArchiversFileName(), &zip, sizeof zip));

    base = tree.AddBase("utils", "|09Utilities");
    dir = base.Path.Str();
    // A real archive with a description inside.
    TempDir work;
    WriteFileBytes(work / "FILE_ID.DIZ", "Good tool v1.0\r\nDoes good things\r\n");
    WriteFileBytes(work / "tool.exe", "MZ");
    std::string output;
    // Changing into the work directory stores the members without a path. The archive path
    // therefore has to be absolute, and the single quotes around it mean that it must not contain
    // one.
    EXPECT_EQ(RunShell("cd '" + work.Path() + "' && zip -q -X '" + dir +
                           "GOOD.ZIP' FILE_ID.DIZ tool.exe",
                       &output),
              0)
        << output;
    WriteFileBytes(dir + "PLAIN.TXT", "plain");
    WriteFileBytes(dir + "OLD.BAK", "backup");
    WriteFileBytes(dir + "files.bbs", "list");
    WriteFileBytes(dir + "LISTED.ZIP", "listed");
    // A directory with the name of an archive: the counts below leave it out, so it must not be
    // taken for a file.
    MakeDirs(dir + "SUBDIR.ZIP");
    // Lower case here against LISTED.ZIP on disk, so the file counts as listed only if case is
    // disregarded.
    tree.List(base, "listed.zip", 6, {"listed before"});
  }

  BbsTree tree;
  TFileBaseRec base;
  std::string dir;
};

TEST_F(MassUploadTest, ListsNewFilesOnceWithTheirDescriptions) {
  // The key may be repeated, and both patterns apply. FILES.BBS also has to match the "files.bbs"
  // on disk.
  tree.SetIni("[MassUpload]\r\nignore=*.BAK\r\nignore=FILES.BBS\r\n");
  MassUpload();

  // Read from disk because the packed size depends on the zip program.
  const int32_t zip_size = static_cast<int32_t>(FileSizeOf(dir + "GOOD.ZIP"));
  std::vector<Listed> listed = Contents(tree, base);
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[1], (Listed{"GOOD.ZIP", zip_size, "KELVO", {"Good tool v1.0", "Does good things"}}));
  EXPECT_EQ(listed[2], (Listed{"PLAIN.TXT", 5, "KELVO", {"No Description"}}));
  EXPECT_EQ(tree.Dfx(base), (std::vector<uint64_t>{FileNameCrc("listed.zip"), FileNameCrc("GOOD.ZIP"),
                                                   FileNameCrc("PLAIN.TXT")}));
  // Eight bytes for the CRC of the one entry listed before the run; the second run starts with
  // three entries and so logs 24.
  for (const char* line : {"  Allocating 8", "  Ignored OLD.BAK", "  Ignored files.bbs",
                           "    Add: GOOD.ZIP To: Utilities", "    Add: PLAIN.TXT To: Utilities",
                           "  Free 8"}) {
    EXPECT_TRUE(tree.LogHas(line)) << line;
  }
  EXPECT_EQ(tree.ResultLine(), "Results: Uploaded 2 file(s)");
  // The description was unpacked on the way, and nothing of it may stay in the scratch directory.
  EXPECT_TRUE(ListDirectory(TempPath).empty());

  MassUpload();  // everything is listed now
  EXPECT_EQ(Contents(tree, base).size(), 3u);
  EXPECT_EQ(tree.ResultLine(), "Results: Uploaded 0 file(s)");
  EXPECT_TRUE(tree.LogHas("  Allocating 24"));
}

TEST_F(MassUploadTest, TakesItsSettings) {
  tree.SetIni("[MassUpload]\r\nimport_fileid=0\r\nuploader_name=Sysop\r\n"
              "no_description=Uploaded by hand\r\nignore=*.*\r\n");
  MassUpload();
  EXPECT_TRUE(Contents(tree, base).size() == 1u);  // every name ignored

  // Without the ignore line the four unlisted files come in, OLD.BAK and files.bbs among them,
  // which makes five entries with the old one.
  tree.SetIni("[MassUpload]\r\nimport_fileid=0\r\nuploader_name=Sysop\r\n"
              "no_description=Uploaded by hand\r\n");
  MassUpload();
  std::vector<Listed> listed = Contents(tree, base);
  ASSERT_EQ(listed.size(), 5u);
  // The archive does hold a FILE_ID.DIZ, but import_fileid=0 leaves it unread and the
  // no_description text is used.
  EXPECT_EQ(listed[1], (Listed{"GOOD.ZIP", static_cast<int32_t>(FileSizeOf(dir + "GOOD.ZIP")),
                               "Sysop", {"Uploaded by hand"}}));
  EXPECT_EQ(tree.ResultLine(), "Results: Uploaded 4 file(s)");
}

// The hidden copy that FileToss makes of a file echo's file on its way into
// the base (and one a killed toss left) is not listed; a sysop's own
// hidden file is, as any other. (A listed scratch copy would be an entry
// for a file that goes away.)
TEST_F(MassUploadTest, PassesOverTheCopyOfAFileEcho) {
  WriteFileBytes(dir + ".NEW.ZIP.tmp", "half a copy");
  WriteFileBytes(dir + ".notes", "the sysop's");
  tree.SetIni("[MassUpload]\r\nimport_fileid=0\r\nignore=*.BAK\r\nignore=FILES.BBS\r\n");
  MassUpload();
  std::vector<std::string> names;
  for (const Listed& l : Contents(tree, base)) names.push_back(l.Name);
  // Sorted so that the order of adding does not matter. By byte value "." comes before capitals
  // and capitals before small letters, which puts "listed.zip" last.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".notes", "GOOD.ZIP", "PLAIN.TXT", "listed.zip"}));
  EXPECT_TRUE(tree.LogHas("  Passed over .NEW.ZIP.tmp, a copy of FileToss"));
}

// A name too long for the listing: the file is renamed to the one it is
// listed under (its start, a CRC-32 of the whole name, its extension), so
// that the entry names a file that is there, and the next run finds it
// listed. A file that has that name already is never written over.
TEST_F(MassUploadTest, ANameTooLongForTheListingIsRenamedToOneThatFits) {
  const std::string name = "Linux_kernel_source_with_every_patch_of_the_stable_series_applied_v6.1.zip";
  // 55 characters of the start, "~" with eight hex digits, and ".1.zip" make 70; the tail kept
  // here begins at the first dot of the name.
  const std::string fitted = "Linux_kernel_source_with_every_patch_of_the_stable_seri~60fcb56b.1.zip";
  // With 71 characters and no extension this is one too long; 61 of them and the nine of the
  // suffix make 70 again.
  const std::string clash(71, 'n'), clash_fitted = std::string(61, 'n') + "~8589c09a";
  const std::string zip = ReadFileBytes(dir + "GOOD.ZIP");
  WriteFileBytes(dir + name, zip);
  WriteFileBytes(dir + clash, "long");
  WriteFileBytes(dir + clash_fitted, "short");
  // Ignoring the other files of the fixture leaves just the three names written above to be
  // handled.
  tree.SetIni("[MassUpload]\r\nignore=*.BAK\r\nignore=FILES.BBS\r\nignore=GOOD.ZIP\r\nignore=PLAIN.TXT\r\n");
  MassUpload();

  // The file that already had the fitted name is listed as itself, with the 5 bytes of "short";
  // the long one that wanted that name gets no entry.
  EXPECT_EQ(Contents(tree, base), (std::vector<Listed>{
                                      {"listed.zip", 6, "Test", {"listed before"}},
                                      {fitted, static_cast<int32_t>(zip.size()), "KELVO",
                                       {"Good tool v1.0", "Does good things"}},
                                      {clash_fitted, 5, "KELVO", {"No Description"}}}));
  EXPECT_EQ(ReadFileBytes(dir + fitted), zip);
  EXPECT_FALSE(FileExist(dir + name));
  EXPECT_TRUE(tree.LogHas("    Add: " + name + " To: Utilities as " + fitted));
  EXPECT_TRUE(tree.LogHas("  Cannot rename " + clash + " to " + clash_fitted + "; not listed"));
  EXPECT_EQ(ReadFileBytes(dir + clash), "long");
  EXPECT_EQ(ReadFileBytes(dir + clash_fitted), "short");

  // The long name that clashed is still on disk and is refused again, so the count stays at three.
  MassUpload();
  EXPECT_EQ(Contents(tree, base).size(), 3u);
  EXPECT_EQ(tree.ResultLine(), "Results: Uploaded 0 file(s)");
}

TEST_F(MassUploadTest, SkipsABaseWithoutItsDirectory) {
  TFileBaseRec gone = tree.AddBase("gone");
  EXPECT_EQ(CurrentEnv()->RemoveDir(gone.Path.Str()), kIoOk);
  MassUpload();
  EXPECT_TRUE(tree.LogHas("  Base path does not exist: " + gone.Path.Str()));
  // A base that is passed over must not get an empty listing either.
  EXPECT_FALSE(FileExist(FileBaseListName(gone, ".dir")));
  // The other base is still handled: with no ignore lines, its four new files join the one listed
  // before.
  EXPECT_EQ(Contents(tree, base).size(), 5u);
}

}  // namespace
}  // namespace kelvo::test
