// AreaFix and FileFix requests served in-process: the commands and their
// reply blocks, the areas a node may order, rescans, and the requests that
// must change nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "data/archive.h"
#include "data/data_files.h"
#include "data/file_base.h"
#include "echomail/fix_request.h"
#include "echomail/forward_journal.h"
#include "export_fixture.h"
#include "runner/globals.h"

namespace kelvo {
namespace {

using test::ReadMsg;
using test::PacketMsg;

// Hands AreaFix and FileFix requests straight to ProcessFixRequest and compares the reply, line by
// line, with what the commands should give. Request builds a request in memory; Fix serves it,
// then reads the newest reply from node 1's mail packet on disk and returns its text without the
// kludges. Side effects are checked apart from the reply: link files, node records, rescanned
// messages in the forward packets, and the log. Both kinds of packet pile up within a test, so Fix
// compares counts, and tests empty the forward directory between rescans.
const TNetAddress kNode = {2, 500, 1, 0};

class FixRequestTest : public test::ExportTest {
 protected:
  void SetUp() override {
    ExportTest::SetUp();
    // The second address puts the system in another domain as well. Bases count addresses from 1,
    // so NetAddrIndex 2 means entry [1] here, and node 1 does not belong to its domain.
    Config.NetAddress[1] = {21, 1, 100, 0};
    Config.NetDomain[1] = "fsxnet";
    AddNode(Node(1, kNode, "SECRET", "PKTPW"));
  }

  std::unique_ptr<TPKTReader> Request(const std::vector<std::string>& lines, const std::string& subject = "SECRET",
                                      const std::string& to = "AreaFix", const TNetAddress& orig = kNode) {
    auto r = std::make_unique<TPKTReader>();
    // Packet and message name the same sender. The address the packet came from is passed apart,
    // in TFixRequestSource, and the forged origin case makes the two differ there.
    r->PktOrig = r->MsgOrig = orig;
    r->PktDest = r->MsgDest = {2, 500, 10, 0};
    r->ToName = to;
    r->FromName = "Sysop One";
    r->Subject = subject;
    r->AreaTag = "NETMAIL";
    r->Lines = {"\x01MSGID: 2:500/1 11223344"};
    for (const std::string& l : lines) r->Lines.push_back(l);
    return r;
  }
  // Serves the request; the reply's lines after its kludges ("" when no
  // reply was written).
  std::vector<std::string> Fix(const TPKTReader& request, TFixRequestSource source) {
    // The mail packet keeps the replies of earlier calls, so a new one is found by counting before
    // and after. Only node 1's packet is read; a reply to another node has to be checked without
    // this helper.
    size_t before = MailPacket(ReadNode(1)).size();
    EXPECT_TRUE(ProcessFixRequest(request, net, echo, source));
    std::vector<PacketMsg> replies = MailPacket(ReadNode(1));
    // Leaves reply as it was, so after an empty result it still holds the reply of an earlier
    // call.
    if (replies.size() == before) return {};
    EXPECT_EQ(replies.size(), before + 1);
    reply = replies.back();
    std::vector<std::string> text;
    for (const std::string& l : reply.lines)
      if (l.empty() || l[0] != '\x01') text.push_back(l);
    return text;
  }
  std::vector<std::string> Fix(const std::vector<std::string>& lines, const std::string& subject = "SECRET",
                               const std::string& to = "AreaFix") {
    auto r = Request(lines, subject, to);
    return Fix(*r, {kNode, false});
  }
  // The messages rescanned into the node's link packets, beside the
  // import's.
  std::vector<PacketMsg> Rescanned() {
    std::vector<PacketMsg> out;
    for (const DirEntry& e : ListDirectory(ForwardPacketPath()))
      if (JustExt(e.name) == "1")
        for (PacketMsg& m : test::ReadPacket(ForwardPacketPath() + e.name)) out.push_back(m);
    return out;
  }
  std::vector<std::string> Subjects(const std::vector<PacketMsg>& msgs) {
    std::vector<std::string> s;
    for (const PacketMsg& m : msgs) s.push_back(m.subject);
    return s;
  }
  // A local message written days ago.
  void PostDated(const TMsgBaseRec& base, const std::string& subject, int days_ago) {
    auto jam = OpenOrCreateBase(base);
    ASSERT_NE(jam, nullptr);
    jam->BeginNewMsg();
    jam->SetMailKind(1);
    jam->SetLocalFlag(true);
    jam->SetOrigAddr({2, 500, 10, 0});
    jam->SetFromName("Joe User");
    jam->SetToName("All");
    jam->SetSubject(subject);
    int32_t y, m, d;
    // Going through day numbers keeps the subtraction right across the ends of months and years.
    JulianToDate(TodayJulian() - days_ago, &y, &m, &d);
    jam->SetWritten({static_cast<uint16_t>(y), static_cast<uint16_t>(m), static_cast<uint16_t>(d), 12, 0, 0});
    jam->PutLine("Text.");
    ASSERT_EQ(jam->SaveNewMsg(-1), 0);
    jam->CloseBase();
  }

  int32_t net = 0, echo = 0;
  PacketMsg reply;
};

TEST_F(FixRequestTest, LinksUnlinksAndListsOnlyTheAreasTheNodeMayOrder) {
  TMsgBaseRec test = AddBase("test", ntEchoMail, "TEST");
  TMsgBaseRec other = AddBase("other", ntEchoMail, "OTHER", {1});
  TMsgBaseRec local = AddBase("local", ntLocal, "LOCAL");
  TMsgBaseRec net_base = AddBase("netmail", ntNetMail, "NETMAIL");
  TMsgBaseRec fsx = AddBase("fsx", ntEchoMail, "FSX_GEN", {}, 2);

  // Commands are taken in any letter case and answered in upper case. The line that begins with
  // --- ends the request: the +OTHER after it gets no answer, and OTHER stays unlinked. The local
  // base, the netmail base and the area of the other domain get the same answer as a name that
  // does not exist, so the node learns nothing about them.
  EXPECT_EQ(Fix({"+test", "-OTHER", "%LIST", "+LOCAL", "NETMAIL", "fsx_gen", "+", "--- tear", "+OTHER"},
                "  secret "),
            (std::vector<std::string>{
                "Your AREAFIX request has been processed", "", "Command: +TEST",
                " Result: Echo will now be exported", "", "Command: -OTHER",
                " Result: Echo will NOT be exported", "", "Command: %LIST", " Result: List of all areas:",
                "            TEST", "            OTHER", "", "Command: +LOCAL", " Result: Unknown echo area", "",
                "Command: NETMAIL", " Result: Unknown echo area", "", "Command: FSX_GEN",
                " Result: Unknown echo area", "", "Command: +", " Result: Unknown echo area"}));
  EXPECT_TRUE(IsLinked(test, 1));
  EXPECT_FALSE(IsLinked(other, 1));
  EXPECT_FALSE(FileExist(LinkFileName(local)));
  EXPECT_FALSE(FileExist(LinkFileName(net_base)));
  EXPECT_FALSE(FileExist(LinkFileName(fsx)));
  EXPECT_TRUE(Rescanned().empty());

  // The reply: from this system to the node, under the node's password.
  EXPECT_EQ(reply.to, "Sysop One");
  EXPECT_EQ(reply.from, "AREAFIX");
  EXPECT_EQ(reply.subject, "AREAFIX response");
  EXPECT_EQ(reply.lines[0], "\x01INTL 2:500/1 2:500/10");
  EXPECT_EQ(reply.lines[1], "\x01TID: Pelmar BBS 1.12 A9");
  EXPECT_EQ(reply.header.Attribute, 0x0101);
  EXPECT_EQ(std::string(reply.pkt.Password, 5), "PKTPW");
  EXPECT_EQ(reply.pkt.OrigNode, 10);
  EXPECT_EQ(reply.pkt.DestNode, 1);

  EXPECT_TRUE(tree.LogHas("  AREAFIX received from 2:500/1"));
  EXPECT_TRUE(tree.LogHas("  AREAFIX cmd [+TEST] []"));
  EXPECT_TRUE(tree.LogHas("Link TEST"));
  EXPECT_TRUE(tree.LogHas("Unknown area LOCAL"));

  EXPECT_EQ(Fix({"%LINKED", "%UNLINKED"}),
            (std::vector<std::string>{"Your AREAFIX request has been processed", "", "Command: %LINKED",
                                      " Result: List of all linked areas:", "            TEST", "",
                                      "Command: %UNLINKED", " Result: List of all unlinked areas:",
                                      "            OTHER"}));

  // Anything not addressed to AREAFIX or FILEFIX is not a request.
  auto mail = Request({"+OTHER"}, "SECRET", "Sysop");
  EXPECT_FALSE(ProcessFixRequest(*mail, net, echo, {kNode, false}));
}

// A reply from a point of this system: INTL names the two systems, the
// point goes in FMPT (byte 01, then the word: once it was byte 0x1F).
TEST_F(FixRequestTest, AReplyFromAPointNamesItInFmpt) {
  auto r = Request({"%HELP"});
  r->MsgDest = {2, 500, 10, 5};
  Fix(*r, {kNode, false});
  ASSERT_GE(reply.lines.size(), 3u);
  EXPECT_EQ(reply.lines[0], "\x01INTL 2:500/1 2:500/10");
  // The literal is in two parts because a hex escape takes in every hex digit that follows it. F
  // is one, so "\x01FMPT" would start with the single byte 0x1F; INTL and TID begin with letters
  // that are no hex digits and need no split.
  EXPECT_EQ(reply.lines[2], std::string("\x01") + "FMPT 5");
  EXPECT_EQ(reply.orig, (TNetAddress{2, 500, 10, 5}));
}

// A node record without a domain is of the default domain: it may order
// that domain's areas, and its reply waits in the home outbound.
TEST_F(FixRequestTest, ANodeWithoutADomainIsOfTheDefaultDomain) {
  TEchoNodeRec node = ReadNode(1);
  node.Domain = "";
  ASSERT_TRUE(UpdateNode(node));
  AddBase("test", ntEchoMail, "TEST");
  AddBase("fsx", ntEchoMail, "FSX_GEN", {}, 2);
  EXPECT_EQ(Fix({"%LIST", "+TEST"}),
            (std::vector<std::string>{"Your AREAFIX request has been processed", "", "Command: %LIST",
                                      " Result: List of all areas:", "            TEST", "", "Command: +TEST",
                                      " Result: Echo will now be exported"}));
  // The file name is net and node as four hex digits each: 500 is 01f4 and 1 is 0001. The
  // directory carries the name of the default domain, not the empty one of the record.
  EXPECT_EQ(test::ReadPacket(Root() + "fidonet/01f40001.out").size(), 1u);
  EXPECT_FALSE(DirExists(Root() + ".002"));
}

TEST_F(FixRequestTest, RescansSendTheLastMessagesOrThoseOfTheLastDays) {
  TMsgBaseRec test = AddBase("test", ntEchoMail, "TEST");
  for (int i = 1; i <= 20; ++i) Post(test, "Joe User", "Msg " + std::to_string(i));
  StoreTossed(test, kNode, "From the node itself", {});
  Post(test, "Joe User", "Msg 22");
  {
    auto jam = OpenOrCreateBase(test);
    // With #22 deleted, 21 messages remain, and the last of them is the tossed one, #21. The
    // rescan has to count back from there.
    ASSERT_TRUE(jam->SeekExactNumber(22));
    ASSERT_TRUE(jam->LoadCurrentMsg());
    ASSERT_TRUE(jam->DeleteCurrent());
    jam->CloseBase();
  }

  // =TEST only rescans, and needs a link that is not there yet. TEST,R=10 links and rescans in one
  // command; the argument after the comma is shown in brackets in the reply.
  EXPECT_EQ(Fix({"=TEST", "TEST,R=10"}),
            (std::vector<std::string>{"Your AREAFIX request has been processed", "", "Command: =TEST",
                                      " Result: Invalid rescan command", "", "Command: TEST [R=10]",
                                      " Result: Echo will now be exported"}));
  std::vector<PacketMsg> got = Rescanned();
  // The last ten: #12 to #21, the node's own #21 not sent back to it.
  std::vector<std::string> want;
  for (int i = 12; i <= 20; ++i) want.push_back("Msg " + std::to_string(i));
  EXPECT_EQ(Subjects(got), want);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got[0].area, "TEST");
  EXPECT_TRUE(test::HasLine(got[0].lines, "SEEN-BY: 500/1 10"));
  EXPECT_EQ(got[0].lines.back(), "\x01PATH: 500/10");
  // The limit of ten covers the messages looked at: #21 uses up one of the ten although it is
  // skipped, so nine are sent and counted, not ten.
  EXPECT_EQ(echo, 9);
  EXPECT_TRUE(tree.LogHas("  Rescan [R=10] TEST"));

  // Linked now: a rescan without argument sends up to 250.
  CleanDirectory(ForwardPacketPath());
  EXPECT_EQ(Fix({"=TEST"}).back(), " Result: Rescanned");
  // Of the 21 messages left only the node's own #21 is held back. Without the clearing above, the
  // nine of the first rescan would be counted too and give 29.
  EXPECT_EQ(Rescanned().size(), 20u);
  EXPECT_TRUE(tree.LogHas("  Rescan [R=250] TEST"));
}

TEST_F(FixRequestTest, RescanByDaysAndOfEveryLinkedArea) {
  TMsgBaseRec a = AddBase("a", ntEchoMail, "A", {1});
  TMsgBaseRec b = AddBase("b", ntEchoMail, "B", {1});
  AddBase("c", ntEchoMail, "C");  // not linked: not rescanned
  PostDated(a, "Eight days", 8);
  PostDated(a, "Seven days", 7);
  PostDated(a, "Today", 0);
  PostDated(b, "B today", 0);

  // The limit includes the day itself: a message seven days old is sent, one of eight days is not.
  EXPECT_EQ(Fix({"=A D=7"}).back(), " Result: Rescanned");
  EXPECT_EQ(Subjects(Rescanned()), (std::vector<std::string>{"Seven days", "Today"}));

  CleanDirectory(ForwardPacketPath());
  EXPECT_EQ(Fix({"%RESCAN"}).back(), " Result: Rescanned 2 bases");
  EXPECT_EQ(Subjects(Rescanned()), (std::vector<std::string>{"Eight days", "Seven days", "Today", "B today"}));
}

TEST_F(FixRequestTest, RequestsThatMayNotChangeAnything) {
  TMsgBaseRec test = AddBase("test", ntEchoMail, "TEST");
  struct Case {
    const char* what;
    std::string subject;
    TFixRequestSource source;
    TNetAddress orig;
    std::string log;
  } cases[] = {
      {"wrong password", "WRONG", {kNode, false}, kNode, ""},
      {"no password", "", {kNode, false}, kNode, ""},
      {"unsecure inbound", "SECRET", {kNode, true}, kNode, "  AREAFIX request came through the unsecure inbound"},
      {"forged origin", "SECRET", {{2, 500, 66, 0}, false}, kNode,
       "  AREAFIX request from 2:500/1 came in a packet from 2:500/66"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // One command for each thing a request could change here: the link, the password and the
    // archive type. None of them may run, and so the expected reply has no command block.
    auto r = Request({"+TEST", "%PWD NEWPASS", "%COMPRESS"}, c.subject, "AREAFIX", c.orig);
    // The four refusals give the sender the same reply; that the inbound or the origin was the
    // reason shows only in the log.
    EXPECT_EQ(Fix(*r, c.source),
              (std::vector<std::string>{"Your AREAFIX request has been processed", "", "Invalid password"}));
    EXPECT_FALSE(IsLinked(test, 1));
    EXPECT_EQ(ReadNode(1).FixPassword.Str(), "SECRET");
    if (!c.log.empty()) {
      EXPECT_TRUE(tree.LogHas(c.log));
    }
  }
  EXPECT_TRUE(tree.LogHas("  Invalid password"));

  // From an address that is no node: logged, no reply.
  auto stranger = Request({"+TEST"}, "SECRET", "areafix", {2, 500, 77, 0});
  EXPECT_TRUE(Fix(*stranger, {{2, 500, 77, 0}, false}).empty());
  EXPECT_TRUE(tree.LogHas("  AREAFIX received from unknown address 2:500/77"));
  // The valid password stood in the subject of requests that were refused and of the one from the
  // unknown address, so neither path may log the subject.
  for (const std::string& line : tree.LogTexts()) EXPECT_EQ(line.find("SECRET"), std::string::npos) << line;
}

TEST_F(FixRequestTest, PasswordAndArchiveChanges) {
  TArchiveRec zip{};
  zip.Active = 1;
  zip.Ext = "zip";
  zip.PackCmd = "zip -q -j %1 %2";
  ASSERT_TRUE(AppendRecord(ArchiversFileName(), &zip, sizeof zip));

  // The password is checked once per request: the later commands still run although the first has
  // just replaced the password the request came with. The new one appears as asterisks in the
  // reply, as it does in the log.
  EXPECT_EQ(Fix({"%PWD newpass", "%PWD", "%COMPRESS zip", "%COMPRESS RAR"}),
            (std::vector<std::string>{"Your AREAFIX request has been processed", "", "Command: %PWD [********]",
                                      " Result: Password changed", "", "Command: %PWD",
                                      " Result: No password specified", "", "Command: %COMPRESS [ZIP]",
                                      " Result: Archive type is now ZIP", "", "Command: %COMPRESS [RAR]",
                                      " Result: Archive type not found"}));
  TEchoNodeRec node = ReadNode(1);
  EXPECT_EQ(node.FixPassword.Str(), "NEWPASS");
  EXPECT_EQ(node.ArcType.Str(), "ZIP");
  EXPECT_EQ(node.PktPassword.Str(), "PKTPW");
  EXPECT_TRUE(tree.LogHas("  AREAFIX cmd [%PWD] [********]"));
  EXPECT_TRUE(tree.LogHas("  Password changed"));
  EXPECT_TRUE(tree.LogHas("Bad archive type RAR"));
  for (const std::string& line : tree.LogTexts()) EXPECT_EQ(line.find("NEWPASS"), std::string::npos) << line;

  // The new password in any letter case; the old one no more.
  EXPECT_EQ(Fix({"%COMPRESS"}, "NewPass").back(), " Result: No archive type set; Sending raw packets");
  EXPECT_TRUE(ReadNode(1).ArcType.Empty());
  EXPECT_EQ(Fix({"%COMPRESS ZIP"}, "SECRET").back(), "Invalid password");

  // A node without a password cannot be given one by request.
  TEchoNodeRec open_node = Node(2, {2, 500, 2, 0});
  AddNode(open_node);
  // An empty subject matches the node's empty password, so the request itself is accepted and only
  // the command is refused. Fix is not used here, since it reads node 1's mail packet.
  auto r = Request({"%PWD MINE"}, "", "AREAFIX", {2, 500, 2, 0});
  ASSERT_TRUE(ProcessFixRequest(*r, net, echo, {{2, 500, 2, 0}, false}));
  std::vector<PacketMsg> replies = MailPacket(open_node);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].lines.back(), " Result: Password not changed; your node has no password to change");
  EXPECT_TRUE(ReadNode(2).FixPassword.Empty());
}

TEST_F(FixRequestTest, HelpIsAppended) {
  // The second line is longer than the reply allows: of its 100 characters 79 are kept, and the
  // rest is cut off, not wrapped onto another line.
  test::WriteFileBytes(DataFileName("areafixhelp.txt"), "How to use AreaFix\r\n" + std::string(100, 'x') + "\r\n");
  std::vector<std::string> text = Fix({"%HELP"});
  EXPECT_EQ(text, (std::vector<std::string>{"Your AREAFIX request has been processed", "", "Command: %HELP",
                                            " Result: Help included at end of message", "",
                                            "How to use AreaFix", std::string(79, 'x')}));
}

TEST_F(FixRequestTest, FileFixOrdersFileEchoes) {
  // The check in here is an EXPECT because a failing ASSERT returns without a value, which does
  // not compile in a function that returns one.
  auto file_base = [&](const char* file, const char* tag, uint8_t addr) {
    TFileBaseRec b{};
    b.Index = static_cast<uint16_t>(NextFileBaseIndex());
    b.Name = file;
    b.FileName = file;
    b.EchoTag = tag;
    b.NetAddrIndex = addr;
    EXPECT_TRUE(AppendFileBase(b));
    return b;
  };
  TFileBaseRec nodelist = file_base("nodelist", "NODELIST", 1);
  // Address index 0 ties the file base to no network, so it is neither listed nor open to orders.
  file_base("noaddr", "NOADDR", 0);
  file_base("fsxfiles", "FSX_FILES", 2);
  AddBase("echo", ntEchoMail, "ECHO");

  // FileFix knows %LIST but not %RESCAN or %COMPRESS; these are answered like unknown tags. ECHO
  // is a message area and is not found either, since only file bases are searched.
  EXPECT_EQ(Fix({"nodelist", "%LIST", "%RESCAN", "ECHO", "%COMPRESS", "+NOADDR", "FSX_FILES"}, "SECRET",
                "FileFix"),
            (std::vector<std::string>{"Your FILEFIX request has been processed", "", "Command: NODELIST",
                                      " Result: Echo will now be exported", "", "Command: %LIST",
                                      " Result: List of all areas:", "            NODELIST", "",
                                      "Command: %RESCAN", " Result: Unknown echo area", "", "Command: ECHO",
                                      " Result: Unknown echo area", "", "Command: %COMPRESS",
                                      " Result: Unknown echo area", "", "Command: +NOADDR",
                                      " Result: Unknown echo area", "", "Command: FSX_FILES",
                                      " Result: Unknown echo area"}));
  EXPECT_TRUE(IsLinked(nodelist, 1));
  EXPECT_EQ(reply.from, "FILEFIX");
  EXPECT_EQ(reply.subject, "FILEFIX response");
  EXPECT_EQ(Fix({"-NODELIST"}, "SECRET", "FILEFIX").back(), " Result: Echo will NOT be exported");
  EXPECT_FALSE(IsLinked(nodelist, 1));
}

}  // namespace
}  // namespace kelvo
