/*
 * Checks the path helpers in two groups: pure string functions that split and join names, and
 * functions that touch the disk. The disk tests work in a TempDir and reach times, devices and the
 * working directory through CurrentEnv(). MoveFile is driven down its copying path by a FaultEnv
 * that makes a chosen rename fail. Later steps in a test build on the files left by earlier ones,
 * so their order matters.
 */
#include "common/paths.h"

#include <gtest/gtest.h>

#include <string>

#include "support/fault_env.h"
#include "support/test_env.h"

namespace kelvo {
namespace {

using test::ReadFileBytes;
using test::ScopedEnv;
using test::TempDir;
using test::WriteFileBytes;

TEST(PathNamesTest, Splitting) {
  // The path keeps its last separator, so path plus file gives back the name. The extension comes
  // without its dot, and both kinds of slash separate, even mixed in one name.
  struct Case {
    std::string name, path, file, ext, stripped;
  } cases[] = {
      {"/bbs/data/mbases.dat", "/bbs/data/", "mbases.dat", "dat", "/bbs/data/mbases"},
      {"mbases.dat", "", "mbases.dat", "dat", "mbases"},
      {"/bbs/data/", "/bbs/data/", "", "", "/bbs/data/"},
      {"C:\\BBS\\FILES\\ABC.ZIP", "C:\\BBS\\FILES\\", "ABC.ZIP", "ZIP", "C:\\BBS\\FILES\\ABC"},
      {"in/bound\\x.tic", "in/bound\\", "x.tic", "tic", "in/bound\\x"},
      {"/a.b/file", "/a.b/", "file", "", "/a.b/file"},  // the dot of a directory
      {"arc.tar.gz", "", "arc.tar.gz", "gz", "arc.tar"},
      {"name.", "", "name.", "", "name"},
      {"", "", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(JustPath(c.name), c.path);
    EXPECT_EQ(JustFile(c.name), c.file);
    EXPECT_EQ(JustExt(c.name), c.ext);
    EXPECT_EQ(StripExt(c.name), c.stripped);
  }
}

TEST(PathNamesTest, DirectoriesAndPlainNames) {
  EXPECT_EQ(DirSlash("/bbs/data"), "/bbs/data/");
  EXPECT_EQ(DirSlash("/bbs/data/"), "/bbs/data/");
  EXPECT_EQ(DirSlash("C:\\BBS\\"), "C:\\BBS\\");
  EXPECT_EQ(DirSlash(""), "");  // the current directory, never the root

  // A trailing slash makes no difference to the parent. The root is its own parent, so a loop that
  // climbs with ParentDir must stop when the result no longer changes.
  EXPECT_EQ(ParentDir("/bbs/data/"), "/bbs/");
  EXPECT_EQ(ParentDir("/bbs/data"), "/bbs/");
  EXPECT_EQ(ParentDir("/bbs/"), "/");
  EXPECT_EQ(ParentDir("/"), "/");
  EXPECT_EQ(ParentDir("data/"), "");
  EXPECT_EQ(ParentDir("C:\\BBS\\MSGS\\"), "C:\\BBS\\");
  EXPECT_EQ(ParentDir(""), "");

  for (const char* ok : {"abc.zip", "FILE_ID.DIZ", "a..b", ".hidden"}) {
    EXPECT_TRUE(IsPlainFileName(ok)) << ok;
  }
  // The list holds std::string because the name with a zero byte needs its explicit length; as a C
  // string it would end after "a" and look like a good name.
  for (const std::string& bad : std::vector<std::string>{
           "", ".", "..", "../x", "a/b", "a\\b", "c:x", "a\tb", std::string("a\0b", 3), "x\x7f"}) {
    EXPECT_FALSE(IsPlainFileName(bad)) << bad;
  }
}

TEST(PathFilesTest, ExistenceSizeAndCase) {
  TempDir dir;
  WriteFileBytes(dir / "File.TXT", "12345");
  test::MakeDirs(dir / "Sub");
  EXPECT_TRUE(FileExist(dir / "File.TXT"));
  EXPECT_FALSE(FileExist(dir / "Sub"));  // a directory is no file
  EXPECT_FALSE(FileExist(dir / "missing"));
  EXPECT_TRUE(DirExists(dir / "Sub"));
  EXPECT_TRUE(DirExists(dir / "Sub/"));
  EXPECT_FALSE(DirExists(dir / "File.TXT"));
  EXPECT_EQ(FileSizeOf(dir / "File.TXT"), 5);
  // A missing file and a directory both give 0, the same as an empty file, so the size alone
  // cannot tell whether a file exists.
  EXPECT_EQ(FileSizeOf(dir / "missing"), 0);
  EXPECT_EQ(FileSizeOf(dir / "Sub"), 0);
  EXPECT_EQ(FileTimeOf(dir / "missing"), 0);

  EXPECT_EQ(FindFileCaseless(dir / "file.txt"), dir / "File.TXT");
  EXPECT_EQ(FindFileCaseless(dir / "FILE.TXT"), dir / "File.TXT");
  EXPECT_EQ(FindFileCaseless(dir / "File.TXT"), dir / "File.TXT");
  // With no match the name comes back as it was given, even when its directory is missing, so
  // callers still have to check that the file exists.
  EXPECT_EQ(FindFileCaseless(dir / "none.txt"), dir / "none.txt");
  EXPECT_EQ(FindFileCaseless(dir / "nodir/file.txt"), dir / "nodir/file.txt");
}

TEST(PathFilesTest, DeleteAndRename) {
  TempDir dir;
  WriteFileBytes(dir / "a", "new");
  WriteFileBytes(dir / "b", "old");
  EXPECT_TRUE(RenameFile(dir / "a", dir / "b"));  // the old target is replaced
  EXPECT_EQ(ReadFileBytes(dir / "b"), "new");
  EXPECT_FALSE(FileExist(dir / "a"));
  EXPECT_TRUE(RenameFile(dir / "b", dir / "b"));  // onto itself: nothing is lost
  EXPECT_EQ(ReadFileBytes(dir / "b"), "new");
  EXPECT_FALSE(RenameFile(dir / "missing", dir / "b"));
  EXPECT_EQ(ReadFileBytes(dir / "b"), "new");  // a failed rename keeps the target
  EXPECT_TRUE(DeleteFile(dir / "b"));
  EXPECT_FALSE(DeleteFile(dir / "b"));
}

TEST(PathFilesTest, MoveAcrossFileSystemsCopiesKeepingTheTime) {
  TempDir dir;
  WriteFileBytes(dir / "a.zip", "archive");
  // A fixed time far in the past: a copy that merely got the time of copying could not pass the
  // comparison below.
  EXPECT_EQ(CurrentEnv()->SetFileTime(dir / "a.zip", 1111111111), kIoOk);
  {
    FaultEnv faults;  // the rename reports another file system
    // Declared after faults and so destroyed before it, which keeps the environment from being in
    // use after its end.
    ScopedEnv use(&faults);
    // Only this error makes MoveFile fall back to copying the file and deleting the source.
    faults.FailNthRename(1, kIoNotSameDevice);
    ASSERT_TRUE(MoveFile(dir / "a.zip", dir / "b.zip"));
  }
  EXPECT_FALSE(FileExist(dir / "a.zip"));
  EXPECT_EQ(ReadFileBytes(dir / "b.zip"), "archive");
  EXPECT_EQ(FileTimeOf(dir / "b.zip"), 1111111111);

  {
    FaultEnv faults;  // any other failure moves nothing
    ScopedEnv use(&faults);
    faults.FailNthRename(1, kIoAccessDenied);
    EXPECT_FALSE(MoveFile(dir / "b.zip", dir / "c.zip"));
  }
  EXPECT_TRUE(FileExist(dir / "b.zip"));
  EXPECT_FALSE(FileExist(dir / "c.zip"));

  // And for real, when the machine has a second file system.
  FileInfo shm, tmp;
  // Runs only if /dev/shm is a directory on another device than the temporary directory; elsewhere
  // this part is skipped without failing.
  if (CurrentEnv()->GetFileInfo("/dev/shm", &shm) == kIoOk && shm.is_dir &&
      CurrentEnv()->GetFileInfo(dir.Path(), &tmp) == kIoOk && shm.device != tmp.device) {
    // The process id keeps test runs going on at the same time from using the same name outside
    // the temporary directory.
    const std::string there = "/dev/shm/kelvo-move-" + std::to_string(CurrentEnv()->ProcessId());
    ASSERT_TRUE(MoveFile(dir / "b.zip", there));
    EXPECT_EQ(FileTimeOf(there), 1111111111);
    EXPECT_FALSE(FileExist(dir / "b.zip"));
    (void)DeleteFile(there);
  }
}

TEST(PathDirsTest, MakePathCleanListAndFreeNames) {
  TempDir dir;
  EXPECT_TRUE(MakePath(dir / "one/two/three/"));
  EXPECT_TRUE(DirExists(dir / "one/two/three"));
  EXPECT_TRUE(MakePath(dir / "one/two"));  // already there
  WriteFileBytes(dir / "file", "");
  // A plain file stands where a directory is needed, so the path cannot be made.
  EXPECT_FALSE(MakePath(dir / "file/sub"));

  const std::string tmp = dir / "temputil/";
  ASSERT_TRUE(MakePath(tmp));
  for (const char* n : {"a.pkt", "B.PKT", "Keep.Me", ".hidden"}) WriteFileBytes(tmp + n, "x");
  test::MakeDirs(tmp + "sub");
  WriteFileBytes(tmp + "sub/inner", "x");
  // The kept name matches without regard to case. Of the four files a.pkt and B.PKT go, while
  // names with a leading dot and subdirectories with their contents stay.
  CleanDirectory(tmp, "keep.me");
  std::vector<std::string> left;
  for (const DirEntry& e : ListDirectory(tmp)) left.push_back(e.name);
  // The comparison includes the order, so ListDirectory has to return these names sorted by byte:
  // "." before "K" before "s".
  EXPECT_EQ(left, (std::vector<std::string>{".hidden", "Keep.Me", "sub"}));
  EXPECT_TRUE(FileExist(tmp + "sub/inner"));
  EXPECT_TRUE(ListDirectory(dir / "missing").empty());

  EXPECT_EQ(FreeFileName(tmp, "msg", "txt"), tmp + "msg.txt");
  WriteFileBytes(tmp + "msg.txt", "");
  WriteFileBytes(tmp + "msg1.txt", "");
  // The bare name is tried first, then numbers from 1: msg.txt and msg1.txt are taken, which
  // leaves msg2.txt.
  EXPECT_EQ(FreeFileName(tmp, "msg", "txt"), tmp + "msg2.txt");
  EXPECT_EQ(FreeFileName(tmp, "sub", ""), tmp + "sub1");  // a directory takes the name too
}

TEST(PathDirsTest, CleanDirectoryOfNothingDeletesNothing) {
  TempDir dir;
  WriteFileBytes(dir / "precious", "x");
  // The working directory belongs to the whole process, so it is saved here and put back before
  // the check, ahead of the removal of dir.
  std::string cwd = CurrentEnv()->GetCurrentDir();
  // Must be an ASSERT: if the change failed and an empty name were taken as the current directory,
  // the call below would delete files wherever the tests were started.
  ASSERT_EQ(CurrentEnv()->SetCurrentDir(dir.Path()), kIoOk);
  CleanDirectory("");
  CurrentEnv()->SetCurrentDir(cwd);
  EXPECT_TRUE(FileExist(dir / "precious"));
}

}  // namespace
}  // namespace kelvo
