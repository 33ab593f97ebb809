// When a base cannot take a message, and when the import is killed: the
// message waits in its packet (not in the duplicate ring, not forwarded),
// and the next run stores every message exactly once.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <unistd.h>

#include "data/archive.h"
#include "echomail/toss_journal.h"
#include "import_fixture.h"
#include "platform/env_wrapper.h"
#include "support/fault_env.h"

namespace kelvo::test {
namespace {

class ImportFailuresTest : public ImportTest {
 protected:
  void SetUp() override {
    ImportTest::SetUp();
    area = AddBase("TEST.AREA", "testarea");
    other = AddBase("OTHER", "other");
    netmail = AddBase("", "netmail", ntNetMail);
    AddNode(1, kUplink);
    Link(area, {1});
    Link(other, {1});
  }
  size_t RingKeys() { return ReadFileBytes(tree.DataDir() + "echodupes.dat").size() / 8; }
  TMsgBaseRec area, other, netmail;
};

TEST_F(ImportFailuresTest, ABaseThatCannotBeOpenedKeepsThePacket) {
  // Header info, but no index: the base cannot be opened and is not made anew.
  WriteFileBytes(Root() + "msgs/other.jhr", std::string("JAM\0", 4) + std::string(1020, '\0'));
  Drop("a.pkt", {Echo("TEST.AREA", "One"), Echo("OTHER", "Two"), Netmail(kUs, "Sysop", "Three"),
                 Echo("TEST.AREA", "Four")},
       From(kUplink));
  Run();
  EXPECT_EQ(Messages(area).size(), 2u);
  EXPECT_EQ(Messages(netmail).size(), 1u);
  EXPECT_EQ(RingKeys(), 2u);
  EXPECT_TRUE(FileExist(Inbound() + "a.pkt"));
  EXPECT_TRUE(tree.LogHas("  a.pkt is kept: 1 message(s) could not be stored"));

  // Repaired, the next run stores the one that waited, and nothing twice.
  (void)DeleteFile(Root() + "msgs/other.jhr");
  Run();
  EXPECT_EQ(Messages(area).size(), 2u);
  EXPECT_EQ(Messages(netmail).size(), 1u);
  ASSERT_EQ(Messages(other).size(), 1u);
  EXPECT_EQ(Messages(other)[0].subject, "About Two");
  EXPECT_EQ(RingKeys(), 3u);
  EXPECT_TRUE(InboundNames().empty());
  EXPECT_FALSE(FileExist(tree.DataDir() + "echotoss.dat"));
}

TEST_F(ImportFailuresTest, AFailedSaveKeepsThePacket) {
  Drop("a.pkt", {Echo("TEST.AREA", "One"), Echo("OTHER", "Two")}, From(kUplink));
  {
    FaultEnv faults;
    ScopedEnv use(&faults);
    faults.FailWritesAfterCalls(0, kIoDiskWrite, "testarea.jdt");
    Run();
  }
  EXPECT_TRUE(Messages(area).empty());
  EXPECT_EQ(Messages(other).size(), 1u);
  EXPECT_EQ(RingKeys(), 1u);
  EXPECT_TRUE(FileExist(Inbound() + "a.pkt"));
  Run();
  EXPECT_EQ(Messages(area).size(), 1u);
  EXPECT_EQ(Messages(other).size(), 1u);
  EXPECT_EQ(RingKeys(), 2u);
  EXPECT_TRUE(InboundNames().empty());
}

TEST_F(ImportFailuresTest, MoreFailuresThanTheJournalHoldsWaitForTheNextRun) {
  WriteFileBytes(Root() + "msgs/other.jhr", std::string("JAM\0", 4) + std::string(1020, '\0'));
  std::vector<FixtureMsg> msgs;
  for (int i = 0; i < kMaxFailedMsgs + 2; ++i) msgs.push_back(Echo("OTHER", "Waits " + std::to_string(i)));
  msgs.push_back(Echo("TEST.AREA", "After them"));
  Drop("a.pkt", msgs, From(kUplink));
  Run();
  // The packet stops at the failure that does not fit: the rest waits too.
  EXPECT_TRUE(Messages(area).empty());
  EXPECT_TRUE(FileExist(Inbound() + "a.pkt"));
  (void)DeleteFile(Root() + "msgs/other.jhr");
  Run();
  EXPECT_EQ(Messages(other).size(), msgs.size() - 1);
  EXPECT_EQ(Messages(area).size(), 1u);
  EXPECT_EQ(RingKeys(), msgs.size());
  EXPECT_TRUE(InboundNames().empty());
}

// The import killed at every write it makes, then run again: every message
// of the inbound ends up stored exactly once, and no packet stays behind.
class ImportKilledTest : public ImportFailuresTest {
 protected:
  void Prepare() {
    RunShell("cd " + Root() + " && rm -rf msgs inbound inbundle temputil data/echodupes.dat "
             "data/echotoss.dat && mkdir msgs inbound temputil");
    Link(area, {1});
    Link(other, {1});
    dupes = dupes.Index ? dupes : AddBase("", "dupes", ntLocal);
    tree.SetIni("[ImportEchoMail]\r\ndupe_msg_index=" + std::to_string(dupes.Index) + "\r\n");
    Drop("a.pkt", {Echo("TEST.AREA", "One"), Echo("OTHER", "Two"), Netmail(kUs, "Sysop", "Three"),
                   Echo("TEST.AREA", "One"), Echo("TEST.AREA", "Four")},
         From(kUplink), 30);
    std::string work = Root() + "work/";
    MakeDirs(work);
    WriteFileBytes(work + "b1.pkt", PacketBytes({Echo("OTHER", "Five"), Echo("TEST.AREA", "Six")}, From(kUplink)));
    WriteFileBytes(work + "b2.pkt", PacketBytes({Echo("OTHER", "Seven"), Netmail(kUs, "Sysop", "Eight")}, From(kUplink)));
    ASSERT_EQ(RunShell("cd " + work + " && zip -q -j " + Inbound() + "0000fff7.mo0 b1.pkt b2.pkt"), 0);
    EXPECT_EQ(CurrentEnv()->SetFileTime(Inbound() + "0000fff7.mo0", CurrentEnv()->UnixNow() - 10), kIoOk);
  }
  // One run in a child process, ended as a SIGKILL would at write number
  // n; false when the run finished before.
  bool KilledRun(int64_t n) {
    pid_t pid = fork();
    if (pid == 0) {
      FaultEnv faults;
      faults.KillAfterWrites(n);
      SetEnv(&faults);
      ImportEchoMail();
      _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 137;
  }
  TMsgBaseRec dupes{};
};

TEST_F(ImportKilledTest, EveryMessageIsStoredOnce) {
  TArchiveRec zip{};
  zip.OSType = kArcOsThis;
  zip.Active = 1;
  zip.Ext = "ZIP";
  zip.UnpackCmd = "unzip -o -j -qq -C %1 %2 -d %3";
  WriteFileBytes(ArchiversFileName(), std::string(reinterpret_cast<const char*>(&zip), sizeof zip));
  int64_t n = 0;
  for (;; ++n) {
    Prepare();
    bool killed = KilledRun(n);
    Run();
    SCOPED_TRACE("killed at write " + std::to_string(n));
    EXPECT_EQ(Subjects(area), (std::vector<std::string>{"About Four", "About One", "About Six"}));
    EXPECT_EQ(Subjects(other), (std::vector<std::string>{"About Five", "About Seven", "About Two"}));
    EXPECT_EQ(Subjects(netmail), (std::vector<std::string>{"Netmail Eight", "Netmail Three"}));
    EXPECT_EQ(Subjects(dupes), (std::vector<std::string>{"About One"}));
    EXPECT_EQ(RingKeys(), 6u);
    EXPECT_TRUE(InboundNames().empty());
    EXPECT_TRUE(ListDirectory(Root() + "inbundle/").empty());
    if (HasFailure() || !killed) break;
  }
  EXPECT_GT(n, 20);
}

}  // namespace
}  // namespace kelvo::test

namespace kelvo::test {
namespace {

// Reads of the inbound packet that reach past its first 40,000 bytes fail,
// as a disk that cannot read a sector in the middle of the file.
class PacketReadFailsMidway : public EnvWrapper {
 public:
  PacketReadFailsMidway() : EnvWrapper(Env::Default()) {}
  int OpenFile(const std::string& name, const OpenOptions& options,
               std::unique_ptr<File>* file) override {
    int rc = EnvWrapper::OpenFile(name, options, file);
    if (rc == kIoOk && JustFile(name) == "a.pkt")
      *file = std::make_unique<Midway>(std::move(*file));
    return rc;
  }

 private:
  class Midway : public FileWrapper {
   public:
    using FileWrapper::FileWrapper;
    int Read(void* buf, size_t n, size_t* got) override {
      *got = 0;
      if (Tell() + static_cast<int64_t>(n) > 40000) return kIoDiskRead;
      return FileWrapper::Read(buf, n, got);
    }
  };
};

// A packet that cannot be read to its end is never taken as ending there
// (its message cut short, the rest taken for none, the packet deleted): the
// read error ends the run with its code, the packet stays, and the next
// run stores every message of it once.
TEST_F(ImportFailuresTest, AReadErrorInThePacketEndsTheRunAndLosesNothing) {
  std::vector<FixtureMsg> msgs;
  for (int i = 0; i < 300; ++i)
    msgs.push_back(Echo("TEST.AREA", "Number " + std::to_string(i) + std::string(200, 'x')));
  Drop("a.pkt", msgs, From(kUplink));
  ASSERT_GT(FileSizeOf(Inbound() + "a.pkt"), 100000);
  EXPECT_EXIT(
      {
        PacketReadFailsMidway env;
        SetEnv(&env);
        Run();
        _exit(0);
      },
      testing::ExitedWithCode(kIoDiskRead), "");
  EXPECT_EQ(InboundNames(), std::vector<std::string>{"a.pkt"});
  for (const ReadMsg& m : Messages(area)) EXPECT_TRUE(m.HasLine("--- test")) << m.subject;
  Run();
  EXPECT_EQ(Messages(area).size(), msgs.size());
  EXPECT_EQ(RingKeys(), msgs.size());
  EXPECT_TRUE(InboundNames().empty());
}

}  // namespace
}  // namespace kelvo::test
