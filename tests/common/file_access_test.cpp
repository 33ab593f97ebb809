/*
 * Exercises shared file opening with its retries, record reads and writes, record deletion, block
 * writes, file copying and the exit handler, on real files in a scratch directory. A test that
 * needs faults or call counts puts a FaultEnv in place through ScopedEnv, and LockHolder supplies
 * a competing lock. Most calls report success as a bool and leave the reason in LastFileError, so
 * the tests check both. The env object is declared before the ScopedEnv that points to it, which
 * makes it outlive that use.
 */
#include "common/file_access.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "common/halt.h"
#include "platform/env_wrapper.h"
#include "support/fault_env.h"
#include "support/lock_holder.h"
#include "support/test_env.h"

namespace kelvo {
namespace {

using test::LockHolder;
using test::ReadFileBytes;
using test::ScopedEnv;
using test::TempDir;
using test::WriteFileBytes;

TEST(ShareOptionsTest, AccessAndLockFromTheShareByte) {
  // In the literal bytes the low digit picks the access (0 read, 1 write, 2 both) and a high digit
  // of 1 picks the exclusive lock; 2 and 3 both end as a shared one. Creating and emptying are
  // never asked for by the share byte.
  struct Case {
    uint8_t share;
    Access access;
    Lock lock;
  } cases[] = {
      {kShareFull, Access::kReadWrite, Lock::kShared},
      {kShareExclusive, Access::kReadWrite, Lock::kExclusive},
      {kShareReadOnly, Access::kRead, Lock::kShared},
      {0x11, Access::kWrite, Lock::kExclusive},
      {0x20, Access::kRead, Lock::kShared},
      {0x32, Access::kReadWrite, Lock::kShared},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.share);
    OpenOptions o = ShareOptions(c.share);
    EXPECT_EQ(o.access, c.access);
    EXPECT_EQ(o.lock, c.lock);
    EXPECT_FALSE(o.create);
    EXPECT_FALSE(o.truncate);
  }
}

TEST(ResetSharedTest, WaitsForAnotherProgramsLock) {
  TempDir dir;
  const std::string name = dir / "mbases.dat";
  WriteFileBytes(name, "x");
  FaultEnv counting;
  ScopedEnv use(&counting);
  // The lock is given up after a second of real time, so this test leaves the sleeps real. With
  // InstantSleep the retries could run out first.
  LockHolder bbs(name, /*exclusive=*/true, /*seconds=*/1);
  ASSERT_TRUE(bbs.Held());
  TSharedFile f(name);
  EXPECT_TRUE(ResetShared(f, 1, kShareFull));
  EXPECT_EQ(LastFileError, 0);
  // About ten denied attempts 100 ms apart, then the one that opens.
  EXPECT_GE(counting.Counters().opens, 6);
  EXPECT_LE(counting.Counters().opens, 16);
  // Each denied attempt is followed by one pause, and the attempt that opens by none.
  EXPECT_EQ(counting.Counters().sleeps, counting.Counters().opens - 1);
}

TEST(ResetSharedTest, GivesUpAfterTheRetries) {
  TempDir dir;
  const std::string name = dir / "mbases.dat";
  WriteFileBytes(name, "x");
  FaultEnv faults;
  faults.InstantSleep(true);
  ScopedEnv use(&faults);
  // Without a time limit the lock stays for the rest of the test, so the RewriteShared below meets
  // it too.
  LockHolder bbs(name, /*exclusive=*/true);
  ASSERT_TRUE(bbs.Held());
  TSharedFile f(name);
  EXPECT_FALSE(ResetShared(f, 1, kShareFull));
  EXPECT_EQ(LastFileError, kIoAccessDenied);
  EXPECT_EQ(faults.Counters().opens, FileRetries);
  EXPECT_EQ(faults.Counters().sleeps, FileRetries);  // a pause after the last attempt too
  EXPECT_FALSE(f.IsOpen());

  // Emptying it is refused as well, and nothing is lost.
  EXPECT_FALSE(RewriteShared(f, 1, kShareFull));
  EXPECT_EQ(LastFileError, kIoAccessDenied);
  EXPECT_EQ(ReadFileBytes(name), "x");
}

TEST(ResetSharedTest, OtherErrorsEndAtOnce) {
  TempDir dir;
  FaultEnv faults;
  ScopedEnv use(&faults);
  TSharedFile missing(dir / "missing.dat");
  EXPECT_FALSE(ResetShared(missing, 1, kShareFull));
  EXPECT_EQ(LastFileError, kIoFileNotFound);
  TSharedFile nodir(dir / "nodir/x.dat");
  EXPECT_FALSE(ResetShared(nodir, 1, kShareFull));
  EXPECT_EQ(LastFileError, kIoPathNotFound);
  // One open per file and no sleep: a missing file or directory is not worth waiting for, unlike a
  // denied access.
  EXPECT_EQ(faults.Counters().opens, 2);
  EXPECT_EQ(faults.Counters().sleeps, 0);

  TSharedFile unopened(dir / "x");
  // Starts at 1 so that the 0 below proves the count is written even when the read fails.
  size_t n = 1;
  char buf[4];
  EXPECT_FALSE(BlockReadShared(unopened, buf, 1, &n));
  EXPECT_EQ(LastFileError, kIoNotOpen);
  EXPECT_EQ(n, 0u);
}

TEST(SharedFileTest, RecordsReadWriteAndSeek) {
  TempDir dir;
  TSharedFile f(dir / "recs.dat");
  ASSERT_TRUE(RewriteShared(f, 4, kShareFull));
  size_t n = 0;
  ASSERT_TRUE(BlockWriteShared(f, "AAAABBBBCCCC", 3, &n));
  EXPECT_EQ(n, 3u);
  ASSERT_TRUE(SeekShared(f, 1));
  char buf[32] = {};
  // Asks for five records from record 1 on, where two are left. A block read reports the shorter
  // count and succeeds, whereas ReadRecordShared needs a whole record and fails with kIoDiskRead
  // at the same place.
  ASSERT_TRUE(BlockReadShared(f, buf, 5, &n));
  EXPECT_EQ(n, 2u);  // the end of the file is no error
  EXPECT_EQ(std::string(buf, 8), "BBBBCCCC");
  EXPECT_FALSE(ReadRecordShared(f, buf));
  EXPECT_EQ(LastFileError, kIoDiskRead);
  ASSERT_TRUE(SeekShared(f, 0));
  ASSERT_TRUE(ReadRecordShared(f, buf));
  EXPECT_EQ(std::string(buf, 4), "AAAA");
  EXPECT_FALSE(SeekShared(f, -1));
  EXPECT_EQ(f.Close(), kIoOk);

  // A trailing partial record is not counted.
  WriteFileBytes(dir / "partial.dat", "AAAABB");
  TSharedFile p(dir / "partial.dat");
  ASSERT_TRUE(ResetShared(p, 4, kShareReadOnly));
  ASSERT_TRUE(BlockReadShared(p, buf, 2, &n));
  EXPECT_EQ(n, 1u);
  EXPECT_FALSE(ReadRecordShared(p, buf));
}

TEST(DeleteRecordAtTest, Cases) {
  // Records are numbered from 1. Deleting number 2 moves CCCC to offset 4 and cuts the file to 8
  // bytes. Numbers outside the file, 0 and 4 here, change nothing and still return true.
  struct Case {
    std::string before;
    int64_t n;
    std::string after;
  } cases[] = {
      {"AAAABBBBCCCC", 1, "BBBBCCCC"},
      {"AAAABBBBCCCC", 2, "AAAACCCC"},
      {"AAAABBBBCCCC", 3, "AAAABBBB"},  // the last one: only cut
      {"AAAA", 1, ""},
      {"AAAABBBBCCCC", 0, "AAAABBBBCCCC"},
      {"AAAABBBBCCCC", 4, "AAAABBBBCCCC"},
      {"AAAABBBBCC", 1, "BBBB"},  // a broken tail goes with the cut
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before + " " + std::to_string(c.n));
    WriteFileBytes(dir / "f", c.before);
    TSharedFile f(dir / "f");
    ASSERT_TRUE(ResetShared(f, 4, kShareFull));
    EXPECT_TRUE(DeleteRecordAt(f, c.n, 4));
    f.Close();
    EXPECT_EQ(ReadFileBytes(dir / "f"), c.after);
  }
}

TEST(DeleteRecordAtTest, ManyRecordsAndWriteErrors) {
  TempDir dir;
  std::string records;
  for (int i = 0; i < 30000; i++) {
    char rec[8];
    snprintf(rec, sizeof rec, "%07d", i);
    records.append(rec, 7);
  }
  WriteFileBytes(dir / "f", records);
  TSharedFile f(dir / "f");
  ASSERT_TRUE(ResetShared(f, 7, kShareFull));
  ASSERT_TRUE(DeleteRecordAt(f, 6, 7));
  f.Close();
  // Record 6 of 7 bytes covers offsets 35 to 41, so the result joins what lies before 35 and from
  // 42 on. The 210000 bytes make the move a long one.
  EXPECT_EQ(ReadFileBytes(dir / "f"), records.substr(0, 35) + records.substr(42));

  FaultEnv faults;
  ScopedEnv use(&faults);
  // Deleting the first record must rewrite nearly the whole file, so the 100 allowed bytes run out
  // during the move.
  faults.FailWritesAfterBytes(100);
  ASSERT_TRUE(ResetShared(f, 7, kShareFull));
  EXPECT_FALSE(DeleteRecordAt(f, 1, 7));
  EXPECT_EQ(LastFileError, kIoDiskWrite);
}

TEST(WriteBlockAtTest, CreatesExtendsAndOverwrites) {
  TempDir dir;
  // The result is an error code with 0 for success, not a bool as in the calls above.
  EXPECT_EQ(WriteBlockAt(dir / "new", "abc", 3, 0), 0);
  EXPECT_EQ(ReadFileBytes(dir / "new"), "abc");
  EXPECT_EQ(WriteBlockAt(dir / "new", "XY", 2, 1), 0);
  EXPECT_EQ(ReadFileBytes(dir / "new"), "aXY");
  EXPECT_EQ(WriteBlockAt(dir / "new", "Z", 1, 5), 0);
  // Writing at offset 5 of a 3-byte file fills the gap with two zero bytes. The explicit length
  // keeps the string from ending at the first of them.
  EXPECT_EQ(ReadFileBytes(dir / "new"), std::string("aXY\0\0Z", 6));
  // A null pointer is accepted with length 0, and the file is still created.
  EXPECT_EQ(WriteBlockAt(dir / "empty", nullptr, 0, 0), 0);
  EXPECT_EQ(ReadFileBytes(dir / "empty"), "");
  EXPECT_EQ(WriteBlockAt(dir / "nodir/x", "a", 1, 0), kIoPathNotFound);
  EXPECT_EQ(LastFileError, kIoPathNotFound);

  FaultEnv faults;
  ScopedEnv use(&faults);
  // The write itself goes through here; the error appears at the close and must still reach the
  // caller, since data can be lost that late.
  faults.FailCloses(kIoDiskWrite);
  EXPECT_EQ(WriteBlockAt(dir / "new", "q", 1, 0), kIoDiskWrite);
}

class CopyFileTest : public testing::Test {
 protected:
  void SetUp() override {
    // The product peaks at 99999 * 7919 = 791892081. A count beyond about 271000 would overflow a
    // 32-bit int.
    for (int i = 0; i < 100000; i++) data_ += static_cast<char>((i * 7919) >> 3);
    WriteFileBytes(dir_ / "src", data_);
  }
  TempDir dir_;
  std::string data_;
};

TEST_F(CopyFileTest, CopiesEveryByteAndTheTime) {
  // The old time is set before the copy, so a target that merely got the current time would fail
  // the check below.
  EXPECT_EQ(CurrentEnv()->SetFileTime(dir_ / "src", 1234567890), kIoOk);
  WriteFileBytes(dir_ / "dst", "old and longer than nothing");
  ASSERT_TRUE(CopyFile(dir_ / "src", dir_ / "dst", true));
  EXPECT_EQ(ReadFileBytes(dir_ / "dst"), data_);
  FileInfo info;
  CurrentEnv()->GetFileInfo(dir_ / "dst", &info);
  EXPECT_EQ(info.mtime, 1234567890);

  // An empty source ends at its first read, which must count as a finished copy and leave an empty
  // target.
  WriteFileBytes(dir_ / "empty", "");
  ASSERT_TRUE(CopyFile(dir_ / "empty", dir_ / "empty2", false));
  EXPECT_TRUE(CurrentEnv()->GetFileInfo(dir_ / "empty2", &info) == kIoOk && info.size == 0);
}

TEST_F(CopyFileTest, FailuresLeaveNoPartialTarget) {
  FileInfo info;
  EXPECT_FALSE(CopyFile(dir_ / "missing", dir_ / "dst", false));
  EXPECT_EQ(LastFileError, kIoFileNotFound);
  EXPECT_NE(CurrentEnv()->GetFileInfo(dir_ / "dst", &info), kIoOk);

  FaultEnv faults;
  ScopedEnv use(&faults);
  // The target takes 40000 of the 100000 bytes before the error, so a partial file exists for a
  // moment and has to be removed again.
  faults.FailWritesAfterBytes(40000, kIoDiskWrite, "dst");
  EXPECT_FALSE(CopyFile(dir_ / "src", dir_ / "dst", false));  // a full disk
  EXPECT_EQ(LastFileError, kIoDiskWrite);
  EXPECT_NE(CurrentEnv()->GetFileInfo(dir_ / "dst", &info), kIoOk);

  // Faults stay armed until cleared; a leftover write fault would hide the read fault tested next.
  faults.ClearFaults();
  faults.FailReads("src");
  EXPECT_FALSE(CopyFile(dir_ / "src", dir_ / "dst", false));
  EXPECT_EQ(LastFileError, kIoDiskRead);

  faults.ClearFaults();
  // All bytes are written when the close fails, but they cannot be relied on, so the target is
  // removed here too.
  faults.FailCloses(kIoDiskWrite, "dst");
  EXPECT_FALSE(CopyFile(dir_ / "src", dir_ / "dst", false));
  EXPECT_NE(CurrentEnv()->GetFileInfo(dir_ / "dst", &info), kIoOk);

  // One file under two names: emptying the target would destroy the source.
  faults.ClearFaults();
  // The added "./" makes the two names differ as text, so comparing the strings would not reveal
  // that they are the same file.
  EXPECT_FALSE(CopyFile(dir_ / "src", dir_.Path() + "./src", false));
  EXPECT_EQ(ReadFileBytes(dir_ / "src"), data_);
}

// A source this process may read but not write (an inbound file of the
// mailer's, a file on a read-only share): every open for writing is refused.
class ReadOnlySourceEnv : public EnvWrapper {
 public:
  ReadOnlySourceEnv(Env* target, std::string name) : EnvWrapper(target), name_(std::move(name)) {}
  int OpenFile(const std::string& name, const OpenOptions& options,
               std::unique_ptr<File>* file) override {
    // The name is compared as text, so the test must pass the same spelling to the constructor and
    // to CopyFile. Opens of other files, and reads of this one, go on to the wrapped env.
    if (name == name_ && options.access != Access::kRead) return kIoAccessDenied;
    return EnvWrapper::OpenFile(name, options, file);
  }

 private:
  std::string name_;
};

TEST_F(CopyFileTest, ASourceThatMayOnlyBeReadIsCopied) {
  FaultEnv faults;
  // A denied open is the kind that is retried with pauses, so a copy that asked for write access
  // to its source would fail here quickly instead of after real waits.
  faults.InstantSleep(true);
  ReadOnlySourceEnv read_only(&faults, dir_ / "src");
  ScopedEnv use(&read_only);
  ASSERT_TRUE(CopyFile(dir_ / "src", dir_ / "dst", true));
  EXPECT_EQ(ReadFileBytes(dir_ / "dst"), data_);
}

void ShutdownOnce(int code) { fprintf(stderr, "shutdown %d\n", code); }
void ShutdownThatFails(int code) {
  fprintf(stderr, "shutdown %d\n", code);
  // Halting from inside the handler must not start the handler again, or this would recurse
  // without end.
  Halt(5);
}

TEST(HaltTest, RunsTheHandlerOnceAndExits) {
  CheckIo(0);  // no error, no exit
  // Each EXPECT_EXIT statement runs in a child process, so the handler set there does not stay
  // installed in the test program.
  EXPECT_EXIT(
      {
        SetExitHandler(ShutdownOnce);
        CheckIo(101);
      },
      testing::ExitedWithCode(101), "shutdown 101");
  // The handler receives the first code, 100, but its own Halt(5) decides the exit status. The
  // anchored pattern demands a single output line, which shows that the handler ran once.
  EXPECT_EXIT(
      {
        SetExitHandler(ShutdownThatFails);
        Halt(100);
      },
      testing::ExitedWithCode(5), "^shutdown 100\n$");
}

}  // namespace
}  // namespace kelvo
