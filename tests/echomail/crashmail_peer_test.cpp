// Packets and bundles that this system writes for a node are tossed by
// crashmail, configured as that node with the packet password, into its
// JAM bases with the right area, names, subject, kludges, SEEN-BY and PATH.
#include <gtest/gtest.h>

#include "common/paths.h"
#include "echomail/bundle_outbound.h"
#include "echomail/link_packets.h"
#include "msgbase/jam_base.h"
#include "outbound_fixture.h"
#include "support/peer_process.h"

namespace kelvo {
namespace {

struct StoredMsg {
  std::string from, to, subject;
  TNetAddress orig, dest;
  std::vector<std::string> lines;  // kludges first, then the text
};

std::vector<StoredMsg> ReadJam(const std::string& path) {
  std::vector<StoredMsg> out;
  TJamBase jam;
  jam.SetBasePath(path);
  if (!jam.OpenBase()) return out;
  jam.SeekFromNumber(1);
  while (jam.HasCurrentMsg()) {
    jam.LoadCurrentMsg();
    StoredMsg m{jam.GetFromName(), jam.GetToName(), jam.GetSubject(), jam.GetOrigAddr(),
                jam.GetDestAddr(), {}};
    jam.BeginTextRead();
    while (!jam.TextDone()) m.lines.push_back(jam.NextTextLine(79));
    out.push_back(m);
    jam.SeekNextMsg();
  }
  jam.CloseBase();
  return out;
}

class CrashmailTossTest : public test::OutboundTest {
 protected:
  void SetUp() override {
    OutboundTest::SetUp();
    ASSERT_TRUE(test::HaveProgram("crashmail")) << "crashmail is not installed (./kelvo.sh test installs it)";
    cm = root / "crashmail/";
    for (const char* d : {"in", "out", "tmp", "pkt", "msg"}) test::MakeDirs(cm + d);
    std::string prefs =
        "SYSOP \"Sysop B\"\n"
        "LOGFILE \"" + cm + "crashmail.log\"\nLOGLEVEL 3\n"
        "DUPEFILE \"" + cm + "dupes\" 200\nDUPEMODE BAD\n"
        "INBOUND \"" + cm + "in\"\nOUTBOUND \"" + cm + "out\"\nTEMPDIR \"" + cm + "tmp\"\n"
        "CREATEPKTDIR \"" + cm + "pkt\"\nPACKETDIR \"" + cm + "out\"\n"
        "STATSFILE \"" + cm + "stats\"\n"
        "IMPORTSEENBY\nCHECKPKTDEST\n"
        "PACKER \"ZIP\" \"zip -j %a %f\" \"unzip -j -o %a\" \"PK\"\n"
        "AKA 2:500/1\nDOMAIN \"fidonet\"\n"
        "NODE 2:500/10 \"ZIP\" \"SECRET\"\n"
        "NETMAIL \"NETMAIL\" 2:500/1 JAM \"" + cm + "msg/netmail\"\n"
        "AREA \"BAD\" 2:500/1 JAM \"" + cm + "msg/bad\"\n"
        "AREA \"TESTAREA\" 2:500/1 JAM \"" + cm + "msg/testarea\"\nEXPORT 2:500/10\n";
    test::WriteFileBytes(cm + "crashmail.prefs", prefs);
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

  // Plays the mailer: every file of the flow file goes to crashmail's inbound.
  void Deliver() {
    std::string flow = test::ReadFileBytes(Outbound() + "01f40001.flo");
    size_t start = 0;
    int files = 0;
    while (start < flow.size()) {
      size_t end = flow.find("\r\n", start);
      std::string file = flow.substr(start + 1, end - start - 1);
      ASSERT_TRUE(MoveFile(file, cm + "in/" + JustFile(file))) << file;
      ++files;
      start = end + 2;
    }
    ASSERT_EQ(files, 1);
    std::string out;
    ASSERT_EQ(test::RunShell("cd " + cm + " && timeout 60 crashmail SETTINGS " + cm +
                                 "crashmail.prefs TOSS", &out), 0) << out;
    EXPECT_TRUE(test::RunShell("ls " + cm + "in | grep -q .") != 0) << "crashmail left files: " << out;
  }

  void CheckBases() {
    std::vector<StoredMsg> echo = ReadJam(cm + "msg/testarea");
    ASSERT_EQ(echo.size(), 1u) << test::ReadFileBytes(cm + "crashmail.log");
    const StoredMsg& e = echo[0];
    EXPECT_EQ(e.from, "Joe Sysop");
    EXPECT_EQ(e.to, "All");
    EXPECT_EQ(e.subject, "Hello crashmail");
    EXPECT_EQ(e.orig, (TNetAddress{2, 500, 10, 0}));
    auto has = [](const StoredMsg& m, const std::string& line) {
      for (const std::string& l : m.lines)
        if (l == line) return true;
      return false;
    };
    for (const char* line : {"\x01MSGID: 2:500/10 12345678", "\x01TID: Pelmar BBS 1.12 A9",
                             "Text line one", "Text line two", "--- Kelvo",
                             " * Origin: Test system (2:500/10)"})
      EXPECT_TRUE(has(e, line)) << line;
    // crashmail keeps SEEN-BY and PATH as subfields and adds itself to the PATH.
    EXPECT_TRUE(has(e, "\x01SEEN-BY: 500/1 10"));
    EXPECT_TRUE(has(e, "\x01PATH: 500/10 1"));
    for (const std::string& l : e.lines) EXPECT_EQ(l.find("AREA:"), std::string::npos) << l;

    std::vector<StoredMsg> net = ReadJam(cm + "msg/netmail");
    ASSERT_EQ(net.size(), 1u);
    EXPECT_EQ(net[0].to, "Sysop B");
    EXPECT_EQ(net[0].subject, "Private word");
    EXPECT_EQ(net[0].dest, (TNetAddress{2, 500, 1, 0}));
    EXPECT_TRUE(has(net[0], "Just for you."));
    EXPECT_TRUE(ReadJam(cm + "msg/bad").empty());
  }

  std::string cm;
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
  std::string flow = test::ReadFileBytes(Outbound() + "01f40001.flo");
  std::string file = flow.substr(1, flow.find("\r\n") - 1);
  ASSERT_TRUE(MoveFile(file, cm + "in/" + JustFile(file)));
  std::string out;
  test::RunShell("cd " + cm + " && timeout 60 crashmail SETTINGS " + cm + "crashmail.prefs TOSS", &out);
  EXPECT_TRUE(ReadJam(cm + "msg/testarea").empty());
}

}  // namespace
}  // namespace kelvo
