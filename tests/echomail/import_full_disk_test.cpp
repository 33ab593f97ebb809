// A write that fails at each step of the import's commit (the base, the toss
// journal, the duplicate ring, the link packets and their journal), then a
// run with space back: every message is stored once and sent on once, the
// header counts what the base holds, and the failed run ends with a
// warning. And a damaged toss journal is set aside, never trusted.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>

#include "echomail/forward_journal.h"
#include "echomail/toss_journal.h"
#include "import_fixture.h"
#include "support/fault_env.h"
#include "support/pkt_read.h"

namespace kelvo::test {
namespace {

class ImportFullDiskTest : public ImportTest {
 protected:
  void SetUp() override {
    ImportTest::SetUp();
    area = AddBase("TEST.AREA", "testarea");
    AddNode(1, kUplink);
    AddNode(2, kDownlink);
    Link(area, {1, 2});
  }
  // Each message the mailer would send the downlink: its raw packets
  // listed in its flow file.
  std::vector<PacketMsg> AllSentToDownlink() { return ReadFlowPackets(Root() + "fidonet/01f40014.flo"); }
  // Their subjects.
  std::vector<std::string> SentToDownlink() {
    std::vector<std::string> out;
    for (const PacketMsg& m : AllSentToDownlink()) out.push_back(m.subject);
    std::sort(out.begin(), out.end());
    return out;
  }
  std::vector<std::string> Stored() {
    std::vector<std::string> s;
    for (const ReadMsg& m : Messages(area)) s.push_back(m.subject);
    std::sort(s.begin(), s.end());
    return s;
  }
  bool LogMentions(const std::string& text) {
    for (const std::string& t : tree.LogTexts())
      if (t.find(text) != std::string::npos) return true;
    return false;
  }
  // The header info's active count, read from the bytes of the .jhr.
  uint32_t HeaderCount() {
    std::string jhr = ReadFileBytes(MsgBasePath(area) + ".jhr");
    uint32_t n = 0;
    if (jhr.size() >= 16) std::memcpy(&n, jhr.data() + 12, 4);
    return n;
  }
  std::vector<FixtureMsg> Many(int n, std::vector<std::string>* subjects) {
    std::vector<FixtureMsg> msgs;
    for (int i = 0; i < n; ++i) {
      msgs.push_back(Echo("TEST.AREA", "Number " + std::to_string(i)));
      subjects->push_back(msgs.back().subject);
    }
    std::sort(subjects->begin(), subjects->end());
    return msgs;
  }
  // A run with the fault armed, then one without: true when the first
  // run met a write that failed.
  bool FailThenRunAgain(const std::function<void(FaultEnv&)>& arm) {
    RunShell("cd '" + Root() + "' && rm -rf msgs/testarea.j* inbound/* inbundle outlink outsend fidonet/* "
             "data/echodupes.dat data/echotoss.dat data/echofwd.dat");
    // More messages than a batch takes, and more than the failures a
    // packet's record can name.
    std::vector<std::string> want;
    Drop("a.pkt", Many(300, &want), From(kUplink));
    {
      FaultEnv faults;
      ScopedEnv use(&faults);
      arm(faults);
      Run();
    }
    const std::vector<std::string> log = tree.ProcessLog();
    const bool failed = !log.empty() && log.back() == "Status: WARNING";
    Run();
    EXPECT_EQ(Stored(), want);
    EXPECT_EQ(HeaderCount(), want.size());
    EXPECT_EQ(SentToDownlink(), want);
    EXPECT_TRUE(InboundNames().empty());
    EXPECT_EQ(ReadFileBytes(tree.DataDir() + "echodupes.dat").size(), want.size() * 8);
    EXPECT_FALSE(FileExist(tree.DataDir() + "echotoss.dat"));
    return failed;
  }
  TMsgBaseRec area;
};

TEST_F(ImportFullDiskTest, AWriteThatFailsAtAnyStepLosesNothingAndDoublesNothing) {
  struct Case {
    const char* what;
    std::function<void(FaultEnv&)> arm;
  };
  const Case cases[] = {
      {"the base's texts", [](FaultEnv& f) { f.FailWritesAfterCalls(0, kIoDiskWrite, "testarea.jdt"); }},
      {"the base's index", [](FaultEnv& f) { f.FailWritesAfterCalls(0, kIoDiskWrite, "testarea.jdx"); }},
      {"the base's header info", [](FaultEnv& f) { f.FailWritesAfterCalls(1, kIoDiskWrite, "testarea.jhr"); }},
      {"the toss journal", [](FaultEnv& f) { f.FailWritesAfterCalls(0, kIoDiskWrite, "echotoss.dat"); }},
      {"the duplicate ring", [](FaultEnv& f) { f.FailWritesAfterCalls(0, kIoDiskWrite, "echodupes.dat"); }},
      {"the link packets", [](FaultEnv& f) { f.FailWritesAfterCalls(0, kIoDiskWrite, "outlink/"); }},
      {"the end of a link packet", [](FaultEnv& f) { f.FailCloses(kIoDiskWrite, "outlink/"); }},
      {"the forwarding journal", [](FaultEnv& f) { f.FailWritesAfterCalls(0, kIoDiskWrite, "echofwd.dat"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(FailThenRunAgain(c.arm)) << "the failed run ends with a warning";
    if (HasFailure()) return;
  }
}

// The whole disk full from each write of the run on, in turn.
TEST_F(ImportFullDiskTest, AFullDiskFromAnyWriteOnLosesNothingAndDoublesNothing) {
  for (int64_t n = 0;; ++n) {
    SCOPED_TRACE("writes fail after " + std::to_string(n));
    if (!FailThenRunAgain([n](FaultEnv& f) { f.FailWritesAfterCalls(n); })) break;
    if (HasFailure()) return;
    ASSERT_LT(n, 200);
  }
}

// Copies forwarded again by the run after one whose link packets failed
// carry the date fields their messages arrived with, as the first forward
// does: the SEAdog form, and every byte of the field up to its end.
TEST_F(ImportFullDiskTest, CopiesForwardedAgainKeepTheDateFieldsTheyCameWith) {
  const std::string seadog("Thu  5 Mar 26 13:04", 20);
  // No seconds, and bytes behind the NUL as some writers leave them.
  const std::string short_time("26 Feb 26  23:59\0ab", 20);
  std::vector<FixtureMsg> msgs = {Echo("TEST.AREA", "SEAdog"), Echo("TEST.AREA", "Short")};
  std::memcpy(msgs[0].header.DateTime, seadog.data(), 20);
  std::memcpy(msgs[1].header.DateTime, short_time.data(), 20);
  Drop("a.pkt", msgs, From(kUplink));
  {
    FaultEnv faults;
    ScopedEnv use(&faults);
    faults.FailWritesAfterCalls(0, kIoDiskWrite, "outlink/");
    Run();
  }
  Run();
  ASSERT_TRUE(LogMentions("again: the copies of a stopped run were not committed"));
  std::map<std::string, std::string> dates;
  for (const PacketMsg& m : AllSentToDownlink()) {
    dates[m.subject] = std::string(m.header.DateTime, sizeof m.header.DateTime);
  }
  EXPECT_EQ(dates, (std::map<std::string, std::string>{{"About SEAdog", seadog},
                                                        {"About Short", short_time}}));
}

// A journal record whose counts do not fit its arrays, or that names a
// base or failed message it does not have, is damage: logged, the file kept
// aside, the record never used.
TEST_F(ImportFullDiskTest, ADamagedTossJournalIsSetAsideNeverTrusted) {
  struct Case {
    const char* what;
    std::function<void(TTossJournalRec&)> damage;
  };
  const Case cases[] = {
      {"store and base counts beyond their arrays",
       [](TTossJournalRec& r) {
         r.PendingCount = 300;
         r.PendingBaseCount = 900;
         for (TPendingStore& p : r.Pending) p = {1, 1, 0, 800, pkEchoMail, {}};
       }},
      {"a failed count beyond its array", [](TTossJournalRec& r) { r.FailedCount = 40; }},
      {"a store in a base the record does not have",
       [](TTossJournalRec& r) {
         r.PendingCount = 1;
         r.PendingBaseCount = 1;
         r.Pending[0] = {1, 1, 0, 5, pkEchoMail, {}};
       }},
      {"a failed message past what was done",
       [](TTossJournalRec& r) {
         r.FailedCount = 1;
         r.Failed[0] = 7;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunShell("cd '" + Root() + "' && rm -rf msgs/testarea.j* inbound/* data/echodupes.dat data/echotoss.*");
    std::vector<std::string> want;
    std::string pkt = Drop("a.pkt", Many(5, &want), From(kUplink));
    TTossJournalRec rec{};
    std::memcpy(rec.Signature, "KTJ4", 4);
    FileInfo info;
    ASSERT_EQ(CurrentEnv()->GetFileInfo(pkt, &info), kIoOk);
    rec.Packet = pkt;
    rec.PacketSize = info.size;
    rec.PacketTime = info.mtime;
    c.damage(rec);
    const std::string bytes(reinterpret_cast<const char*>(&rec), sizeof rec);
    WriteFileBytes(tree.DataDir() + "echotoss.dat", bytes);
    Run();
    EXPECT_EQ(Stored(), want);
    EXPECT_TRUE(InboundNames().empty());
    EXPECT_TRUE(LogMentions("echotoss.dat is damaged"));
    EXPECT_EQ(ReadFileBytes(tree.DataDir() + "echotoss.bad"), bytes);
    EXPECT_FALSE(FileExist(tree.DataDir() + "echotoss.dat"));
    if (HasFailure()) return;
  }
}

// The forwarding journal's count is checked against its size too.
TEST_F(ImportFullDiskTest, ADamagedForwardingJournalIsNotTrusted) {
  TForwardJournalHeader h{};
  std::memcpy(h.Signature, "KFJ1", 4);
  h.Count = 0xFFFFFFF0u;
  h.Seq = 3;
  WriteFileBytes(tree.DataDir() + "echofwd.dat", std::string(reinterpret_cast<const char*>(&h), sizeof h));
  std::vector<std::string> want;
  Drop("a.pkt", Many(3, &want), From(kUplink));
  Run();
  EXPECT_EQ(Stored(), want);
  EXPECT_EQ(SentToDownlink(), want);
  EXPECT_TRUE(LogMentions("echofwd.dat is damaged"));
}

// A stored message that cannot be read back for its copies would never be
// forwarded: the import stops there with its batch unwritten, the packet
// stays, and the next run stores and forwards every message once. A link
// packet that fails is logged once, where it fails; the import's decision
// comes after it without the same error again.
TEST_F(ImportFullDiskTest, WhatCannotBeForwardedWaitsForTheNextRunAndIsLoggedOnce) {
  struct Case {
    const char* what;
    std::function<void(FaultEnv&)> arm;
    std::string error;  // the start of the line that says what failed
  } cases[] = {
      {"read back", [](FaultEnv& f) { f.FailReads("testarea.jdx"); }, "Cannot read #1 of "},
      {"link packet",
       [](FaultEnv& f) { f.FailWritesAfterCalls(0, kIoDiskWrite, "outlink/"); },
       "Cannot write " + Root() + "outlink/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunShell("cd '" + Root() + "' && rm -rf msgs/testarea.j* inbound/* outlink outsend fidonet/* "
             "data/echodupes.dat data/echotoss.dat data/echofwd.dat");
    std::vector<std::string> want;
    Drop("a.pkt", Many(3, &want), From(kUplink));
    {
      FaultEnv faults;
      ScopedEnv use(&faults);
      c.arm(faults);
      Run();
    }
    int errors = 0, stops = 0;
    for (const std::string& line : tree.ProcessLog()) {
      errors += line.rfind("  " + c.error, 0) == 0;
      stops += line.find("this import stops here") != std::string::npos;
    }
    EXPECT_EQ(errors, 1) << testing::PrintToString(tree.ProcessLog());
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(InboundNames(), std::vector<std::string>{"a.pkt"});
    Run();
    EXPECT_EQ(Stored(), want);
    EXPECT_EQ(SentToDownlink(), want);
    EXPECT_TRUE(InboundNames().empty());
  }
}

}  // namespace
}  // namespace kelvo::test

namespace kelvo::test {
namespace {

// A journal or ring that is there but cannot be read: nothing is tossed
// (a packet in progress would be tossed again from its start, every message
// would be taken for new), and the inbound waits for the next run.
TEST_F(ImportFullDiskTest, AJournalOrRingThatCannotBeReadLeavesTheInboundWaiting) {
  for (const char* file : {"echotoss.dat", "echodupes.dat"}) {
    SCOPED_TRACE(file);
    RunShell("cd '" + Root() + "' && rm -rf msgs/testarea.j* inbound/* data/echotoss.dat");
    WriteFileBytes(tree.DataDir() + file, std::string(sizeof(TTossJournalRec), '\0'));
    std::vector<std::string> want;
    Drop("a.pkt", Many(3, &want), From(kUplink));
    {
      FaultEnv faults;
      ScopedEnv use(&faults);
      faults.FailReads(file);
      Run();
    }
    const std::vector<std::string> log = tree.ProcessLog();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], std::string("Results: Cannot read ") + file);
    EXPECT_EQ(log.back(), "Status: FATAL");
    EXPECT_TRUE(Stored().empty());
    EXPECT_EQ(InboundNames(), std::vector<std::string>{"a.pkt"});
  }
}

}  // namespace
}  // namespace kelvo::test
