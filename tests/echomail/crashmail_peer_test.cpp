// Packets and bundles that this system writes for a node are tossed by
// crashmail, configured as that node with the packet password, into its
// JAM bases with the right area, names, subject, kludges, SEEN-BY and PATH.
#include <gtest/gtest.h>

#include "crashmail_node.h"
#include "echomail/bundle_outbound.h"
#include "echomail/link_packets.h"
#include "outbound_fixture.h"

namespace kelvo {
namespace {

using test::ReadMsg;

class CrashmailTossTest : public test::OutboundTest {
 protected:
  void SetUp() override {
    OutboundTest::SetUp();
    ASSERT_TRUE(test::HaveProgram("crashmail")) << "crashmail is not installed (./kelvo.sh test installs it)";
  }

  // Writes one echomail and one netmail for node 1 (crashmail) and bundles.
  void WriteMail() {
    TEchoMailLinks links;
    LoadLinks(links, "3f2a0c11");
    ASSERT_EQ(links.size(), 1u);
    int32_t net = 0, echo = 0;
    TLinkMessage m;
    m.EchoTag = "TESTAREA";
    m.BaseAddress = {2, 500, 10, 0};
    m.Number = 1;
    m.Orig = {2, 500, 10, 0};
    m.Written = {2026, 3, 5, 13, 4, 59};
    m.Attribute = kPktAttrLocal;
    TPDKStringList lines;
    for (const char* s : {"All", "Joe Sysop", "Hello crashmail", "AREA:TESTAREA",
                          "\x01MSGID: 2:500/10 12345678", "\x01TID: Pelmar BBS 1.12 A9",
                          "Text line one", "Text line two", "--- Kelvo",
                          " * Origin: Test system (2:500/10)", "SEEN-BY: 500/1 10",
                          "\x01PATH: 500/10"})
      lines.Add(s);
    ASSERT_EQ(WriteLinkMessage(m, links[0], lines, net, echo), lwWritten);

    TLinkMessage n = m;
    n.Netmail = true;
    n.Number = 2;
    n.Dest = {2, 500, 1, 0};
    n.Attribute = kPktAttrLocal | kPktAttrPrivate;
    TPDKStringList nl;
    for (const char* s : {"Sysop B", "Joe Sysop", "Private word", "\x01INTL 2:500/1 2:500/10",
                          "\x01MSGID: 2:500/10 12345679", "Just for you."})
      nl.Add(s);
    ASSERT_EQ(WriteLinkMessage(n, links[0], nl, net, echo), lwWritten);
    ASSERT_TRUE(CloseLinkPackets(links));
    BundleOutbound();
  }

  // Plays the mailer (the flow file lists the one packet or bundle) and
  // has crashmail toss what it brought.
  void Deliver() {
    ASSERT_EQ(crashmail.Deliver(Outbound(), "01f40001"), 1);
    crashmail.Toss();
  }

  void CheckBases() {
    std::vector<ReadMsg> echo = crashmail.Area("TESTAREA");
    ASSERT_EQ(echo.size(), 1u) << crashmail.Log();
    const ReadMsg& e = echo[0];
    EXPECT_EQ(e.from, "Joe Sysop");
    EXPECT_EQ(e.to, "All");
    EXPECT_EQ(e.subject, "Hello crashmail");
    EXPECT_EQ(e.orig, (TNetAddress{2, 500, 10, 0}));
    for (const char* line : {"\x01MSGID: 2:500/10 12345678", "\x01TID: Pelmar BBS 1.12 A9",
                             "Text line one", "Text line two", "--- Kelvo",
                             " * Origin: Test system (2:500/10)"})
      EXPECT_TRUE(e.HasLine(line)) << line;
    // crashmail keeps SEEN-BY and PATH as subfields and adds itself to the PATH.
    EXPECT_TRUE(e.HasLine("\x01SEEN-BY: 500/1 10"));
    EXPECT_TRUE(e.HasLine("\x01PATH: 500/10 1"));
    for (const std::string& l : e.lines) EXPECT_EQ(l.find("AREA:"), std::string::npos) << l;

    std::vector<ReadMsg> net = crashmail.Area("NETMAIL");
    ASSERT_EQ(net.size(), 1u);
    EXPECT_EQ(net[0].to, "Sysop B");
    EXPECT_EQ(net[0].subject, "Private word");
    EXPECT_EQ(net[0].dest, (TNetAddress{2, 500, 1, 0}));
    EXPECT_TRUE(net[0].HasLine("Just for you."));
    EXPECT_TRUE(crashmail.Area("BAD").empty());
  }

  test::CrashmailNode crashmail{root / "crashmail", "2:500/1", "2:500/10", "SECRET", {"TESTAREA"}};
};

TEST_F(CrashmailTossTest, TossesARawPacket) {
  WriteNodes({Node(1, {2, 500, 1, 0}, "", "SECRET")});
  WriteMail();
  Deliver();
  CheckBases();
}

TEST_F(CrashmailTossTest, TossesAZipBundle) {
  WriteNodes({Node(1, {2, 500, 1, 0}, "ZIP", "SECRET")});
  WriteZipArchiver();
  WriteMail();
  Deliver();
  CheckBases();
}

TEST_F(CrashmailTossTest, RefusesAPacketWithoutThePassword) {
  WriteNodes({Node(1, {2, 500, 1, 0}, "", "WRONG")});
  WriteMail();
  ASSERT_EQ(crashmail.Deliver(Outbound(), "01f40001"), 1);
  std::string out;
  crashmail.System().Toss(&out);
  EXPECT_TRUE(crashmail.Area("TESTAREA").empty());
}

}  // namespace
}  // namespace kelvo
