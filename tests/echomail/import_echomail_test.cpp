// The echomail import on packets made here: what is stored where, which
// packets stay in the inbound and why, and the log lines and result.
#include <gtest/gtest.h>

#include "echomail/pkt_dupe.h"
#include "import_fixture.h"

namespace kelvo::test {
namespace {

// Runs the import on hand-made packets against one echomail base, one netmail base and a single
// known node, the uplink, whose packet password is SECRET. A test drops packets with Drop, calls
// Run once, then reads the bases, the inbound, the log and the duplicate ring to see what became
// of them.
class ImportEchoMailTest : public ImportTest {
 protected:
  void SetUp() override {
    ImportTest::SetUp();
    area = AddBase("TEST.AREA", "testarea");
    netmail = AddBase("", "netmail", ntNetMail);
    AddNode(1, kUplink, "SECRET");
    // The sender is the only link of the area, so nothing is forwarded and the result line ends in
    // "0 tossed".
    Link(area, {1});
  }
  TMsgBaseRec area, netmail;
};

TEST_F(ImportEchoMailTest, StoresEchomailAndNetmailAndDeletesThePacket) {
  // The tag is in lower case, as is the password below, while the base and the node have them in
  // capitals: both must match regardless of case.
  FixtureMsg echo = Echo("test.area", "First");
  // Of these two flags only Private may survive the import. Local must be dropped, since the
  // message came from another system.
  echo.header.Attribute = kPktAttrPrivate | kPktAttrLocal;
  Drop("a.pkt", {echo, Netmail(kUs, "Sysop", "For me")}, From(kUplink, "secret"));
  Run();
  EXPECT_TRUE(InboundNames().empty());

  std::vector<ReadMsg> msgs = Messages(area);
  ASSERT_EQ(msgs.size(), 1u);
  const ReadMsg& m = msgs[0];
  EXPECT_EQ(m.from, "Joe User");
  EXPECT_EQ(m.to, "All");
  EXPECT_EQ(m.subject, "About First");
  // The packet's addresses, so that forwarding never sends it back.
  EXPECT_EQ(m.orig, kUplink);
  EXPECT_EQ(m.dest, kUs);
  EXPECT_TRUE(m.attr & kJamTypeEcho);
  EXPECT_TRUE(m.attr & kJamPrivate);
  EXPECT_FALSE(m.attr & kJamLocal);
  // Echo derives the serial from the body length: "First" has 5 characters, so 5 * 7919 + 12345 =
  // 51940.
  EXPECT_TRUE(m.HasLine("\x01MSGID: 2:500/1 51940"));
  EXPECT_TRUE(m.HasLine("\x01SEEN-BY: 500/1 10"));
  EXPECT_TRUE(m.HasLine("\x01PATH: 500/1"));
  EXPECT_TRUE(m.HasLine("First"));
  EXPECT_TRUE(m.HasLine(" * Origin: Uplink (2:500/1)"));

  std::vector<ReadMsg> net = Messages(netmail);
  ASSERT_EQ(net.size(), 1u);
  EXPECT_EQ(net[0].to, "Sysop");
  EXPECT_TRUE(net[0].attr & kJamTypeNet);
  EXPECT_TRUE(net[0].attr & kJamPrivate);
  EXPECT_TRUE(tree.LogHas("  Netmail from Joe User to Sysop"));
  EXPECT_EQ(tree.ResultLine(), "Results: 1 echo, 1 net, 0 dupes, 0 tossed");
  // One key per stored echomail message.
  EXPECT_EQ(ReadFileBytes(tree.DataDir() + "echodupes.dat").size(), 8u);
}

TEST_F(ImportEchoMailTest, RefusedPacketsStayInTheInbound) {
  AddNode(2, {2, 500, 2, 0}, "", 1);
  // The packets differ from an acceptable one in a single point each, such as point 2 of our node
  // where only point 1 is ours. short.pkt has 40 bytes, fewer than the 58 of a packet header.
  struct Case {
    const char* name;
    std::string bytes;
    const char* log;
  } cases[] = {
      {"wrongpw.pkt", PacketBytes({Echo("TEST.AREA", "A")}, From(kUplink, "WRONG")), "  Invalid PKT password"},
      {"nopw.pkt", PacketBytes({Echo("TEST.AREA", "B")}, From(kUplink)), "  Invalid PKT password"},
      {"unknownpw.pkt", PacketBytes({Echo("TEST.AREA", "C")}, From({2, 500, 99, 0}, "PW")),
       "  Invalid PKT password"},
      {"noaka.pkt", PacketBytes({Echo("TEST.AREA", "D")}, From(kUplink, "SECRET", {2, 500, 99, 0})),
       "  noaka.pkt does not match an AKA (2:500/99)"},
      {"otherpoint.pkt", PacketBytes({Echo("TEST.AREA", "E")}, From(kUplink, "SECRET", {2, 500, 10, 2})),
       "  otherpoint.pkt does not match an AKA (2:500/10.2)"},
      {"short.pkt", std::string(40, 'x'), "   short.pkt is not valid PKT"},
      {"unknown.xyz", "whatever", "  Unknown inbound file unknown.xyz"},
  };
  // All files wait together for one run, so a refusal must not keep the import from reaching the
  // rest.
  for (const Case& c : cases) WriteFileBytes(Inbound() + c.name, c.bytes);
  Run();
  for (const Case& c : cases) {
    EXPECT_TRUE(FileExist(Inbound() + c.name)) << c.name;
    EXPECT_TRUE(tree.LogHas(c.log)) << c.log;
  }
  EXPECT_TRUE(Messages(area).empty());
}

TEST_F(ImportEchoMailTest, PasswordRulesForKnownAndUnknownSenders) {
  // No password from an unknown node is accepted (its netmail is tossed),
  // and a packet to our point address is ours.
  Drop("unknown.pkt", {Netmail(kUs, "Sysop", "Hi")}, From({2, 500, 99, 0}), 20);
  Drop("point.pkt", {Netmail({2, 500, 10, 1}, "Point", "Hi point")},
       From(kUplink, "Secret", {2, 500, 10, 1}));
  Run();
  EXPECT_TRUE(InboundNames().empty());
  std::vector<ReadMsg> net = Messages(netmail);
  ASSERT_EQ(net.size(), 2u);
  // unknown.pkt was stamped 20 seconds older, so its netmail is stored first and this one second.
  EXPECT_EQ(net[1].to, "Point");
}

TEST_F(ImportEchoMailTest, InboundFilesAreTossedOldestFirst) {
  // Neither the order of names (a, b, c) nor that of writing (b, a, c) gives the expected result;
  // only the ages 300, 200, 100 do.
  Drop("b.pkt", {Echo("TEST.AREA", "Oldest")}, From(kUplink, "SECRET"), 300);
  Drop("a.pkt", {Echo("TEST.AREA", "Newest")}, From(kUplink, "SECRET"), 100);
  Drop("c.pkt", {Echo("TEST.AREA", "Middle")}, From(kUplink, "SECRET"), 200);
  WriteFileBytes(Inbound() + "with blank.pkt", "x");
  Run();
  std::vector<ReadMsg> msgs = Messages(area);
  // The three bodies have 6 letters each and so share one MSGID serial, 59859, yet none may be
  // dropped as a duplicate.
  ASSERT_EQ(msgs.size(), 3u);
  EXPECT_EQ(msgs[0].subject, "About Oldest");
  EXPECT_EQ(msgs[1].subject, "About Middle");
  EXPECT_EQ(msgs[2].subject, "About Newest");
  // Its name is whole: it is looked at (and kept, as no packet).
  EXPECT_TRUE(tree.LogHas("   with blank.pkt is not valid PKT"));
  EXPECT_TRUE(FileExist(Inbound() + "with blank.pkt"));
}

}  // namespace
}  // namespace kelvo::test
