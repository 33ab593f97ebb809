#include "echomail/bundle_outbound.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "common/paths.h"
#include "common/strings.h"
#include "echomail/outbound_files.h"
#include "echomail/pkt_writer.h"
#include "echomail/send_job.h"
#include "outbound_fixture.h"
#include "support/fault_env.h"

namespace kelvo {
namespace {

using Strings = std::vector<std::string>;

class BundleOutboundTest : public test::OutboundTest {
 protected:
  void SetUp() override {
    OutboundTest::SetUp();
    // Monday 2026-03-02, noon.
    faults.SetLocalClock(CivilTime{2026, 3, 2, 12, 0, 0, 1});
    use = std::make_unique<test::ScopedEnv>(&faults);
  }
  void TearDown() override {
    use.reset();
    OutboundTest::TearDown();
  }
  // A finished link packet in the scratch directory from this system to
  // the node; its size grows with extra.
  void LinkPacket(const std::string& name, const TNetAddress& to, size_t extra = 0) {
    TPktWriter w;
    ASSERT_TRUE(w.Create(TempPath + name, MakePktHeader({2, 500, 10, 0}, to, "", GetNow())));
    // Letters that do not compress away, so that a bundle grows with them.
    std::string text;
    uint32_t seed = 12345;
    for (size_t i = 0; i < extra; ++i) {
      seed = seed * 1103515245u + 12345u;
      text.push_back(static_cast<char>('a' + (seed >> 16) % 26));
    }
    std::vector<std::string> lines = {"AREA:TEST", text};
    ASSERT_TRUE(w.WriteMessage(MakePktMsgHeader({2, 500, 10, 0}, to, 0, GetNow()), "All", "Me", "Hi", lines));
    ASSERT_TRUE(w.Finish());
  }
  std::string Flow(const std::string& base) { return test::ReadFileBytes(Outbound() + base + ".flo"); }
  std::string Zipped(const std::string& bundle) {
    std::string out;
    test::RunShell("unzip -Z1 " + bundle, &out);
    return out;
  }

  FaultEnv faults;
  std::unique_ptr<test::ScopedEnv> use;
};

TEST_F(BundleOutboundTest, RawPacketsNeverReplaceAFileInTheOutbound) {
  WriteNodes({Node(1, {2, 500, 1, 0}), Node(2, {2, 500, 2, 0})});
  test::WriteFileBytes(Outbound() + "3f2a0c11.pkt", "waiting");
  LinkPacket("3f2a0c11.1", {2, 500, 1, 0});
  LinkPacket("3f2a0c11.2", {2, 500, 2, 0});
  BundleOutbound();
  EXPECT_EQ(test::ReadFileBytes(Outbound() + "3f2a0c11.pkt"), "waiting");
  EXPECT_EQ(Flow("01f40001"), "^" + Outbound() + "3f2a0c12.pkt\r\n");
  EXPECT_EQ(Flow("01f40002"), "^" + Outbound() + "3f2a0c13.pkt\r\n");
  EXPECT_TRUE(test::ReadFileBytes(Outbound() + "3f2a0c13.pkt").size() > 58);
  EXPECT_TRUE(Names(TempPath).empty());
}

// The addresses of one remote system may have different outbound
// directories (zones, points), and its mailer sends them all in one
// session: a raw packet's name is free in every one of them, whether
// taken by this run or by a packet an earlier run left waiting.
// Bundle names follow the net and node (2:500/10 to 2:500/9 and 3:500/9
// gives 00000001, as does our point 1): a name that another outbound
// directory has, in any case, or that this run gave another directory, is
// passed over for the next sequence character.
TEST_F(BundleOutboundTest, BundleNamesAreFreeInEveryOutboundDirectory) {
  WriteZipArchiver();
  WriteNodes({Node(1, {2, 500, 9, 0}, "ZIP"), Node(3, {3, 500, 9, 0}, "ZIP")});
  test::MakeDirs(Outbound() + "01f4000a.pnt");
  test::WriteFileBytes(Outbound() + "01f4000a.pnt/00000001.MO0", "waiting");
  LinkPacket("3f2a0c11.1", {2, 500, 9, 0});
  LinkPacket("3f2a0c11.3", {3, 500, 9, 0});
  BundleOutbound();
  EXPECT_EQ(Flow("01f40009"), "^" + Outbound() + "00000001.mo1\r\n");
  EXPECT_EQ(test::ReadFileBytes(root / "fidonet.003/01f40009.flo"),
            "^" + root / "fidonet.003/00000001.mo2" + "\r\n");
  EXPECT_EQ(test::ReadFileBytes(Outbound() + "01f4000a.pnt/00000001.MO0"), "waiting");
}

TEST_F(BundleOutboundTest, RawPacketNamesAreFreeInEveryOutboundDirectory) {
  WriteNodes({Node(1, {2, 500, 1, 0}), Node(2, {3, 500, 1, 0}), Node(3, {2, 500, 1, 5})});
  test::MakeDirs(root / "fidonet.003");
  test::MakeDirs(Outbound() + "01f40001.pnt");
  test::WriteFileBytes(root / "fidonet.003/3f2a0c11.pkt", "waiting");
  test::WriteFileBytes(Outbound() + "01f40001.pnt/3F2A0C12.PKT", "waiting");
  for (const char* name : {"3f2a0c11.1", "3f2a0c11.2", "3f2a0c11.3"})
    LinkPacket(name, {2, 500, 1, 0});
  BundleOutbound();

  std::vector<std::string> sent;
  for (const std::string& flow : {Outbound() + "01f40001.flo", root / "fidonet.003/01f40001.flo",
                                  Outbound() + "01f40001.pnt/00000005.flo"}) {
    std::string line = test::ReadFileBytes(flow);
    ASSERT_EQ(line.substr(0, 1), "^") << flow;
    std::string packet = line.substr(1, line.size() - 3);
    EXPECT_EQ(JustPath(packet), JustPath(flow));
    EXPECT_GT(FileSizeOf(packet), 58) << packet;
    sent.push_back(LowerCase(JustFile(packet)));
  }
  std::sort(sent.begin(), sent.end());
  EXPECT_EQ(sent, (Strings{"3f2a0c13.pkt", "3f2a0c14.pkt", "3f2a0c15.pkt"}));
  EXPECT_EQ(test::ReadFileBytes(root / "fidonet.003/3f2a0c11.pkt"), "waiting");
}

TEST_F(BundleOutboundTest, BundlesByWeekdayAndSequence) {
  TEchoNodeRec node = Node(2, {2, 500, 20, 0}, "ZIP");
  node.MaxArcKB = 10;
  WriteNodes({node});
  WriteZipArchiver();
  std::string bundle = Outbound() + "0000fff6.mo0";  // 500/10 - 500/20: node difference -10

  LinkPacket("00000001.2", {2, 500, 20, 0});
  BundleOutbound();
  EXPECT_EQ(Zipped(bundle), "00000001.pkt\n");
  EXPECT_EQ(Flow("01f40014"), "^" + bundle + "\r\n");
  EXPECT_EQ(ReadNode(2).LastBundleDay, 1);
  EXPECT_EQ(ReadNode(2).LastBundleSeq, '0');

  LinkPacket("00000002.2", {2, 500, 20, 0});  // the same day: the same bundle
  BundleOutbound();
  EXPECT_EQ(Zipped(bundle), "00000001.pkt\n00000002.pkt\n");

  (void)DeleteFile(bundle);  // the mailer sent it: the next packet takes the next name
  LinkPacket("00000003.2", {2, 500, 20, 0});
  BundleOutbound();
  EXPECT_EQ(Zipped(Outbound() + "0000fff6.mo1"), "00000003.pkt\n");
  EXPECT_EQ(ReadNode(2).LastBundleSeq, '1');

  // Past 90 percent of MaxArcKB the bundle is full.
  LinkPacket("00000004.2", {2, 500, 20, 0}, 20000);
  BundleOutbound();
  LinkPacket("00000005.2", {2, 500, 20, 0});
  BundleOutbound();
  EXPECT_EQ(Zipped(Outbound() + "0000fff6.mo2"), "00000005.pkt\n");
  EXPECT_EQ(Flow("01f40014"), "^" + bundle + "\r\n^" + Outbound() + "0000fff6.mo1\r\n^" +
                                  Outbound() + "0000fff6.mo2\r\n");

  // A new day starts again at "0".
  faults.SetLocalClock(CivilTime{2026, 3, 3, 12, 0, 0, 2});
  LinkPacket("00000006.2", {2, 500, 20, 0});
  BundleOutbound();
  EXPECT_EQ(Zipped(Outbound() + "0000fff6.tu0"), "00000006.pkt\n");
}

TEST_F(BundleOutboundTest, ABundleIsFullPastNinetyPercentOfMaxArcKB) {
  WriteZipArchiver("true %1 %2");  // the size alone decides; nothing is packed
  for (int kb : {90, 91}) {
    TEchoNodeRec node = Node(2, {2, 500, 20, 0}, "ZIP");
    node.MaxArcKB = 100;
    node.LastBundleDay = 1;  // Monday: continuing today's bundle
    WriteNodes({node});
    test::WriteFileBytes(Outbound() + "0000fff6.mo0", std::string(kb * 1024, 'b'));
    LinkPacket("00000001.2", {2, 500, 20, 0});
    BundleOutbound();
    EXPECT_EQ(ReadNode(2).LastBundleSeq, kb == 90 ? '0' : '1') << kb;
    CleanDirectory(Outbound());
    CleanDirectory(TempPath);
  }
}

TEST_F(BundleOutboundTest, AFailedArchiverSendsThePacketRaw) {
  WriteNodes({Node(2, {2, 500, 20, 0}, "ZIP")});
  WriteZipArchiver("false %1 %2");
  LinkPacket("00000001.2", {2, 500, 20, 0});
  BundleOutbound();
  EXPECT_FALSE(FileExist(Outbound() + "0000fff6.mo0"));
  EXPECT_EQ(Flow("01f40014"), "^" + Outbound() + "00000001.pkt\r\n");
  EXPECT_TRUE(FileExist(Outbound() + "00000001.pkt"));
}

TEST_F(BundleOutboundTest, ScratchFilesThatNameNoNodeStay) {
  WriteNodes({Node(0, {2, 500, 1, 0})});
  for (const char* name : {"3f2a0c11.99", "12345678.pkt", "file_id.diz", "notahex1.0"})
    test::WriteFileBytes(TempPath + name, std::string(100, 'z'));
  BundleOutbound();
  EXPECT_EQ(Names(TempPath), (Strings{"12345678.pkt", "3f2a0c11.99", "file_id.diz", "notahex1.0"}));
  EXPECT_TRUE(Names(Outbound()).empty());
}

TEST_F(BundleOutboundTest, PointsGetTheirNodesDirectory) {
  WriteNodes({Node(7, {2, 500, 10, 7})});
  LinkPacket("00000001.7", {2, 500, 10, 7});
  BundleOutbound();
  std::string dir = Outbound() + "01f4000a.pnt/";
  EXPECT_EQ(test::ReadFileBytes(dir + "00000007.flo"), "^" + dir + "00000001.pkt\r\n");
}

TEST_F(BundleOutboundTest, ABusyNodesMailWaitsOutsideTheScratchDirectory) {
  WriteNodes({Node(1, {2, 500, 1, 0}), Node(2, {2, 500, 2, 0})});
  test::WriteFileBytes(Outbound() + "01f40001.bsy", "1\n");  // a process that runs
  LinkPacket("3f2a0c11.1", {2, 500, 1, 0});
  LinkPacket("3f2a0c11.2", {2, 500, 2, 0});
  BundleOutbound();
  EXPECT_FALSE(FileExist(Outbound() + "01f40001.flo"));
  EXPECT_TRUE(FileExist(Outbound() + "01f40002.flo"));
  EXPECT_FALSE(FileExist(Outbound() + "01f40002.bsy"));  // our own flag is gone again
  EXPECT_TRUE(Names(TempPath).empty());
  EXPECT_EQ(Names(HeldMailPath()), Strings{"3f2a0c11.1"});

  CleanDirectory(TempPath);  // the next run starts with an empty scratch directory
  (void)DeleteFile(Outbound() + "01f40001.bsy");
  ResetBusyNodes();
  BundleOutbound();
  // (3f2a0c11.pkt in the outbound is node 2's packet, still unsent.)
  EXPECT_EQ(Flow("01f40001"), "^" + Outbound() + "3f2a0c12.pkt\r\n");
  EXPECT_TRUE(Names(HeldMailPath()).empty());
}

// A bundling that stopped half way left its send jobs; the next one
// finishes each, once: a raw packet already listed is moved in and not
// listed again, a packet whose bundle grew after the note (it was packed,
// the bundle not yet listed) gets the bundle listed, and one whose bundle
// the mailer has taken since goes into the bundle the node is at now.
TEST_F(BundleOutboundTest, SendJobsOfAStoppedRunFinishWhereTheirNoteSays) {
  TEchoNodeRec bundled = Node(3, {2, 500, 30, 0}, "ZIP");
  bundled.LastBundleDay = 1;  // Monday, today
  WriteNodes({Node(2, {2, 500, 20, 0}), bundled});
  WriteZipArchiver();
  auto job = [&](const std::string& name, const TNetAddress& to) {
    LinkPacket(name, to);
    TSendJob j;
    EXPECT_TRUE(StartSendJob(TempPath + name, name, &j));
    return j;
  };
  TSendJob raw = job("00000001.2", {2, 500, 20, 0});
  test::WriteFileBytes(Outbound() + "01f40014.flo", "^" + Outbound() + "00000001.pkt\r\n");

  const std::string grown = Outbound() + "0000ffec.mo0";
  TSendJob packed = job("00000002.3", {2, 500, 30, 0});
  ASSERT_TRUE(WriteSendTarget(packed, grown, 0));
  test::RunShell("zip -q -j " + grown + " " + packed.Packet);

  TSendJob taken = job("00000003.3", {2, 500, 30, 0});
  ASSERT_TRUE(WriteSendTarget(taken, Outbound() + "0000ffec.mo7", 5000));  // gone since

  BundleOutbound();
  EXPECT_EQ(Flow("01f40014"), "^" + Outbound() + "00000001.pkt\r\n");
  EXPECT_TRUE(FileExist(Outbound() + "00000001.pkt"));
  EXPECT_EQ(Zipped(grown), "00000002.pkt\n00000003.pkt\n");
  EXPECT_EQ(Flow("01f4001e"), "^" + grown + "\r\n");
  EXPECT_FALSE(FileExist(Outbound() + "0000ffec.mo7"));
  EXPECT_TRUE(Names(SendJobRoot()).empty());
}

// A job whose pack failed (the archiver, then the raw packet too) waits
// without its note: the bundle it was meant for grows later in the same
// run with another packet, and the next bundling must not take that for
// the job's packet being in it.
TEST_F(BundleOutboundTest, AJobWhosePackFailedIsPackedByTheNextBundling) {
  TEchoNodeRec node = Node(2, {2, 500, 20, 0}, "ZIP");
  node.LastBundleDay = 1;  // Monday, today: its bundle is continued
  WriteNodes({node});
  const std::string bundle = Outbound() + "0000fff6.mo0";
  LinkPacket("00000000.2", {2, 500, 20, 0});
  test::RunShell("zip -q -j " + bundle + " " + TempPath + "00000000.2");
  (void)DeleteFile(TempPath + "00000000.2");
  LinkPacket("00000001.2", {2, 500, 20, 0});
  TSendJob left;
  ASSERT_TRUE(StartSendJob(TempPath + "00000001.2", "00000001.2", &left));
  LinkPacket("00000002.2", {2, 500, 20, 0});
  // The archiver fails for the first packet alone, and so does its raw copy.
  WriteZipArchiver("case %2 in *00000001.pkt) false;; *) zip -q -j %1 %2;; esac");
  faults.FailRenamesTo(Outbound() + "00000001.pkt", kIoDiskWrite);
  BundleOutbound();
  faults.ClearFaults();
  ASSERT_EQ(Zipped(bundle), "00000000.2\n00000002.pkt\n");
  ASSERT_EQ(Names(SendJobRoot()), Strings{"00000001.2"});

  WriteZipArchiver();
  BundleOutbound();
  EXPECT_EQ(Zipped(bundle), "00000000.2\n00000002.pkt\n00000001.pkt\n");
  EXPECT_TRUE(Names(SendJobRoot()).empty());
}

}  // namespace
}  // namespace kelvo
