// An echomail export killed after each of its changes to the disk, or with
// its writes failing from each write on, then run again. The export marks a message sent only after its packets are in the
// outbound, so a kill may make it send a message again (the downlinks' dupe
// checks drop the second copy) but never lose one: after the rerun each
// downlink (one takes raw packets, one ZIP bundles) has every message, at
// most twice, listed in its flow file, and every message is marked sent.
// The mail that a busy node's earlier bundling held back goes out exactly
// once: on its way into the outbound it is never in a place that a run
// empties.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "data/archive.h"
#include "echomail/export_fixture.h"
#include "echomail/pkt_writer.h"
#include "msgbase/jam_records.h"
#include "robust/run_tree.h"
#include "robust/sent_mail.h"

namespace kelvo::test {
namespace {

class CrashExportTest : public ExportTest {
 protected:
  static constexpr TNetAddress kRaw{2, 500, 20, 0};
  static constexpr TNetAddress kBundled{2, 500, 30, 0};

  void SetUp() override {
    ExportTest::SetUp();
    AddNode(Node(2, kRaw));
    TEchoNodeRec zipped = Node(3, kBundled);
    zipped.ArcType = "ZIP";
    AddNode(zipped);
    TArchiveRec zip{};
    zip.Active = 1;
    zip.Ext = "ZIP";
    zip.PackCmd = "zip -q -j %1 %2";
    WriteFileBytes(ArchiversFileName(), std::string(reinterpret_cast<const char*>(&zip), sizeof zip));
    area = AddBase("area", ntEchoMail, "TEST.AREA", {2, 3});
    for (const char* s : {"One", "Two", "Three"}) Post(area, "Sysop", s);

    // A link packet for the raw node that an earlier run held back.
    MakeDirs(Root() + "outhold/");
    TPktWriter held;
    ASSERT_TRUE(held.Create(Root() + "outhold/0badf00d.2",
                            MakePktHeader(Config.NetAddress[0], kRaw, "", GetNow())));
    ASSERT_TRUE(held.WriteMessage(MakePktMsgHeader(Config.NetAddress[0], kRaw, 0, GetNow()), "All",
                                  "Sysop", "Held", std::vector<std::string>{"AREA:TEST.AREA", "Hi."}));
    ASSERT_TRUE(held.Finish());

    run.SetRunIni({"ExportEchoMail"}, "[ExportEchoMail]\r\nskip_online=false\r\n");
    run.WriteConfig();
    run.Save();
  }

  std::vector<std::string> SentTo(const TNetAddress& node) {
    return test::SentTo(Config.OutboundPath.Str(), node, Root() + "unpacked/");
  }
  // Each subject once, and whether any came more than twice.
  static std::vector<std::string> Once(std::vector<std::string> subjects, bool* over_twice) {
    std::map<std::string, int> seen;
    for (const std::string& s : subjects) ++seen[s];
    *over_twice = false;
    for (const auto& [s, n] : seen) *over_twice |= n > 2;
    subjects.erase(std::unique(subjects.begin(), subjects.end()), subjects.end());
    return subjects;
  }

  // Each downlink has every message, at most twice; the held mail once;
  // every message is marked sent, and nothing waits on its way.
  void ExpectSentAtMostTwice(const std::vector<std::string>& posted,
                             const std::vector<std::string>& to_raw) {
    for (const TNetAddress& node : {kRaw, kBundled}) {
      SCOPED_TRACE(AddrToStr(node));
      std::vector<std::string> got = SentTo(node);
      bool over_twice = false;
      EXPECT_EQ(Once(got, &over_twice), node == kRaw ? to_raw : posted);
      EXPECT_FALSE(over_twice);
      if (node == kRaw) {
        EXPECT_EQ(std::count(got.begin(), got.end(), "Held"), 1);
      }
    }
    for (const ReadMsg& m : Messages(area)) EXPECT_TRUE(m.attr & kJamSent) << m.subject;
    EXPECT_TRUE(Snapshot(Root() + "outhold/").empty());
    EXPECT_TRUE(Snapshot(Root() + "outsend/").empty());
  }

  RunTree run{tree.Root()};
  TMsgBaseRec area;
};

TEST_F(CrashExportTest, AKilledExportRunAgainLosesNoMessage) {
  const std::vector<std::string> posted = {"One", "Three", "Two"};
  std::vector<std::string> to_raw = posted;
  to_raw.insert(to_raw.begin(), "Held");

  KelvoRun clean = run.Run();
  ASSERT_EQ(clean.status, 0) << clean.out;
  ASSERT_EQ(SentTo(kRaw), to_raw) << run.KelvoLog();
  ASSERT_EQ(SentTo(kBundled), posted);

  const int64_t total = CountChanges(run);
  ASSERT_GT(total, 20);
  SweepKills(run, KillPoints(total, 150, 30), [&](int64_t) { ExpectSentAtMostTwice(posted, to_raw); });
}

// The disk full from each write of the export on, then space back: the same.
TEST_F(CrashExportTest, AnExportWithWritesFailingFromEachWriteOnRunAgainLosesNoMessage) {
  const std::vector<std::string> posted = {"One", "Three", "Two"};
  std::vector<std::string> to_raw = posted;
  to_raw.insert(to_raw.begin(), "Held");
  SweepFaults(run, {Fault::kWritesFail, "", 40, 5},
              [&](int64_t) { ExpectSentAtMostTwice(posted, to_raw); });
}

}  // namespace
}  // namespace kelvo::test
