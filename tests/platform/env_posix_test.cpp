/*
 * Runs the default Env against the real system: lock conflicts, error codes, file I/O, directory
 * listings, shell commands and byte-range locks. Opts and OpenCode reduce one open attempt to a
 * single code that can be compared. The lock tests keep a holder alive, be it a File in this
 * process, a LockHolder or a forked child, while a second attempt is made, so the order of taking,
 * probing and releasing is the point of them. The count behind WriteFailures outlives a single
 * test, so it is compared with a value read beforehand.
 */
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/env.h"
#include "platform/fault_env.h"
#include "platform/write_failures.h"
#include "support/lock_holder.h"
#include "support/test_env.h"

namespace kelvo {
namespace {

using test::LockHolder;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

Env* env() { return Env::Default(); }

// Access and lock have no default, so each test names both. Creating and truncating stay off
// unless asked for, which lets a plain open of a missing name fail.
OpenOptions Opts(Access access, Lock lock, bool create = false, bool truncate = false) {
  OpenOptions o;
  o.access = access;
  o.lock = lock;
  o.create = create;
  o.truncate = truncate;
  return o;
}

// The File is local, so an open that succeeds is closed again on return and its lock freed. Only a
// File the test keeps itself can block a later open.
int OpenCode(const std::string& name, const OpenOptions& o) {
  std::unique_ptr<File> f;
  return env()->OpenFile(name, o, &f);
}

// Both holders live in one process, so two opens of the same file must conflict with each other.
// Classic fcntl record locks would not do: they belong to the process, and the second open would
// be granted.
TEST(PosixEnvTest, LocksFromASecondDescriptor) {
  TempDir dir;
  const std::string name = dir / "data.dat";
  WriteFileBytes(name, "x");
  std::unique_ptr<File> a, b, c;

  ASSERT_EQ(env()->OpenFile(name, Opts(Access::kReadWrite, Lock::kExclusive), &a), kIoOk);
  EXPECT_EQ(OpenCode(name, Opts(Access::kRead, Lock::kShared)), kIoLocked);
  EXPECT_EQ(OpenCode(name, Opts(Access::kRead, Lock::kExclusive)), kIoLocked);
  EXPECT_EQ(OpenCode(name, Opts(Access::kRead, Lock::kNone)), kIoOk);  // unlocked opens pass
  ASSERT_EQ(a->Close(), kIoOk);
  a.reset();

  // Shared locks coexist whatever the access mode. The exclusive open below has to wait until both
  // holders are dropped.
  ASSERT_EQ(env()->OpenFile(name, Opts(Access::kRead, Lock::kShared), &a), kIoOk);
  ASSERT_EQ(env()->OpenFile(name, Opts(Access::kReadWrite, Lock::kShared), &b), kIoOk);
  EXPECT_EQ(OpenCode(name, Opts(Access::kReadWrite, Lock::kExclusive)), kIoLocked);
  a.reset();
  b.reset();  // dropping the File closes it and frees the lock
  EXPECT_EQ(env()->OpenFile(name, Opts(Access::kReadWrite, Lock::kExclusive), &c), kIoOk);
}

TEST(PosixEnvTest, LocksFromASecondProcess) {
  TempDir dir;
  const std::string name = dir / "data.dat";
  WriteFileBytes(name, "x");
  {
    LockHolder other(name, /*exclusive=*/false);
    // Without a lock really held by the other side, the codes checked below would prove nothing.
    ASSERT_TRUE(other.Held());
    EXPECT_EQ(OpenCode(name, Opts(Access::kRead, Lock::kShared)), kIoOk);
    EXPECT_EQ(OpenCode(name, Opts(Access::kReadWrite, Lock::kExclusive)), kIoLocked);
  }
  // The shared holder ended with its block; it would otherwise stand in the way of this exclusive
  // one.
  LockHolder other(name, /*exclusive=*/true);
  ASSERT_TRUE(other.Held());
  EXPECT_EQ(OpenCode(name, Opts(Access::kRead, Lock::kShared)), kIoLocked);
  other.Release();
  // An exclusive lock is granted on a read-only open too: the kind of lock does not depend on
  // write access.
  EXPECT_EQ(OpenCode(name, Opts(Access::kRead, Lock::kExclusive)), kIoOk);
}

// Emptying the file as part of the open itself, as O_TRUNC does, would destroy the holder's data
// before the lock is even tried. A refused open must leave "precious" in place, and only a granted
// one may empty the file.
TEST(PosixEnvTest, TruncatesOnlyOnceTheLockIsOurs) {
  TempDir dir;
  const std::string name = dir / "data.dat";
  WriteFileBytes(name, "precious");
  LockHolder other(name, /*exclusive=*/true);
  ASSERT_TRUE(other.Held());
  EXPECT_EQ(OpenCode(name, Opts(Access::kReadWrite, Lock::kShared, true, true)),
            kIoLocked);
  EXPECT_EQ(ReadFileBytes(name), "precious");
  other.Release();
  EXPECT_EQ(OpenCode(name, Opts(Access::kReadWrite, Lock::kShared, true, true)), kIoOk);
  EXPECT_EQ(ReadFileBytes(name), "");
}

// kIoFileNotFound says that just the last part of the path is missing, kIoPathNotFound that
// something before it is missing or is no directory.
TEST(PosixEnvTest, ErrorCodes) {
  TempDir dir;
  WriteFileBytes(dir / "file", "x");
  test::MakeDirs(dir / "sub");
  // The name with a NUL in it needs its explicit length of 9 (4 for "file", 1 for the NUL, 4 for
  // "../x"). A plain literal would end at the NUL and test the name "file" instead.
  struct Case {
    std::string name;
    Access access;
    int code;
  } cases[] = {
      {dir / "missing", Access::kRead, kIoFileNotFound},
      {dir / "nodir/file", Access::kRead, kIoPathNotFound},
      {dir / "nodir/deeper/file", Access::kReadWrite, kIoPathNotFound},
      {dir / "file/inside", Access::kRead, kIoPathNotFound},  // a file on the way
      {dir / "sub", Access::kRead, kIoAccessDenied},
      {dir / "sub", Access::kReadWrite, kIoAccessDenied},
      {dir / "sub/", Access::kRead, kIoAccessDenied},
      {std::string("file\0../x", 9), Access::kRead, kIoFileNotFound},
      {"", Access::kRead, kIoFileNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(OpenCode(c.name, Opts(c.access, Lock::kNone)), c.code);
    FileInfo info;
    int info_code = env()->GetFileInfo(c.name, &info);
    // The kIoAccessDenied rows are directories. They cannot be opened as files, but GetFileInfo
    // need not refuse them, so its answer is compared for the other rows only.
    if (c.code != kIoAccessDenied) {
      EXPECT_EQ(info_code, c.code);
      EXPECT_FALSE(info.exists);
    }
  }
  // Creating in a missing directory, deleting or renaming what is missing.
  EXPECT_EQ(OpenCode(dir / "nodir/new", Opts(Access::kReadWrite, Lock::kNone, true)),
            kIoPathNotFound);
  EXPECT_EQ(env()->DeleteFile(dir / "missing"), kIoFileNotFound);
  // DeleteFile is for files: a directory is there but refused, hence not kIoFileNotFound.
  EXPECT_EQ(env()->DeleteFile(dir / "sub"), kIoAccessDenied);
  EXPECT_EQ(env()->RenameFile(dir / "missing", dir / "other"), kIoFileNotFound);
  // The source exists, so the code speaks of the destination's missing directory.
  EXPECT_EQ(env()->RenameFile(dir / "file", dir / "nodir/file"), kIoPathNotFound);
  EXPECT_EQ(env()->CreateDir(dir / "nodir/sub"), kIoPathNotFound);
  // A name already taken is an error, not a silent success.
  EXPECT_EQ(env()->CreateDir(dir / "sub"), kIoAccessDenied);
  std::vector<DirEntry> entries;
  EXPECT_EQ(env()->ListDir(dir / "nodir", &entries), kIoPathNotFound);
}

// A full disk (/dev/full answers every write with ENOSPC) and an injected
// disk write error count for the run; a missing file and an injected
// error of another kind do not.
TEST(PosixEnvTest, DiskWriteErrorsCountForTheRun) {
  TempDir dir;
  std::unique_ptr<File> full;
  ASSERT_EQ(env()->OpenFile("/dev/full", Opts(Access::kWrite, Lock::kNone), &full), kIoOk);
  // Earlier tests in the same process may have raised the count, so the checks are relative to
  // this value.
  uint64_t before = WriteFailures();
  size_t wrote = 0;
  EXPECT_EQ(full->Write("x", 1, &wrote), kIoDiskWrite);
  EXPECT_EQ(WriteFailures(), before + 1);

  FaultEnv faults;
  std::unique_ptr<File> f;
  ASSERT_EQ(faults.OpenFile(dir / "a", Opts(Access::kWrite, Lock::kNone, true), &f), kIoOk);
  // Zero calls are let through, so the very next write fails. The fault is armed after the open
  // and still hits f, and arming again below changes the code for the same File.
  faults.FailWritesAfterCalls(0, kIoAccessDenied);
  EXPECT_EQ(f->Write("x", 1, &wrote), kIoAccessDenied);
  EXPECT_EQ(WriteFailures(), before + 1);
  faults.FailWritesAfterCalls(0, kIoDiskWrite);
  EXPECT_EQ(f->Write("x", 1, &wrote), kIoDiskWrite);
  EXPECT_EQ(WriteFailures(), before + 2);
  f->Close();
  EXPECT_EQ(OpenCode(dir / "missing", Opts(Access::kRead, Lock::kShared)), kIoFileNotFound);
  EXPECT_EQ(WriteFailures(), before + 2);
}

TEST(PosixEnvTest, RenameAcrossFileSystems) {
  TempDir dir;
  FileInfo shm, tmp;
  // On a single device the rename would simply succeed and show nothing about the error code.
  if (env()->GetFileInfo("/dev/shm", &shm) != kIoOk || !shm.is_dir ||
      env()->GetFileInfo(dir.Path(), &tmp) != kIoOk || shm.device == tmp.device) {
    GTEST_SKIP() << "no second file system at hand";
  }
  // This name lies outside the TempDir, so the process id keeps parallel runs apart.
  const std::string there = "/dev/shm/kelvo-rename-" + std::to_string(getpid());
  WriteFileBytes(dir / "a", "x");
  EXPECT_EQ(env()->RenameFile(dir / "a", there), kIoNotSameDevice);
  // The source must survive the refusal; no copy and delete takes the place of the rename.
  EXPECT_EQ(ReadFileBytes(dir / "a"), "x");
  // Clears up in case the rename went through after all, since removing the TempDir does not reach
  // this path.
  unlink(there.c_str());
}

TEST(PosixEnvTest, ReadWriteSeekSizeTruncate) {
  TempDir dir;
  std::unique_ptr<File> f;
  ASSERT_EQ(env()->OpenFile(dir / "f", Opts(Access::kReadWrite, Lock::kShared, true), &f), kIoOk);
  size_t n = 0;
  ASSERT_EQ(f->Write("hello world", 11, &n), kIoOk);
  EXPECT_EQ(n, 11u);
  EXPECT_EQ(f->Tell(), 11);
  // Reads and writes share one position: 11 after the write, 6 after this seek. The read asks for
  // 16 bytes, gets the 5 of "world" and still returns kIoOk, so callers must go by the count.
  ASSERT_EQ(f->Seek(6), kIoOk);
  char buf[16] = {};
  ASSERT_EQ(f->Read(buf, sizeof buf, &n), kIoOk);
  EXPECT_EQ(std::string(buf, n), "world");
  ASSERT_EQ(f->Read(buf, sizeof buf, &n), kIoOk);
  EXPECT_EQ(n, 0u);  // the end is no error
  // Cuts the file below the current position, which stands at 11 after the reads.
  ASSERT_EQ(f->Truncate(5), kIoOk);
  int64_t size = 0;
  ASSERT_EQ(f->Size(&size), kIoOk);
  EXPECT_EQ(size, 5);
  EXPECT_NE(f->Seek(-1), kIoOk);
  EXPECT_EQ(f->Close(), kIoOk);
  EXPECT_EQ(ReadFileBytes(dir / "f"), "hello");

  std::unique_ptr<File> ro;
  ASSERT_EQ(env()->OpenFile(dir / "f", Opts(Access::kRead, Lock::kShared), &ro), kIoOk);
  EXPECT_NE(ro->Write("x", 1, &n), kIoOk);  // not open for writing
}

TEST(PosixEnvTest, ListDirAndTimes) {
  TempDir dir;
  WriteFileBytes(dir / "one.txt", "12345");
  WriteFileBytes(dir / ".hidden", "");
  test::MakeDirs(dir / "sub");
  std::vector<DirEntry> entries;
  ASSERT_EQ(env()->ListDir(dir.Path(), &entries), kIoOk);
  // "." and ".." are left out, while the dot file is listed and only marked as hidden.
  ASSERT_EQ(entries.size(), 3u);
  // The order of a directory listing is not fixed, so entries are told apart by name. The last
  // branch also catches a name that should not be there.
  for (const DirEntry& e : entries) {
    SCOPED_TRACE(e.name);
    if (e.name == "one.txt") {
      EXPECT_TRUE(e.is_regular);
      EXPECT_EQ(e.size, 5);
      EXPECT_FALSE(e.hidden);
    } else if (e.name == ".hidden") {
      EXPECT_TRUE(e.hidden);
    } else {
      EXPECT_EQ(e.name, "sub");
      EXPECT_TRUE(e.is_dir);
    }
  }

  ASSERT_EQ(env()->SetFileTime(dir / "one.txt", 1000000000), kIoOk);
  FileInfo info;
  ASSERT_EQ(env()->GetFileInfo(dir / "one.txt", &info), kIoOk);
  EXPECT_EQ(info.mtime, 1000000000);
  EXPECT_EQ(env()->SetFileTime(dir / "missing", 1), kIoFileNotFound);
}

TEST(PosixEnvTest, RunCommand) {
  TempDir dir;
  // Both output streams land in one string, in the order they were written.
  CommandResult r = env()->RunCommand("echo out; echo err >&2; exit 3", "");
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(r.output, "out\nerr\n");

  r = env()->RunCommand("pwd; cat", dir.Path());  // stdin is closed: cat ends at once
  EXPECT_EQ(r.exit_code, 0);
  // The path from TempDir ends in a slash and pwd prints none, so the last character is cut off
  // before comparing.
  EXPECT_EQ(r.output, dir.Path().substr(0, dir.Path().size() - 1) + "\n");

  // "true" would give 0 in any directory, so a nonzero code shows that the command was not run
  // elsewhere instead.
  EXPECT_NE(env()->RunCommand("true", dir / "missing").exit_code, 0);
  EXPECT_NE(env()->RunCommand("no-such-program-kelvo", "").exit_code, 0);

  // The program ignores SIGPIPE; the commands it starts must not.
  r = env()->RunCommand("grep SigIgn /proc/self/status", "");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  // The line holds a hex mask after the colon, with signal 1 at bit 0. SIGPIPE is 13 on Linux, so
  // bit 12 (0x1000) must be clear. Ignored signals are inherited across exec, so the bit would be
  // set if RunCommand did not reset it.
  unsigned long long ignored = std::strtoull(r.output.c_str() + r.output.find(':') + 1, nullptr, 16);
  EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u);
}

// The child holds bytes 0 to 9 while the parent probes. Two pipes fix the order: "ready" reports
// whether the lock was obtained, and "done" keeps the child alive until the parent closes its
// write end.
TEST(PosixEnvTest, RecordLocksBetweenProcesses) {
  TempDir dir;
  const std::string name = dir / "index.dat";
  WriteFileBytes(name, std::string(100, 'x'));
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child's own copy of the write end has to go. With it open, the read from "done" would
    // not see the end of the pipe, and the child and the parent's waitpid would both hang.
    close(done[1]);
    close(ready[0]);
    std::unique_ptr<File> f;
    char c = 'n';
    if (env()->OpenFile(name, Opts(Access::kReadWrite, Lock::kNone), &f) == kIoOk &&
        f->LockRange(0, 10) == kIoOk) {
      c = 'y';
    }
    (void)!write(ready[1], &c, 1);
    (void)!read(done[0], &c, 1);  // until the parent has looked
    // Leaves without running destructors or exit handlers, so the child does not destroy its copy
    // of dir or carry on as a second test run. The kernel closes f.
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  std::unique_ptr<File> f;
  ASSERT_EQ(env()->OpenFile(name, Opts(Access::kReadWrite, Lock::kNone), &f), kIoOk);
  // Bytes 5 to 14 overlap the child's 0 to 9. The next range, 10 to 19, only touches them and is
  // free.
  EXPECT_EQ(f->LockRange(5, 10), kIoLocked);
  EXPECT_EQ(f->LockRange(10, 10), kIoOk);
  EXPECT_EQ(f->UnlockRange(10, 10), kIoOk);
  close(done[1]);
  int status = 0;
  // The child's lock lasts until it has exited, so the wait must come before the last LockRange.
  waitpid(child, &status, 0);
  EXPECT_EQ(f->LockRange(0, 10), kIoOk);  // the holder is gone
  close(ready[0]);
  close(ready[1]);
  close(done[0]);
}

}  // namespace
}  // namespace kelvo
