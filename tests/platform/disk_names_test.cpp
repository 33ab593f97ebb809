// The case rule for names from records, the INI file, lists and other
// nodes (Env::FindName, DirIndex), and the other ways the POSIX Env meets a
// file system that is not a Windows one: refused permissions are no lock,
// and an appending file adds at the end whoever else writes.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/file_access.h"
#include "platform/disk_names.h"
#include "platform/env.h"
#include "platform/fault_env.h"
#include "platform/permission_refusals.h"
#include "platform/stop_signals.h"
#include "support/fault_env.h"
#include "support/lock_holder.h"
#include "support/peer_process.h"
#include "support/test_env.h"

namespace kelvo {
namespace {

using test::PeerProcess;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

Env* env() { return Env::Default(); }

struct Reported {
  std::string name;
  std::vector<std::string> spellings;
};
std::vector<Reported> g_reported;

void Record(const std::string& name, const std::vector<std::string>& spellings) {
  g_reported.push_back({name, spellings});
}

class DiskNamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ForgetAmbiguousNames();
    g_reported.clear();
    SetAmbiguousNameReport(Record);
  }
  void TearDown() override {
    SetAmbiguousNameReport(nullptr);
    ForgetAmbiguousNames();
  }
  TempDir dir;
};

// The record says "fidotest.jhr" (or "FIDOTEST.JHR"); the disk holds the
// spellings of a row.
TEST_F(DiskNamesTest, OneRuleForEverySpelling) {
  struct Case {
    const char* row;
    std::string asked;
    std::vector<std::string> on_disk;
    NameMatch match;
    std::string found;  // relative to dir
  } cases[] = {
      {"exact", "fidotest.jhr", {"fidotest.jhr"}, NameMatch::kExact, "fidotest.jhr"},
      {"upper", "fidotest.jhr", {"FIDOTEST.JHR"}, NameMatch::kOtherCase, "FIDOTEST.JHR"},
      {"lower", "FIDOTEST.JHR", {"fidotest.jhr"}, NameMatch::kOtherCase, "fidotest.jhr"},
      {"mixed extension", "fidotest.jhr", {"fidotest.JHR"}, NameMatch::kOtherCase,
       "fidotest.JHR"},
      {"two spellings", "fidotest.jhr", {"FIDOTEST.JHR", "FidoTest.jhr"}, NameMatch::kAmbiguous,
       "fidotest.jhr"},
      {"two spellings and the exact one", "fidotest.jhr", {"FIDOTEST.JHR", "fidotest.jhr"},
       NameMatch::kExact, "fidotest.jhr"},
      {"none", "fidotest.jhr", {"fidotest.jdt"}, NameMatch::kMissing, "fidotest.jhr"},
      {"a directory in another case", "MSGS/fidotest.jhr", {"msgs/FIDOTEST.JHR"},
       NameMatch::kOtherCase, "msgs/FIDOTEST.JHR"},
      {"a new file in a directory in another case", "MSGS/new.jhr", {"msgs/old.jhr"},
       NameMatch::kMissing, "msgs/new.jhr"},
      {"a directory named with its separator", "Files/", {"FILES/x"}, NameMatch::kOtherCase,
       "FILES/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    TempDir tree;
    for (const std::string& name : c.on_disk) {
      test::MakeDirs(tree / std::filesystem::path(name).parent_path().string());
      WriteFileBytes(tree / name, name);
    }
    FoundName f = env()->FindName(tree / c.asked);
    EXPECT_EQ(f.Match, c.match);
    EXPECT_EQ(f.Name, tree / c.found);
    if (c.match == NameMatch::kAmbiguous) {
      EXPECT_EQ(f.Spellings.size(), 2u);
      ASSERT_EQ(g_reported.size(), 1u);
      EXPECT_EQ(g_reported[0].name, tree / c.asked);
      g_reported.clear();
    }
  }
  EXPECT_TRUE(g_reported.empty());
}

TEST_F(DiskNamesTest, NoThirdSpellingBesideTwo) {
  WriteFileBytes(dir / "MBASES.DAT", "upper");
  WriteFileBytes(dir / "Mbases.dat", "mixed");
  const std::string asked = dir / "mbases.dat";
  EXPECT_EQ(env()->FindName(asked).Match, NameMatch::kAmbiguous);
  EXPECT_EQ(env()->FindName(asked).Match, NameMatch::kAmbiguous);
  EXPECT_EQ(g_reported.size(), 1u);  // reported once

  // Created by no means: an open that creates, a rename, a link, a directory.
  OpenOptions create;
  create.access = Access::kReadWrite;
  create.create = true;
  std::unique_ptr<File> f;
  EXPECT_EQ(env()->OpenFile(asked, create, &f), kIoAccessDenied);
  TSharedFile shared(asked);
  EXPECT_FALSE(RewriteShared(shared, 1, kShareFull));
  WriteFileBytes(dir / "new", "n");
  EXPECT_EQ(env()->RenameFile(dir / "new", asked), kIoAccessDenied);
  EXPECT_EQ(env()->LinkFile(dir / "new", asked), kIoAccessDenied);
  EXPECT_EQ(env()->CreateDir(asked), kIoAccessDenied);
  EXPECT_FALSE(std::filesystem::exists(asked));
  EXPECT_EQ(ReadFileBytes(dir / "MBASES.DAT"), "upper");
  EXPECT_EQ(ReadFileBytes(dir / "Mbases.dat"), "mixed");
  // Other names are made as ever.
  EXPECT_EQ(env()->OpenFile(dir / "fbases.dat", create, &f), kIoOk);
}

// A directory is read for a name that is not there as spelt; a file made
// (by anyone) after that read is still found.
TEST_F(DiskNamesTest, ANameMadeAfterALookUpIsFound) {
  for (int i = 0; i < 50; ++i) WriteFileBytes(dir / ("f" + std::to_string(i)), "");
  EXPECT_EQ(env()->FindName(dir / "new.dat").Match, NameMatch::kMissing);
  WriteFileBytes(dir / "NEW.DAT", "");
  FoundName f = env()->FindName(dir / "new.dat");
  EXPECT_EQ(f.Match, NameMatch::kOtherCase);
  EXPECT_EQ(f.Name, dir / "NEW.DAT");
  WriteFileBytes(dir / "New.Dat", "");
  EXPECT_EQ(env()->FindName(dir / "new.dat").Match, NameMatch::kAmbiguous);
  std::filesystem::remove(dir / "NEW.DAT");
  EXPECT_EQ(env()->FindName(dir / "new.dat").Name, dir / "New.Dat");

  // A directory that has not changed for a while serves later look-ups
  // from what was read; a change is still seen.
  std::filesystem::last_write_time(dir.Path(), std::filesystem::last_write_time(dir.Path()) -
                                                   std::chrono::hours(1));
  EXPECT_EQ(env()->FindName(dir / "F7").Name, dir / "f7");
  EXPECT_EQ(env()->FindName(dir / "LATER").Match, NameMatch::kMissing);
  WriteFileBytes(dir / "later", "");
  EXPECT_EQ(env()->FindName(dir / "LATER").Name, dir / "later");
}

// A directory read once is kept and told of every name made or gone since,
// by this program through the Env or by anyone else: each look-up answers
// as a fresh read of the directory would. A child made by fork looks up
// for itself and leaves the parent's news to the parent.
TEST_F(DiskNamesTest, AKeptIndexFollowsEveryChange) {
  for (int i = 0; i < 50; ++i) WriteFileBytes(dir / ("f" + std::to_string(i)), "");
  EXPECT_EQ(env()->FindName(dir / "NEW.DAT").Match, NameMatch::kMissing);
  OpenOptions create;
  create.access = Access::kWrite;
  create.create = true;
  std::unique_ptr<File> f;
  ASSERT_EQ(env()->OpenFile(dir / "New.dat", create, &f), kIoOk);
  f->Close();
  EXPECT_EQ(env()->FindName(dir / "NEW.DAT").Name, dir / "New.dat");
  ASSERT_EQ(env()->RenameFile(dir / "New.dat", dir / "moved.DAT"), kIoOk);
  EXPECT_EQ(env()->FindName(dir / "new.dat").Match, NameMatch::kMissing);
  EXPECT_EQ(env()->FindName(dir / "MOVED.dat").Name, dir / "moved.DAT");

  PeerProcess other;
  const std::string d = dir.Path();
  ASSERT_TRUE(other.StartFunction(
      [d]() {
        if (Env::Default()->FindName(d + "f1.DAT").Match != NameMatch::kMissing) return 1;
        WriteFileBytes(d + "MOVED.Dat", "");
        if (Env::Default()->FindName(d + "moved.dat").Match != NameMatch::kAmbiguous) return 2;
        if (::rename((d + "f7").c_str(), (d + "F1.dat").c_str()) != 0) return 3;
        return Env::Default()->FindName(d + "f1.DAT").Name == d + "F1.dat" ? 0 : 4;
      },
      30));
  ASSERT_EQ(other.Wait(30000), 0);
  EXPECT_EQ(env()->FindName(dir / "moved.dat").Match, NameMatch::kAmbiguous);
  EXPECT_EQ(env()->FindName(dir / "F7").Match, NameMatch::kMissing);
  EXPECT_EQ(env()->FindName(dir / "f1.DAT").Name, dir / "F1.dat");
  ASSERT_EQ(env()->DeleteFile(dir / "moved.DAT"), kIoOk);
  EXPECT_EQ(env()->FindName(dir / "moved.dat").Name, dir / "MOVED.Dat");
  std::filesystem::remove(dir / "MOVED.Dat");
  EXPECT_EQ(env()->FindName(dir / "moved.dat").Match, NameMatch::kMissing);

  // The directory moved away and another made in its place.
  const std::string plain = dir.Path().substr(0, dir.Path().size() - 1);
  std::filesystem::rename(plain, plain + ".old");
  std::filesystem::create_directory(dir.Path());
  WriteFileBytes(dir / "Other.Dat", "");
  EXPECT_EQ(env()->FindName(dir / "f2").Match, NameMatch::kMissing);
  EXPECT_EQ(env()->FindName(dir / "OTHER.DAT").Name, dir / "Other.Dat");
  std::filesystem::remove_all(plain + ".old");
}

TEST_F(DiskNamesTest, DirIndexLooksUpManyNamesInOneRead) {
  DirIndex index({"UPPER.ZIP", "lower.zip", "Two.txt", "TWO.TXT", "same.doc"});
  std::string found;
  std::vector<std::string> spellings;
  EXPECT_EQ(index.Find("upper.zip", &found), NameMatch::kOtherCase);
  EXPECT_EQ(found, "UPPER.ZIP");
  EXPECT_EQ(index.Find("LOWER.ZIP", &found), NameMatch::kOtherCase);
  EXPECT_EQ(found, "lower.zip");
  EXPECT_EQ(index.Find("same.doc", &found), NameMatch::kExact);
  EXPECT_EQ(index.Find("two.txt", &found, &spellings), NameMatch::kAmbiguous);
  EXPECT_EQ(spellings.size(), 2u);
  EXPECT_EQ(index.Find("TWO.TXT", &found), NameMatch::kExact);
  EXPECT_EQ(index.Find("gone.zip", &found), NameMatch::kMissing);
  // Only ASCII letters fold: "Ä" and "ä" (CP437 0x8E, 0x84) are two names.
  DirIndex cp437({"\x8e.txt"});
  EXPECT_EQ(cp437.Find("\x84.txt", &found), NameMatch::kMissing);

  TempDir files;
  WriteFileBytes(files / "A.ZIP", "");
  DirIndex read;
  EXPECT_EQ(read.Read(files.Path()), kIoOk);
  EXPECT_EQ(read.Find("a.zip", &found), NameMatch::kOtherCase);
  EXPECT_EQ(read.Read(files / "missing/"), kIoPathNotFound);
  EXPECT_TRUE(read.Names().empty());
}

TEST_F(DiskNamesTest, EnvironmentVariablesInAnyCase) {
  ::unsetenv("kelvo_test_pelmar");
  ::setenv("KELVO_TEST_PELMAR", "/bbs", 1);
  EXPECT_EQ(env()->GetEnvVar("kelvo_test_pelmar"), "/bbs");
  ::setenv("Kelvo_Test_Pelmar", "/other", 1);
  EXPECT_EQ(env()->GetEnvVar("kelvo_test_pelmar"), "");  // which one is not known
  ::setenv("kelvo_test_pelmar", "/exact", 1);
  EXPECT_EQ(env()->GetEnvVar("kelvo_test_pelmar"), "/exact");
  for (const char* n : {"kelvo_test_pelmar", "KELVO_TEST_PELMAR", "Kelvo_Test_Pelmar"}) {
    ::unsetenv(n);
  }
}

// A file this user may not open is refused at once (code 5, no waiting);
// only another program's lock is waited for.
TEST(PermissionTest, ARefusedPermissionIsNoLock) {
  TempDir dir;
  const std::string name = dir / "users.dat";
  WriteFileBytes(name, "x");
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(name.c_str(), 0), 0);
  test::PeerProcess other_user;
  ASSERT_TRUE(other_user.StartFunction(
      [&] {
        // As root, the kernel would grant everything: drop to "nobody".
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return 10;
        FaultEnv counting;
        counting.InstantSleep(true);
        SetEnv(&counting);
        static std::vector<std::string> refused;
        SetPermissionReport([](const std::string& n) { refused.push_back(n); });
        std::unique_ptr<File> f;
        if (Env::Default()->OpenFile(name, ShareOptions(kShareReadOnly), &f) != kIoAccessDenied)
          return 11;
        TSharedFile shared(name);
        if (ResetShared(shared, 1, kShareReadOnly) || LastFileError != kIoAccessDenied) return 12;
        if (counting.Counters().opens != 1 || counting.Counters().sleeps != 0) return 13;
        // Named once, however often it is refused.
        if (refused != std::vector<std::string>{name}) return 14;
        return 0;
      },
      30));
  EXPECT_EQ(other_user.Wait(30000), 0);

  // A lock is another matter: the Env names it, and the family waits.
  ASSERT_EQ(::chmod(name.c_str(), 0644), 0);
  test::LockHolder bbs(name, /*exclusive=*/true);
  ASSERT_TRUE(bbs.Held());
  std::unique_ptr<File> f;
  EXPECT_EQ(env()->OpenFile(name, ShareOptions(kShareReadOnly), &f), kIoLocked);
  FaultEnv counting;
  counting.InstantSleep(true);
  test::ScopedEnv use(&counting);
  TSharedFile shared(name);
  EXPECT_FALSE(ResetShared(shared, 1, kShareReadOnly));
  EXPECT_EQ(LastFileError, kIoAccessDenied);
  EXPECT_EQ(counting.Counters().sleeps, FileRetries);
}

// Two programs that add to one file each add at its end, whoever wrote last.
TEST(AppendTest, TwoWritersAddAtTheEnd) {
  TempDir dir;
  const std::string name = dir / "kelvo.log";
  WriteFileBytes(name, "old\n");
  TSharedFile a(name), b(name);
  ASSERT_TRUE(AppendShared(a, kShareFull));
  ASSERT_TRUE(AppendShared(b, kShareFull));
  size_t wrote = 0;
  for (const char* line : {"a1\n", "a2\n"}) {
    ASSERT_EQ(a.Handle->Write(line, 3, &wrote), kIoOk);
    ASSERT_EQ(b.Handle->Write("b\n", 2, &wrote), kIoOk);
  }
  EXPECT_EQ(a.Handle->Tell(), 12);  // where its last line ended
  EXPECT_EQ(ReadFileBytes(name), "old\na1\nb\na2\nb\n");
  // A missing file is made, an existing one never emptied.
  TSharedFile c(dir / "new.log");
  ASSERT_TRUE(AppendShared(c, kShareFull));
  EXPECT_TRUE(std::filesystem::exists(dir / "new.log"));
}

std::vector<int> g_stops;
void RecordStop(int signal) { g_stops.push_back(signal); }

// A stop signal is acted on at the Env's next call, once, and never while
// a deferral (the log writing its line) lives.
TEST(StopSignalsTest, ActedOnAtTheNextCallOutsideADeferral) {
  TempDir dir;
  g_stops.clear();
  InstallStopSignals(RecordStop);
  std::vector<std::string> names;
  EXPECT_EQ(env()->ListNames(dir.Path(), &names), kIoOk);
  EXPECT_TRUE(g_stops.empty());
  ::raise(SIGHUP);
  ::raise(SIGTERM);  // the first one counts
  EXPECT_EQ(PendingStopSignal(), SIGHUP);
  {
    TStopDeferral line;
    env()->ListNames(dir.Path(), &names);
    EXPECT_TRUE(g_stops.empty());
  }
  env()->SleepMillis(1);
  EXPECT_EQ(g_stops, std::vector<int>{SIGHUP});
  EXPECT_EQ(StopSignalHandled(), SIGHUP);
  env()->ListNames(dir.Path(), &names);
  EXPECT_EQ(g_stops.size(), 1u);
  EXPECT_EQ(StopSignalName(SIGINT), "SIGINT");
  ResetStopSignals();
  EXPECT_EQ(PendingStopSignal(), 0);
}

}  // namespace
}  // namespace kelvo
