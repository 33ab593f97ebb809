// The export and AreaFix with crashmail as the receiving node: what the
// kelvo program exports reaches crashmail's echo base with this system in
// SEEN-BY and PATH, and an AreaFix request that crashwrite writes gets one
// reply that crashmail tosses into its netmail base, with the rescanned
// messages in its echo base.
#include <gtest/gtest.h>

#include "common/strings.h"
#include "crashmail_node.h"
#include "data/archive.h"
#include "echomail/bundle_outbound.h"
#include "echomail/fix_request.h"
#include "echomail/forward_journal.h"
#include "export_fixture.h"

namespace kelvo {
namespace {

using test::ReadMsg;
using test::PacketMsg;

class CrashmailExportTest : public test::ExportTest {
 protected:
  void SetUp() override {
    ExportTest::SetUp();
    ASSERT_TRUE(test::CrashmailNode::Installed()) << "crashmail is missing: ./kelvo.sh test installs it";
    TArchiveRec zip{};
    zip.Active = 1;
    zip.Ext = "ZIP";
    zip.PackCmd = "zip -q -j %1 %2";
    zip.UnpackCmd = "unzip -o -j -qq %1 %2 -d %3";
    ASSERT_TRUE(AppendRecord(ArchiversFileName(), &zip, sizeof zip));
    TEchoNodeRec crash = Node(1, {2, 500, 1, 0}, "FIXPW", "SECRET");
    crash.ArcType = "ZIP";
    AddNode(crash);
    AddNode(Node(2, {2, 500, 2, 0}));
  }
  // Runs the kelvo program on the tree with the given processes switched on.
  void RunKelvo(const std::vector<std::string>& processes) {
    Config.Version = kConfigVersion;
    test::WriteFileBytes(Root() + kConfigFileName, std::string(reinterpret_cast<const char*>(&Config), sizeof Config));
    std::string ini = "[General]\r\nlogfile=kelvo.log\r\nloglevel=3\r\n";
    for (const std::string& p : processes) ini += p + "=true\r\n";
    test::WriteFileBytes(Root() + "kelvo.ini", ini);
    std::string out;
    ASSERT_EQ(test::RunShell("cd '" + Root() + "' && env -u pelmarbbs timeout 120 '" + test::BinDir() +
                                 "kelvo' kelvo.ini -NOSCREEN </dev/null",
                             &out),
              0)
        << out;
    log = test::ReadFileBytes(Root() + "logs/kelvo.log");
  }

  test::CrashmailNode crashmail{Root() + "crashmail", "2:500/1", "2:500/10", "SECRET", {"TESTAREA"}};
  std::string log;
};

TEST_F(CrashmailExportTest, ExportedEchomailIsTossedByCrashmail) {
  TMsgBaseRec echo = AddBase("testarea", ntEchoMail, "TESTAREA", {1, 2});
  Post(echo, "Joe User", "Hello crashmail", {"A line for both nodes.", "", "And a second paragraph."});

  RunKelvo({"ExportEchoMail"});
  EXPECT_NE(log.find("Results: 2 echo, 0 net, 0 skipped"), std::string::npos) << log;

  // The node without archiver has its raw packet.
  std::vector<PacketMsg> raw = Outbound(ReadNode(2));
  ASSERT_EQ(raw.size(), 1u);
  EXPECT_TRUE(test::HasLine(raw[0].lines, "SEEN-BY: 500/1 10 2"));

  // crashmail gets a bundle, tosses it and stores the message.
  EXPECT_EQ(crashmail.Deliver(Config.OutboundPath.Str(), "01f40001"), 1);
  crashmail.Toss();
  std::vector<ReadMsg> got = crashmail.Area("TESTAREA");
  ASSERT_EQ(got.size(), 1u) << crashmail.Log();
  const ReadMsg& m = got[0];
  EXPECT_EQ(m.from, "Joe User");
  EXPECT_EQ(m.subject, "Hello crashmail");
  EXPECT_EQ(m.orig, (TNetAddress{2, 500, 10, 0}));
  EXPECT_TRUE(test::HasLine(m.lines, "A line for both nodes."));
  EXPECT_TRUE(test::HasLine(m.lines, "\x01TID: Pelmar BBS 1.12 A9"));
  EXPECT_EQ(test::LineStarting(m.lines, "\x01MSGID: ").rfind("\x01MSGID: 2:500/10 ", 0), 0u);
  // crashmail sorts SEEN-BY by number when it stores them.
  EXPECT_EQ(test::LineStarting(m.lines, "\x01SEEN-BY: "), "\x01SEEN-BY: 500/1 2 10");
  // This system ends the PATH it was sent with; crashmail adds itself.
  EXPECT_EQ(test::LineStarting(m.lines, "\x01PATH: "), "\x01PATH: 500/10 1");
  EXPECT_TRUE(crashmail.Area("BAD").empty());
  EXPECT_NE(Messages(echo)[0].attr & kJamSent, 0u);
}

// A node of another zone takes echomail only from the address it knows as
// its link: the packet across the zone gate comes from ours in its zone,
// not from the base's (crashmail puts mail from 2:500/10 into BAD: "doesn't
// receive TESTAREA"), and its SEEN-BY holds only that address and the node,
// its PATH that address.
TEST_F(CrashmailExportTest, EchomailAcrossTheZoneGateComesFromOurAddressThere) {
  Config.NetAddress[1] = {3, 633, 10, 0};
  Config.NetDomain[1] = "fidonet";
  SetAkaTable(Config.NetAddress);
  AddNode(Node(3, {3, 633, 1, 0}, "", "FARPW"));
  test::CrashmailNode far{Root() + "crashmail3", "3:633/1", "3:633/10", "FARPW", {"TESTAREA"}};
  TMsgBaseRec echo = AddBase("testarea", ntEchoMail, "TESTAREA", {2, 3});
  Post(echo, "Joe User", "Across the gate");

  RunKelvo({"ExportEchoMail"});
  EXPECT_EQ(far.Deliver(Root() + "fidonet.003/", "02790001"), 1) << log;
  far.Toss();
  EXPECT_TRUE(far.Area("BAD").empty()) << far.Log();
  std::vector<ReadMsg> got = far.Area("TESTAREA");
  ASSERT_EQ(got.size(), 1u) << far.Log();
  EXPECT_EQ(got[0].subject, "Across the gate");
  EXPECT_TRUE(test::HasLine(got[0].lines, "\x01SEEN-BY: 633/1 10")) << got[0].lines.back();
  EXPECT_EQ(got[0].LineStarting("\x01PATH: "), "\x01PATH: 633/10 1");  // crashmail adds itself
}

// What crashmail refuses or misreads in a packet: a header string longer
// than FTS-0001's field (the whole packet renamed .bad, the messages after
// it lost), an FMPT kludge that is no kludge, a point in INTL. A local
// echomail with 45-character names and a 78-character subject, and a
// netmail from our point with CP866 text, reach crashmail's bases: the
// names cut to 35 bytes and the subject to 71 in the packet, the netmail
// from the point with its text whole.
TEST_F(CrashmailExportTest, LongNamesAndAPointsNetmailAreTossedByCrashmail) {
  Config.NetAddress[1] = {2, 500, 10, 1};
  Config.NetDomain[1] = "fidonet";
  SetAkaTable(Config.NetAddress);
  TMsgBaseRec echo = AddBase("testarea", ntEchoMail, "TESTAREA", {1});
  TMsgBaseRec netmail = AddBase("netmail", ntNetMail, "", {}, 2);
  const std::string from(45, 'f'), to(45, 't'), subject = std::string(70, 's') + "123456789";
  Post(echo, from, subject, {"First line."}, {}, to);
  // "Привет, Настя!" in CP866: its "Н" is 0x8D.
  const std::string cp866 = "\x8f\xe0\xa8\xa2\xa5\xe2, \x8d\xa0\xe1\xe2\xef!";
  Post(netmail, "Point User", "From the point", {cp866, std::string(100, '=')}, {2, 500, 1, 0}, "Sysop B");

  RunKelvo({"ExportEchoMail"});
  EXPECT_GE(crashmail.Deliver(Config.OutboundPath.Str(), "01f40001"), 1) << log;
  crashmail.Toss();
  EXPECT_TRUE(crashmail.Area("BAD").empty()) << crashmail.Log();
  std::vector<ReadMsg> got = crashmail.Area("TESTAREA");
  ASSERT_EQ(got.size(), 1u) << crashmail.Log();
  EXPECT_EQ(got[0].from, from.substr(0, 35));
  EXPECT_EQ(got[0].to, to.substr(0, 35));
  EXPECT_EQ(got[0].subject, subject.substr(0, 71));
  std::vector<ReadMsg> net = crashmail.Area("NETMAIL");
  ASSERT_EQ(net.size(), 1u) << crashmail.Log();
  EXPECT_EQ(net[0].orig, (TNetAddress{2, 500, 10, 1}));
  EXPECT_EQ(net[0].dest, (TNetAddress{2, 500, 1, 0}));
  EXPECT_TRUE(test::HasLine(net[0].lines, cp866));
  EXPECT_TRUE(test::HasLine(net[0].lines, std::string(100, '=')));
  for (const std::string& line : net[0].lines)
    EXPECT_TRUE(line.rfind("MPT", 0) != 0 && line.find('\x1f') == std::string::npos) << line;
}

// A netmail written here for a node of another zone reaches it too.
TEST_F(CrashmailExportTest, NetmailForANodeOfAnotherZoneIsTossedThere) {
  Config.NetAddress[1] = {3, 633, 10, 0};
  Config.NetDomain[1] = "fidonet";
  SetAkaTable(Config.NetAddress);
  AddNode(Node(3, {3, 633, 1, 0}, "", "FARPW"));
  test::CrashmailNode far{Root() + "crashmail3", "3:633/1", "3:633/10", "FARPW", {"TESTAREA"}};
  TMsgBaseRec netmail = AddBase("netmail", ntNetMail, "", {});
  Post(netmail, "Joe User", "Into zone three", {"Hello there."}, {3, 633, 1, 0}, "Far Sysop");

  RunKelvo({"ExportEchoMail"});
  EXPECT_GE(far.Deliver(Root() + "fidonet.003/", "02790001"), 1) << log;
  far.Toss();
  std::vector<ReadMsg> got = far.Area("NETMAIL");
  ASSERT_EQ(got.size(), 1u) << far.Log();
  EXPECT_EQ(got[0].subject, "Into zone three");
  EXPECT_TRUE(far.Area("BAD").empty()) << far.Log();
}

TEST_F(CrashmailExportTest, AreaFixRequestFromCrashwriteGetsOneReplyAndTheRescan) {
  TMsgBaseRec test_area = AddBase("testarea", ntEchoMail, "TESTAREA", {2});
  TMsgBaseRec other = AddBase("other", ntEchoMail, "OTHER", {1});
  // crashmail tells messages apart by their MSGID alone: each its own.
  for (int i = 1; i <= 5; ++i) {
    auto jam = OpenOrCreateBase(test_area);
    ASSERT_NE(jam, nullptr);
    jam->BeginNewMsg();
    jam->SetMailKind(1);
    jam->SetLocalFlag(true);
    jam->SetSentFlag(true);
    jam->SetOrigAddr({2, 500, 10, 0});
    jam->SetFromName("Joe User");
    jam->SetToName("All");
    jam->SetSubject("Old news " + std::to_string(i));
    jam->PutKludge("\x01MSGID: 2:500/10 0000000" + std::to_string(i));
    jam->PutLine("Text " + std::to_string(i) + ".");
    jam->PutLine("--- Kelvo");
    jam->PutLine(" * Origin: Test BBS (2:500/10)");
    ASSERT_EQ(jam->SaveNewMsg(-1), 0);
    jam->CloseBase();
  }
  const std::string inbound = Config.InboundPath.Str();
  const std::string from_node =
      "FROMNAME 'Sysop B' FROMADDR 2:500/1 TONAME AreaFix TOADDR 2:500/10 PKTFROMADDR 2:500/1 "
      "PKTTOADDR 2:500/10 PASSWORD SECRET SUBJECT ";

  // The import hands the request over as it reads it from its packet.
  auto serve = [&](const std::string& packet) {
    TPKTReader reader;
    ASSERT_TRUE(reader.OpenPacket(packet));
    ASSERT_TRUE(reader.ReadMessage());
    int32_t net = 0, echo = 0;
    EXPECT_TRUE(ProcessFixRequest(reader, net, echo, {reader.PktOrig, false}));
    reader.ClosePacket();
    if (net + echo > 0) BundleOutbound(ForwardPacketPath());
  };
  serve(crashmail.Write(inbound, "+testarea\n-OTHER\n%LIST\n=TESTAREA R=3\n", from_node + "fixpw"));

  EXPECT_TRUE(IsLinked(test_area, 1));
  EXPECT_FALSE(IsLinked(other, 1));
  std::vector<PacketMsg> replies = MailPacket(ReadNode(1));
  ASSERT_EQ(replies.size(), 1u);

  EXPECT_EQ(crashmail.Deliver(Config.OutboundPath.Str(), "01f40001"), 2);  // the reply and the bundle
  crashmail.Toss();
  std::vector<ReadMsg> netmail = crashmail.Area("NETMAIL");
  ASSERT_EQ(netmail.size(), 1u) << crashmail.Log();
  const ReadMsg& reply = netmail[0];
  EXPECT_EQ(reply.from, "AREAFIX");
  EXPECT_EQ(reply.to, "Sysop B");
  EXPECT_EQ(reply.subject, "AREAFIX response");
  EXPECT_EQ(reply.dest, (TNetAddress{2, 500, 1, 0}));
  for (const char* line : {"Your AREAFIX request has been processed", "Command: +TESTAREA",
                           " Result: Echo will now be exported", "Command: -OTHER",
                           " Result: Echo will NOT be exported", "Command: %LIST", " Result: List of all areas:",
                           "            TESTAREA", "            OTHER", "Command: =TESTAREA [R=3]",
                           " Result: Rescanned"})
    EXPECT_TRUE(test::HasLine(reply.lines, line)) << line;
  std::vector<ReadMsg> rescanned = crashmail.Area("TESTAREA");
  ASSERT_EQ(rescanned.size(), 3u) << crashmail.Log();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(rescanned[i].subject, "Old news " + std::to_string(i + 3));
    EXPECT_EQ(test::LineStarting(rescanned[i].lines, "\x01SEEN-BY: "), "\x01SEEN-BY: 500/1 10");
  }

  // A wrong password: the "Invalid password" reply, and nothing changes.
  serve(crashmail.Write(inbound, "-TESTAREA\n%PWD HIJACK\n", from_node + "guess"));
  EXPECT_TRUE(IsLinked(test_area, 1));
  EXPECT_EQ(ReadNode(1).FixPassword.Str(), "FIXPW");
  EXPECT_EQ(crashmail.Deliver(Config.OutboundPath.Str(), "01f40001"), 1);
  crashmail.Toss();
  netmail = crashmail.Area("NETMAIL");
  ASSERT_EQ(netmail.size(), 2u);
  EXPECT_TRUE(test::HasLine(netmail[1].lines, "Invalid password"));
  EXPECT_FALSE(test::HasLine(netmail[1].lines, "Command: -TESTAREA"));
}

}  // namespace
}  // namespace kelvo
