/*
 * Drives FaultEnv, which does real file work until an armed fault makes a chosen call fail, and
 * checks both the code returned and what reached the disk. Faults are armed by direct calls, or as
 * text through ApplyFaultItems and the KELVO_FAULT variable, and many take a piece of text to
 * match against file names. Each FaultEnv keeps its own counters. Where the process is really
 * meant to die, the work runs in the child of EXPECT_EXIT, and the parent then reads the files
 * left behind.
 */
#include "platform/fault_env.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/fault_from_env.h"
#include "support/fault_env.h"
#include "support/test_env.h"

namespace kelvo {
namespace {

using test::MakeDirs;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// EXPECT_EQ is used because ASSERT_EQ cannot stand in a function that returns a value; a failed
// open is reported and the test goes on.
std::unique_ptr<File> Create(Env* env, const std::string& name) {
  OpenOptions o;
  o.access = Access::kReadWrite;
  o.create = true;
  std::unique_ptr<File> f;
  EXPECT_EQ(env->OpenFile(name, o, &f), kIoOk);
  return f;
}

// Makes exactly one Write call on the File, which the faults that count calls rely on. The byte
// count is handed back on failure too, so a test can see how much of a torn write landed.
int Write(File* f, const std::string& bytes, size_t* wrote = nullptr) {
  size_t n = 0;
  int rc = f->Write(bytes.data(), bytes.size(), &n);
  if (wrote) *wrote = n;
  return rc;
}

TEST(FaultEnvTest, Renames) {
  TempDir dir;
  FaultEnv faults;
  for (const char* n : {"a", "b", "c", "d"}) WriteFileBytes(dir / n, n);
  faults.FailNthRename(2, kIoAccessDenied);
  faults.FailRenamesTo(".pkt", kIoDiskWrite);
  EXPECT_EQ(faults.RenameFile(dir / "a", dir / "a2"), kIoOk);
  EXPECT_EQ(faults.RenameFile(dir / "b", dir / "b2"), kIoAccessDenied);
  EXPECT_EQ(faults.RenameFile(dir / "b", dir / "b2"), kIoOk);  // only the second one
  EXPECT_EQ(faults.RenameFile(dir / "c", dir / "c.pkt"), kIoDiskWrite);
  // An injected failure leaves the disk untouched.
  EXPECT_EQ(ReadFileBytes(dir / "c"), "c");
  faults.ClearFaults();
  EXPECT_EQ(faults.RenameFile(dir / "c", dir / "c.pkt"), kIoOk);
  // Failed renames count as well: one for "a", two for "b", two for "c". ClearFaults disarms the
  // faults but does not reset the counters.
  EXPECT_EQ(faults.Counters().renames, 5);
}

TEST(FaultEnvTest, WritesStopAfterBytesOrCalls) {
  TempDir dir;
  FaultEnv faults;
  // The limit covers only names with "full" in them. The first write uses 6 of the 10 bytes, so 4
  // of the next one fit ("789a") and nothing after that.
  faults.FailWritesAfterBytes(10, kIoDiskWrite, "full");
  auto full = Create(&faults, dir / "full.dat");
  auto other = Create(&faults, dir / "other.dat");
  size_t wrote = 0;
  EXPECT_EQ(Write(full.get(), "123456"), kIoOk);
  EXPECT_EQ(Write(full.get(), "789abc", &wrote), kIoDiskWrite);
  EXPECT_EQ(wrote, 4u);  // a short write, as on a full disk
  EXPECT_EQ(Write(full.get(), "x", &wrote), kIoDiskWrite);
  EXPECT_EQ(wrote, 0u);
  EXPECT_EQ(Write(other.get(), "not matched"), kIoOk);
  full->Close();
  EXPECT_EQ(ReadFileBytes(dir / "full.dat"), "123456789a");

  faults.ClearFaults();
  // The count starts when the fault is armed: the earlier write to the same file does not use up
  // the one call allowed here.
  faults.FailWritesAfterCalls(1, kIoAccessDenied);
  EXPECT_EQ(Write(other.get(), "!"), kIoOk);
  EXPECT_EQ(Write(other.get(), "?", &wrote), kIoAccessDenied);
  EXPECT_EQ(wrote, 0u);
  other->Close();
  EXPECT_EQ(ReadFileBytes(dir / "other.dat"), "not matched!");
  // Failed writes are counted as calls, three on each file. The bytes are those that landed: 6 + 4
  // + 0 on the first, 11 + 1 + 0 on the other.
  EXPECT_EQ(faults.Counters().writes, 6);
  EXPECT_EQ(faults.Counters().bytes_written, 22);
}

TEST(FaultEnvTest, OpensReadsClosesDeletes) {
  TempDir dir;
  WriteFileBytes(dir / "locked.dat", "x");
  WriteFileBytes(dir / "bad.dat", "x");
  FaultEnv faults;
  faults.FailOpens("locked", kIoAccessDenied);
  faults.FailReads("bad");
  faults.FailCloses(kIoDiskWrite, "bad");
  faults.FailDeletes("locked", kIoAccessDenied);
  std::unique_ptr<File> f;
  EXPECT_EQ(faults.OpenFile(dir / "locked.dat", OpenOptions(), &f), kIoAccessDenied);
  // A refused open leaves no File behind.
  EXPECT_EQ(f, nullptr);
  ASSERT_EQ(faults.OpenFile(dir / "bad.dat", OpenOptions(), &f), kIoOk);
  char c;
  // Starts at 1 so that a Read which fails without setting the count is noticed.
  size_t got = 1;
  EXPECT_EQ(f->Read(&c, 1, &got), kIoDiskRead);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(f->Close(), kIoDiskWrite);
  EXPECT_EQ(faults.DeleteFile(dir / "locked.dat"), kIoAccessDenied);
  EXPECT_EQ(faults.DeleteFile(dir / "bad.dat"), kIoOk);
  // The refused open and the failed close are both counted.
  EXPECT_EQ(faults.Counters().opens, 2);
  EXPECT_EQ(faults.Counters().closes, 1);
}

TEST(FaultEnvTest, KillAfterWrites) {
  TempDir dir;
  FaultEnv faults;
  int killed = 0;
  // With a callback the process lives on: the callback runs in place of the third write, which
  // fails with kIoDiskWrite. So "c" is missing from the file, while "d" goes through because the
  // fault is spent.
  faults.KillAfterWrites(2, [&] { killed++; });
  auto f = Create(&faults, dir / "f");
  EXPECT_EQ(Write(f.get(), "a"), kIoOk);
  EXPECT_EQ(Write(f.get(), "b"), kIoOk);
  EXPECT_EQ(killed, 0);
  EXPECT_EQ(Write(f.get(), "c"), kIoDiskWrite);
  EXPECT_EQ(killed, 1);
  EXPECT_EQ(Write(f.get(), "d"), kIoOk);  // it fires once
  f->Close();
  EXPECT_EQ(ReadFileBytes(dir / "f"), "abd");

  // The default ends the process as a kill would.
  EXPECT_EXIT(
      {
        FaultEnv dying;
        dying.KillAfterWrites(1);
        auto g = Create(&dying, dir / "g");
        Write(g.get(), "1");
        Write(g.get(), "2");
      },
      testing::ExitedWithCode(137), "");
  // The second write ended the child before reaching the disk. Exit code 137 is 128 + 9, which a
  // shell reports for a process ended by SIGKILL.
  EXPECT_EQ(ReadFileBytes(dir / "g"), "1");
}

TEST(FaultEnvTest, KillAfterChangesCountsEveryChangeToTheDisk) {
  TempDir dir;
  FaultEnv faults;
  int killed = 0;
  WriteFileBytes(dir / "old", "old");
  // Three changes pass, and the fourth, whatever its kind, is replaced by the kill. Here that is a
  // delete, so "new" must still be there afterwards.
  faults.KillAfterChanges(3, [&] { killed++; });
  auto f = Create(&faults, dir / "f");                             // 1: a create
  EXPECT_EQ(Write(f.get(), "a"), kIoOk);                           // 2
  std::unique_ptr<File> reader;
  EXPECT_EQ(faults.OpenFile(dir / "old", OpenOptions(), &reader), kIoOk);  // reads are free
  EXPECT_EQ(faults.RenameFile(dir / "old", dir / "new"), kIoOk);  // 3
  EXPECT_EQ(faults.DeleteFile(dir / "new"), kIoDiskWrite);         // the kill, in its place
  EXPECT_EQ(killed, 1);
  EXPECT_EQ(ReadFileBytes(dir / "new"), "old");
  EXPECT_EQ(faults.DeleteFile(dir / "new"), kIoOk);  // it fires once
  f->Close();

  EXPECT_EXIT(
      {
        setenv("KELVO_FAULT", "kill_after_changes:1", 1);
        if (!InstallFaultEnvFromEnvironment()) _exit(1);
        auto g = Create(CurrentEnv(), dir / "g");  // the one change let through
        Write(g.get(), "1");
        _exit(0);
      },
      testing::ExitedWithCode(137), "");
  EXPECT_EQ(ReadFileBytes(dir / "g"), "");  // created, never written
  unsetenv("KELVO_FAULT");
}

TEST(FaultEnvTest, FixedClock) {
  FaultEnv faults;
  CivilTime leap{2024, 2, 29, 23, 59, 30, 0};
  // The clock is set in local time together with the offset from UTC in seconds. At 3600 local
  // time runs an hour ahead, so 23:59:30 here is 22:59:30 UTC.
  faults.SetLocalClock(leap, 3600);
  EXPECT_EQ(faults.UnixNow(), 1709247570);  // 2024-02-29 22:59:30 UTC
  CivilTime now = faults.LocalTime(faults.UnixNow());
  EXPECT_EQ(now.year, 2024);
  EXPECT_EQ(now.month, 2);
  EXPECT_EQ(now.day, 29);
  EXPECT_EQ(now.hour, 23);
  EXPECT_EQ(now.second, 30);
  EXPECT_EQ(now.weekday, 4);  // a Thursday
  // Thirty seconds lead from 23:59:30 to local midnight, past the leap day into March 1, a Friday.
  // In UTC it is still 23:00 on February 29, which the last check relies on.
  faults.AdvanceClock(30);
  now = faults.LocalTime(faults.UnixNow());
  EXPECT_EQ(now.month, 3);
  EXPECT_EQ(now.day, 1);
  EXPECT_EQ(now.hour, 0);
  EXPECT_EQ(now.weekday, 5);
  EXPECT_EQ(faults.FromLocalTime(now), faults.UnixNow());
  EXPECT_EQ(faults.UtcTime(faults.UnixNow()).hour, 23);
}

TEST(FaultEnvTest, ScopedInstallAndFakes) {
  FaultEnv faults;
  {
    // CurrentEnv points to faults only within this block; the check after it shows that the
    // default is back.
    test::ScopedEnv use(&faults);
    EXPECT_EQ(CurrentEnv(), &faults);
    faults.SetEnvVar("pelmarbbs", "/bbs");
    faults.InstantSleep(true);
    EXPECT_EQ(CurrentEnv()->GetEnvVar("pelmarbbs"), "/bbs");
    uint64_t start = CurrentEnv()->TickMillis();
    CurrentEnv()->SleepMillis(5000);
    // Far below the 5000 asked for, yet roomy enough for a slow machine. The skipped sleep is
    // still counted.
    EXPECT_LT(CurrentEnv()->TickMillis() - start, 1000u);
    EXPECT_EQ(faults.Counters().sleeps, 1);
  }
  EXPECT_EQ(CurrentEnv(), Env::Default());
}

TEST(FaultItemsTest, ParsesItems) {
  TempDir dir;
  FaultEnv faults;
  std::string error;
  // Items are split at commas, and the empty one after the last comma is ignored. A name may hold
  // colons itself: in the first item the name is "lock:ed.dat" and only the last field, 5, is the
  // code.
  ASSERT_TRUE(ApplyFaultItems(
      "fail_open:lock:ed.dat:5,fail_nth_rename:1:17,clock:1700000000:-7200,instant_sleep,", &faults,
      &error))
      << error;
  faults.SleepMillis(60000);  // returns at once
  EXPECT_EQ(faults.Counters().sleeps, 1);
  std::unique_ptr<File> f;
  EXPECT_EQ(faults.OpenFile(dir / "lock:ed.dat", OpenOptions(), &f), kIoAccessDenied);
  // "x" does not exist, so the injected code must be returned before the disk is asked.
  EXPECT_EQ(faults.RenameFile(dir / "x", dir / "y"), kIoNotSameDevice);
  EXPECT_EQ(faults.UnixNow(), 1700000000);
  EXPECT_EQ(faults.LocalTime(1700000000).hour, 20);  // 22:13 UTC, two hours behind

  // A full disk under one directory only: the log elsewhere still writes.
  FaultEnv disk;
  // One write to a matching name passes and later ones fail with 101, kIoDiskWrite. Writes to the
  // log neither fail nor use up the count.
  ASSERT_TRUE(ApplyFaultItems("fail_writes_after_calls:1:101:data/", &disk, &error)) << error;
  MakeDirs(dir / "data");
  auto log = Create(&disk, dir / "log");
  auto dat = Create(&disk, dir / "data/x.dat");
  EXPECT_EQ(Write(dat.get(), "1"), kIoOk);
  EXPECT_EQ(Write(log.get(), "a"), kIoOk);
  EXPECT_EQ(Write(dat.get(), "2"), kIoDiskWrite);
  EXPECT_EQ(Write(log.get(), "b"), kIoOk);
  // The write that fills the disk tears: half of it lands.
  FaultEnv full;
  ASSERT_TRUE(ApplyFaultItems("disk_full_after_writes:1:data/", &full, &error)) << error;
  auto torn = Create(&full, dir / "data/torn.dat");
  auto other = Create(&full, dir / "other");
  size_t wrote = 0;
  EXPECT_EQ(Write(torn.get(), "12"), kIoOk);
  EXPECT_EQ(Write(other.get(), "x"), kIoOk);
  // The second matching write tears: 2 of its 4 bytes land. The write to "other" in between did
  // not count, and later matching writes land nothing.
  EXPECT_EQ(Write(torn.get(), "abcd", &wrote), kIoDiskWrite);
  EXPECT_EQ(wrote, 2u);
  EXPECT_EQ(Write(torn.get(), "efgh", &wrote), kIoDiskWrite);
  EXPECT_EQ(wrote, 0u);
  torn->Close();
  EXPECT_EQ(ReadFileBytes(dir / "data/torn.dat"), "12ab");

  int killed = 0;
  // The earlier fault on disk is still armed, so "3" and "4" fail either way. The failing "3"
  // nevertheless uses up the one write the kill lets through, and the callback runs at "4".
  disk.KillAfterWrites(1, [&] { killed++; }, "data/");
  EXPECT_EQ(Write(log.get(), "c"), kIoOk);
  EXPECT_EQ(Write(dat.get(), "3"), kIoDiskWrite);
  EXPECT_EQ(killed, 0);
  EXPECT_EQ(Write(dat.get(), "4"), kIoDiskWrite);
  EXPECT_EQ(killed, 1);

  // In turn: no count, a count that is no number, an unknown name, no code, and one field too
  // many. The message must quote the item so that it can be found in a longer list.
  for (const char* bad : {"kill_after_writes", "kill_after_writes:x", "explode:1",
                          "fail_open:name", "clock:1:2:3"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(ApplyFaultItems(bad, &faults, &error));
    EXPECT_NE(error.find(bad), std::string::npos);
  }
}

TEST(FaultItemsTest, ArmsTheProgramFromItsEnvironment) {
  TempDir dir;
  EXPECT_EXIT(
      {
        setenv("KELVO_FAULT", "kill_after_writes:1", 1);
        if (!InstallFaultEnvFromEnvironment()) _exit(1);
        auto f = Create(CurrentEnv(), dir / "f");
        Write(f.get(), "1");
        Write(f.get(), "2");
        _exit(0);
      },
      testing::ExitedWithCode(137), "");
  // The child died without closing the File, so a finished write does not wait for Close to reach
  // the disk.
  EXPECT_EQ(ReadFileBytes(dir / "f"), "1");
  // The block itself turns a refused setting into exit code 3, and EXPECT_EXIT also matches the
  // message against stderr.
  EXPECT_EXIT(
      {
        setenv("KELVO_FAULT", "kill_after:1", 1);
        _exit(InstallFaultEnvFromEnvironment() ? 0 : 3);
      },
      testing::ExitedWithCode(3), "KELVO_FAULT: unknown or malformed fault item");
  unsetenv("KELVO_FAULT");
  // With no variable set, success means that nothing was installed and the default Env stays.
  EXPECT_TRUE(InstallFaultEnvFromEnvironment());
  EXPECT_EQ(CurrentEnv(), Env::Default());
}

}  // namespace
}  // namespace kelvo
