// An echomail import killed after each of its changes to the disk (between
// two renames or deletes too), or with its writes failing from each write
// on, then run again: every message of the inbound is stored exactly once
// (a refused one kept once, in the bad-mail base or in "bad/"), every base
// is whole, no packet or bundle stays behind, each downlink (one takes raw
// packets, one ZIP bundles) is sent every echomail message once, the
// AreaFix request in the inbound is answered (once, or twice after a kill
// between the reply and its journal), and at the moment of the kill the
// duplicate ring on disk already holds the key of every echomail message
// whose packet is gone.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "data/archive.h"
#include "echomail/import_fixture.h"
#include "echomail/pkt_dupe.h"
#include "echomail/pkt_reader.h"
#include "robust/run_tree.h"
#include "robust/sent_mail.h"
#include "support/jam_check.h"

namespace kelvo::test {
namespace {

using Keys = std::set<std::pair<uint32_t, uint32_t>>;

// The area no base is made for: its messages are refused and kept.
constexpr const char* kRefusedArea = "NOWHERE";

// The keys of a packet's echomail that is stored, as the import computes
// them.
Keys EchoKeys(const std::string& packet) {
  Keys keys;
  TPKTReader reader;
  if (!reader.OpenPacket(packet)) return keys;
  while (reader.ReadMessage()) {
    if (reader.AreaTag != "NETMAIL" && reader.AreaTag != kRefusedArea)
      keys.insert({reader.DupeKey.HeaderCrc, reader.DupeKey.BodyCrc});
  }
  reader.ClosePacket();
  return keys;
}

Keys RingKeys(const std::string& file) {
  Keys keys;
  const std::string bytes = ReadFileBytes(file);
  for (size_t at = 0; at + 8 <= bytes.size(); at += 8) {
    TDupeKey k;
    std::memcpy(&k, bytes.data() + at, 8);
    keys.insert({k.HeaderCrc, k.BodyCrc});
  }
  return keys;
}

bool Includes(const Keys& all, const Keys& part) {
  return std::includes(all.begin(), all.end(), part.begin(), part.end());
}

// The bases both fixtures toss into, the program's run of the import and
// what a base holds.
class CrashImportFixture : public ImportTest {
 protected:
  void SetUp() override {
    ImportTest::SetUp();
    area = AddBase("TEST.AREA", "testarea");
    other = AddBase("OTHER", "other");
    netmail = AddBase("", "netmail", ntNetMail);
    dupes = AddBase("", "dupes", ntLocal);
    bad = AddBase("", "bad", ntLocal);
    AddNode(1, kUplink);
    AddNode(2, kDownlink);
  }
  // kelvo.ini for the import and the tree kept as it is now; refused
  // messages go into the bad-mail base, or without it into "bad/".
  void SaveRun(bool bad_base = true) {
    std::string ini = "[ImportEchoMail]\r\ndupe_msg_index=" + std::to_string(dupes.Index) + "\r\n";
    if (bad_base) ini += "bad_msg_index=" + std::to_string(bad.Index) + "\r\n";
    uses_bad_base = bad_base;
    run.SetRunIni({"ImportEchoMail"}, ini);
    run.WriteConfig();
    run.Save();
  }
  // ZIP is the one archiver.
  void UseZip() {
    TArchiveRec zip{};
    zip.Active = 1;
    zip.Ext = "ZIP";
    zip.UnpackCmd = "unzip -o -j -qq -C %1 %2 -d %3";
    zip.PackCmd = "zip -q -j %1 %2";
    WriteFileBytes(ArchiversFileName(),
                   std::string(reinterpret_cast<const char*>(&zip), sizeof zip));
  }
  // Every base whole for a reader of its raw bytes, its header counts
  // those of its index.
  void ExpectBasesWhole() {
    for (const TMsgBaseRec* b : {&area, &other, &netmail, &dupes, &bad}) {
      if (b == &bad && !uses_bad_base) continue;
      EXPECT_EQ(JamBaseFaults(MsgBasePath(*b)), "") << b->FileName.Str();
    }
  }
  // The subjects of the packets in "bad/".
  std::vector<std::string> BadPackets() {
    std::vector<std::string> s;
    for (const auto& [name, unused] : Snapshot(Root() + "bad/")) {
      TPKTReader reader;
      if (!reader.OpenPacket(Root() + "bad/" + name)) {
        s.push_back("not a packet: " + name);
        continue;
      }
      while (reader.ReadMessage()) s.push_back(reader.Subject);
    }
    std::sort(s.begin(), s.end());
    return s;
  }

  RunTree run{tree.Root()};
  TMsgBaseRec area, other, netmail, dupes, bad;
  bool uses_bad_base = true;
};

class CrashImportTest : public CrashImportFixture {
 protected:
  void SetUp() override {
    CrashImportFixture::SetUp();
    AddNode(3, kBundled, "", 1, "ZIP");
    Link(area, {1, 2, 3});
    Link(other, {1, 2, 3});
    UseZip();

    // A packet with a duplicate in it, a netmail and a message for an area
    // that is not there, and a bundle of two packets that is older, so it
    // goes first. An AreaFix request of the uplink is answered in the
    // course of it.
    FixtureMsg fix = Netmail(kUs, "AreaFix", "%LINKED");
    fix.subject = "";
    Drop("a.pkt",
         {Echo("TEST.AREA", "One"), Echo("OTHER", "Two"), Netmail(kUs, "Sysop", "Three"), fix,
          Echo("TEST.AREA", "One"), Echo(kRefusedArea, "Lost"), Echo("TEST.AREA", "Four")},
         From(kUplink));
    keys["a.pkt"] = EchoKeys(Inbound() + "a.pkt");
    const std::string work = Root() + "work/";
    MakeDirs(work);
    WriteFileBytes(work + "b1.pkt",
                   PacketBytes({Echo("OTHER", "Five"), Echo("TEST.AREA", "Six")}, From(kUplink)));
    WriteFileBytes(
        work + "b2.pkt",
        PacketBytes({Echo("OTHER", "Seven"), Netmail(kUs, "Sysop", "Eight")}, From(kUplink)));
    keys["b1.pkt"] = EchoKeys(work + "b1.pkt");
    keys["b2.pkt"] = EchoKeys(work + "b2.pkt");
    ASSERT_EQ(
        RunShell("cd '" + work + "' && zip -q -j '" + Inbound() + "0000fff7.mo0' b1.pkt b2.pkt"),
        0);
    EXPECT_EQ(CurrentEnv()->SetFileTime(Inbound() + "0000fff7.mo0", CurrentEnv()->UnixNow() - 5000), kIoOk);
    std::filesystem::remove_all(work);
    SaveRun();
  }

  std::vector<std::string> SentTo(const TNetAddress& node) {
    return test::SentTo(Config.OutboundPath.Str(), node, Root() + "unpacked/");
  }

  // The AreaFix replies waiting for the uplink in the outbound, in its mail
  // packet or in raw packets. A run killed after the reply went out and
  // before its packet's journal said so answers again, as the export may
  // send a message again: at most twice.
  int FixReplies() {
    int n = 0;
    for (const auto& [name, bytes] : Snapshot(Config.OutboundPath.Str())) {
      TPKTReader r;
      if (!r.OpenPacket(Config.OutboundPath.Str() + name)) continue;
      while (r.ReadMessage()) n += r.Subject == "AREAFIX response" && r.PktDest == kUplink;
      r.ClosePacket();
    }
    return n;
  }

  // The tree as a clean run leaves it; with sent, also what went out to
  // the downlinks.
  void ExpectDoneOnce(bool sent) {
    const std::vector<std::string> want_area = {"About Four", "About One", "About Six"};
    const std::vector<std::string> want_other = {"About Five", "About Seven", "About Two"};
    std::vector<std::string> want_sent = want_area;
    want_sent.insert(want_sent.end(), want_other.begin(), want_other.end());
    std::sort(want_sent.begin(), want_sent.end());
    EXPECT_EQ(Subjects(area), want_area);
    EXPECT_EQ(Subjects(other), want_other);
    EXPECT_EQ(Subjects(netmail), (std::vector<std::string>{"Netmail Eight", "Netmail Three"}));
    EXPECT_EQ(Subjects(dupes), std::vector<std::string>{"About One"});
    EXPECT_EQ(Subjects(bad), std::vector<std::string>{"About Lost"});
    EXPECT_EQ(RingKeys(tree.DataDir() + kDupeFileName).size(), 6u);
    EXPECT_EQ(InboundNames(), std::vector<std::string>{});
    ExpectBasesWhole();
    EXPECT_GE(FixReplies(), 1);
    EXPECT_LE(FixReplies(), 2);
    if (sent) {
      EXPECT_EQ(SentTo(kDownlink), want_sent) << "each echomail message goes out once";
      EXPECT_EQ(SentTo(kBundled), want_sent) << "each echomail message goes out once";
    }
  }

  void KillAndRunAgain(bool sent);

  static constexpr TNetAddress kBundled{2, 500, 30, 0};

  std::map<std::string, Keys> keys;  // the echomail keys of each packet
};

// Kills the import after each of its changes in turn and runs it again;
// with sent, also what went out to the downlink.
void CrashImportTest::KillAndRunAgain(bool sent) {
  const std::vector<std::string> want_area = {"About Four", "About One", "About Six"};
  const std::vector<std::string> want_other = {"About Five", "About Seven", "About Two"};
  std::vector<std::string> want_sent = want_area;
  want_sent.insert(want_sent.end(), want_other.begin(), want_other.end());
  std::sort(want_sent.begin(), want_sent.end());
  const std::string ring = tree.DataDir() + kDupeFileName;

  KelvoRun clean = run.Run();
  ASSERT_EQ(clean.status, 0) << clean.out;
  ASSERT_EQ(Subjects(area), want_area) << run.KelvoLog();
  ASSERT_EQ(SentTo(kDownlink), want_sent);
  ASSERT_EQ(SentTo(kBundled), want_sent);

  const int64_t total = CountChanges(run);
  ASSERT_GT(total, 20);
  int gone = 0;
  SweepKills(
      run, KillPoints(total, 150, 30),
      [&](int64_t) { ExpectDoneOnce(sent); },
      [&](int64_t) {
        // A packet is still there while it, or its bundle, lies in the
        // inbound or a bundle's packets wait in their staging directory.
        const Keys on_disk = RingKeys(ring);
        std::set<std::string> there;
        for (const auto& [name, unused] : Snapshot(Inbound())) there.insert(JustFile(name));
        for (const auto& [name, unused] : Snapshot(Root() + "inbundle/")) {
          there.insert(JustFile(name));
        }
        for (const auto& [packet, packet_keys] : keys) {
          const bool bundled = packet != "a.pkt";
          if (there.count(packet) || (bundled && there.count("0000fff7.mo0"))) continue;
          ++gone;
          EXPECT_TRUE(Includes(on_disk, packet_keys))
              << packet << " is gone, its keys are not kept";
        }
      });
  if (!HasFailure()) {
    EXPECT_GT(gone, 0);
  }
}

TEST_F(CrashImportTest, AKilledImportRunAgainStoresEveryMessageOnce) { KillAndRunAgain(false); }

// A packet whose stores go out in several batches, killed after each of its
// changes and then, on the way back, killed again after a few changes of
// the run that picks it up.
class CrashBatchImportTest : public CrashImportFixture {
 protected:
  void SetUp() override {
    CrashImportFixture::SetUp();
    Link(area, {1, 2});
    Link(other, {1, 2});
    std::vector<FixtureMsg> msgs;
    for (int i = 0; i < 450; ++i) {
      if (i == 222) msgs.push_back(Netmail(kUs, "Sysop", "In the middle"));
      // Refused, kept in "bad/" (there is no bad-mail base here).
      if (i == 100 || i == 300) msgs.push_back(Echo(kRefusedArea, "Refused " + std::to_string(i)));
      const bool first = i % 2 == 0;
      if (i % 40 == 39) {
        // A copy of a message some way back, of the same area.
        msgs.push_back(Echo(first ? "TEST.AREA" : "OTHER", "Number " + std::to_string(i - 10)));
        want_dupes.push_back("About Number " + std::to_string(i - 10));
        continue;
      }
      msgs.push_back(Echo(first ? "TEST.AREA" : "OTHER", "Number " + std::to_string(i)));
      (first ? want_area : want_other).push_back("About Number " + std::to_string(i));
    }
    for (auto* v : {&want_area, &want_other, &want_dupes}) std::sort(v->begin(), v->end());
    Drop("a.pkt", msgs, From(kUplink));
    SaveRun(false);
  }
  void ExpectEachOnce() {
    EXPECT_EQ(BadPackets(), (std::vector<std::string>{"About Refused 100", "About Refused 300"}));
    EXPECT_EQ(Subjects(area), want_area);
    EXPECT_EQ(Subjects(other), want_other);
    EXPECT_EQ(Subjects(dupes), want_dupes);
    EXPECT_EQ(Subjects(netmail), std::vector<std::string>{"Netmail In the middle"});
    EXPECT_EQ(ReadFileBytes(tree.DataDir() + kDupeFileName).size() / 8,
              want_area.size() + want_other.size());
    EXPECT_EQ(InboundNames(), std::vector<std::string>{});
    ExpectBasesWhole();
  }

  std::vector<std::string> want_area, want_other, want_dupes;
};

TEST_F(CrashBatchImportTest, KilledTwiceOnTheWayEveryMessageIsStoredOnce) {
  KelvoRun clean = run.Run();
  ASSERT_EQ(clean.status, 0) << clean.out;
  ExpectEachOnce();
  const int64_t total = CountChanges(run);
  ASSERT_GT(total, 20);
  for (int64_t n : KillPoints(total, 24, 4)) {
    for (int64_t again : {-1, 1, 4, 9}) {
      SCOPED_TRACE("killed after " + std::to_string(n) + " changes, then after " +
                   std::to_string(again));
      run.Restore();
      ASSERT_EQ(run.Run("kill_after_changes:" + std::to_string(n)).status, 137);
      if (again >= 0) run.Run("kill_after_changes:" + std::to_string(again));
      KelvoRun rerun = run.Run();
      ASSERT_EQ(rerun.status, 0) << rerun.out << run.KelvoLog();
      ExpectEachOnce();
      if (HasFailure()) return;
    }
  }
}

TEST_F(CrashImportTest, AKilledImportRunAgainForwardsEveryMessageOnce) {
  KillAndRunAgain(true);
}

// The disk full from each write of the run on, then space back: the same.
TEST_F(CrashImportTest, AnImportWithWritesFailingFromEachWriteOnRunAgainDoesEverythingOnce) {
  SweepFaults(run, {Fault::kWritesFail, "", 60, 5}, [&](int64_t) { ExpectDoneOnce(true); });
}

// The disk fills up at each write of the run in turn (half of that write
// lands, every later one fails), then space is back: the same. A write
// cut short in a journal must not leave it naming what did not land: the
// data directory's files (the journals and the ring) at every one of their
// writes, the whole run sampled.
TEST_F(CrashImportTest, AnImportOnADiskThatFillsUpAtEachWriteRunAgainDoesEverythingOnce) {
  for (const FaultSweep& sweep : {FaultSweep{Fault::kFullDisk, tree.DataDir(), 100, 0},
                                  FaultSweep{Fault::kFullDisk, "", 20, 3}}) {
    SCOPED_TRACE("full: " + sweep.match);
    SweepFaults(run, sweep, [&](int64_t) { ExpectDoneOnce(true); });
    if (HasFailure()) return;
  }
}

// A ZIP bundle of three packets whose messages go out in several batches
// into four bases, killed before writes of the bases' headers and run again:
// every message is stored once, and every base's header info counts the
// messages its index holds (a kill between a batch's messages and its
// header info must not leave a count short for good).
class CrashBundleCountsTest : public CrashImportFixture {
 protected:
  void SetUp() override {
    CrashImportFixture::SetUp();
    extra = AddBase("THIRD", "third");
    fourth = AddBase("FOURTH", "fourth");
    for (const TMsgBaseRec* b : {&area, &other, &extra, &fourth}) Link(*b, {1, 2});
    UseZip();
    const TMsgBaseRec* bases[] = {&area, &other, &extra, &fourth};
    const char* tags[] = {"TEST.AREA", "OTHER", "THIRD", "FOURTH"};
    const std::string work = Root() + "work/";
    MakeDirs(work);
    std::string names;
    for (int p = 0; p < 3; ++p) {
      std::vector<FixtureMsg> msgs;
      for (int i = 0; i < 300; ++i) {
        const int b = (i * 7 + p) % 4;
        const std::string subject = "P" + std::to_string(p) + " number " + std::to_string(i);
        msgs.push_back(Echo(tags[b], subject));
        want[bases[b]].push_back("About " + subject);
      }
      const std::string name = "b" + std::to_string(p) + ".pkt";
      WriteFileBytes(work + name, PacketBytes(msgs, From(kUplink)));
      names += " " + name;
    }
    for (auto& [base, subjects] : want) std::sort(subjects.begin(), subjects.end());
    ASSERT_EQ(RunShell("cd '" + work + "' && zip -q -j '" + Inbound() + "0000fff7.mo0'" + names), 0);
    std::filesystem::remove_all(work);
    SaveRun(false);
  }
  TMsgBaseRec extra, fourth;
  std::map<const TMsgBaseRec*, std::vector<std::string>> want;
};

TEST_F(CrashBundleCountsTest, AKilledBundleTossRunAgainCountsEveryBaseWhole) {
  auto check = [&](int64_t) {
    for (const auto& [base, subjects] : want) EXPECT_EQ(Subjects(*base), subjects) << base->FileName.Str();
    EXPECT_EQ(InboundNames(), std::vector<std::string>{});
    for (const auto& [base, subjects] : want) {
      EXPECT_EQ(JamBaseFaults(MsgBasePath(*base)), "") << base->FileName.Str();
    }
  };
  KelvoRun clean = run.Run();
  ASSERT_EQ(clean.status, 0) << clean.out;
  check(0);
  ASSERT_FALSE(HasFailure()) << run.KelvoLog();
  // Killed before each write of a base's headers or header info in turn,
  // where a count is left short (the kill sweeps above kill at changes
  // all through an import of bundles).
  const int64_t jhr_writes = CountKillPoints(run, "kill_after_writes:.jhr");
  ASSERT_GT(jhr_writes, 8);
  for (int64_t n : KillPoints(jhr_writes, 16)) {
    SCOPED_TRACE("killed before .jhr write " + std::to_string(n));
    run.Restore();
    ASSERT_EQ(run.Run("kill_after_writes:" + std::to_string(n) + ":.jhr").status, 137);
    KelvoRun rerun = run.Run();
    ASSERT_EQ(rerun.status, 0) << rerun.out << run.KelvoLog();
    check(n);
    if (HasFailure()) return;
  }
}

// The run after a kill is killed too while it resumes (a grid of both
// kill points), and a third run finishes: still every message is stored
// once and each downlink gets it once. What the second run learned from
// the first (the keys of stored messages, the copies it forwarded again)
// must reach the disk before it changes anything else.
TEST_F(CrashImportTest, AnImportKilledAgainWhileItResumesStillDoesEverythingOnce) {
  const std::vector<std::string> want_area = {"About Four", "About One", "About Six"};
  const std::vector<std::string> want_other = {"About Five", "About Seven", "About Two"};
  std::vector<std::string> want_sent = want_area;
  want_sent.insert(want_sent.end(), want_other.begin(), want_other.end());
  std::sort(want_sent.begin(), want_sent.end());
  for (int64_t first : KillPoints(CountChanges(run), 12)) {
    for (int64_t second : KillPoints(60, 10)) {
      SCOPED_TRACE("killed after " + std::to_string(first) + " changes, then after " +
                   std::to_string(second));
      run.Restore();
      ASSERT_EQ(run.Run("kill_after_changes:" + std::to_string(first)).status, 137);
      const int again = run.Run("kill_after_changes:" + std::to_string(second)).status;
      KelvoRun last = run.Run();
      ASSERT_EQ(last.status, 0) << last.out;
      EXPECT_EQ(Subjects(area), want_area);
      EXPECT_EQ(Subjects(other), want_other);
      EXPECT_EQ(Subjects(bad), std::vector<std::string>{"About Lost"});
      EXPECT_EQ(SentTo(kDownlink), want_sent);
      EXPECT_EQ(SentTo(kBundled), want_sent);
      if (HasFailure()) return;
      if (again == 0) break;  // the second run was not killed
    }
  }
}

// Two imports started together on the inbound of a ZIP bundle and a raw
// packet: one tosses and forwards it all, the other leaves the BBS to it
// (or finds nothing left when it starts later); every message is stored
// and sent once either way. (Two runs once lost a part of the bundles'
// messages and stored the messages of raw packets twice.)
TEST_F(CrashImportTest, TwoRunsStartedTogetherStoreAndSendEveryMessageOnce) {
  RunTogetherTrials(run, 4, [&] { ExpectDoneOnce(true); });
}

}  // namespace
}  // namespace kelvo::test
