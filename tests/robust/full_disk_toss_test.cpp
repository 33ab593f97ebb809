// The kelvo program itself tossing a packet of 200 echomail messages for a
// downlink when a write fails: the base's files on a full disk (within a
// batch), the whole disk full, the link packets that cannot be written, a
// link packet that fails to close. The run says so (its process ends with
// WARNING, the run with status 101, "Shutdown Disk write error (101)"),
// and once there is space again the next run stores each of the 200
// messages once, sends each once to the downlink, and leaves no packet in
// the inbound.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "echomail/import_fixture.h"
#include "robust/run_tree.h"
#include "robust/sent_mail.h"
#include "support/jam_check.h"

namespace kelvo::test {
namespace {

class FullDiskTossTest : public ImportTest {
 protected:
  void SetUp() override {
    ImportTest::SetUp();
    area = AddBase("TEST.AREA", "testarea");
    AddNode(1, kUplink);
    AddNode(2, kDownlink);
    Link(area, {1, 2});
    std::vector<FixtureMsg> msgs;
    for (int i = 0; i < 200; ++i) {
      msgs.push_back(Echo("TEST.AREA", "Number " + std::to_string(i)));
      want.push_back(msgs.back().subject);
    }
    std::sort(want.begin(), want.end());
    Drop("a.pkt", msgs, From(kUplink));
    run.SetRunIni({"ImportEchoMail"});
    run.WriteConfig();
    run.Save();
  }
  std::vector<std::string> Sent() {
    return SentTo(Config.OutboundPath.Str(), kDownlink, Root() + "unpacked/");
  }

  RunTree run{tree.Root()};
  TMsgBaseRec area;
  std::vector<std::string> want;
};

TEST_F(FullDiskTossTest, TheRunSaysSoAndTheNextStoresAndSendsEveryMessageOnce) {
  struct Case {
    const char* what;
    std::string fault;
    bool log_kept = true;  // the log is not on the full disk
    // The copies committed before the fault go out at once (a link packet
    // that fails to close is put back as its last commit left it).
    bool sent_some = false;
  };
  const Case cases[] = {
      // The base's texts fill the disk within the first batch, its header
      // info in a later one.
      {"the base's texts", "disk_full_after_writes:0:testarea.jdt"},
      {"the base's header info", "disk_full_after_writes:1:testarea.jhr"},
      {"the whole disk, within the toss", "disk_full_after_writes:60", false},
      {"the link packets", "fail_writes_after_calls:0:101:outlink/"},
      {"the link packets, part of a write landing", "disk_full_after_writes:0:outlink/"},
      {"the close of a link packet", "fail_close:101:outlink/", true, true},
  };
  KelvoRun clean = run.Run();
  ASSERT_EQ(clean.status, 0) << clean.out << run.KelvoLog();
  ASSERT_EQ(Subjects(area), want);
  ASSERT_EQ(Sent(), want);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    run.Restore();
    KelvoRun failed = run.Run(c.fault);
    EXPECT_EQ(failed.status, 101) << failed.out << run.KelvoLog();
    const std::string log = run.KelvoLog();
    if (c.log_kept) {
      EXPECT_NE(log.find("Shutdown Disk write error (101)"), std::string::npos) << log;
      EXPECT_NE(log.find("Status: WARNING"), std::string::npos) << log;
    }
    if (!c.sent_some) {
      EXPECT_TRUE(Sent().empty()) << "the fault hit the run before its mail went out";
      // Copies that were cut off are not counted as sent.
      if (c.log_kept) {
        EXPECT_NE(log.find(", 0 tossed"), std::string::npos) << log;
      }
    }
    KelvoRun rerun = run.Run();
    EXPECT_EQ(rerun.status, 0) << rerun.out << run.KelvoLog();
    EXPECT_EQ(Subjects(area), want);
    EXPECT_EQ(Sent(), want);
    EXPECT_EQ(InboundNames(), std::vector<std::string>{});
    EXPECT_EQ(JamBaseFaults(MsgBasePath(area)), "");
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace kelvo::test
