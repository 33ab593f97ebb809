// Packets in the forms other packers write, built byte by byte: a point's
// type 2+ packet that gives its net as -1 (FSC-0048), and old type 2
// packets without any zone (FTS-0001).
#include <gtest/gtest.h>

#include "import_fixture.h"

namespace kelvo::test {
namespace {

class ImportHeadersTest : public ImportTest {
 protected:
  void SetUp() override {
    ImportTest::SetUp();
    area = AddBase("TEST.AREA", "testarea");
    netmail = AddBase("", "netmail", ntNetMail);
  }
  // A message of the area with the given origin in its MSGID.
  static FixtureMsg EchoFrom(const std::string& origin, const std::string& body) {
    FixtureMsg m = Echo("TEST.AREA", body);
    m.text = "AREA:TEST.AREA\r\x01MSGID: " + origin + " 1234abcd\r" + body + "\r--- test\r" +
             " * Origin: Somewhere (" + origin + ")\rSEEN-BY: 500/2\r\x01PATH: 500/2\r";
    return m;
  }
  TMsgBaseRec area, netmail;
};

TEST_F(ImportHeadersTest, APointsPacketWithNetMinusOneComesFromItsRealAddress) {
  const TNetAddress point{2, 500, 2, 9};
  AddNode(1, point, "PW");
  Link(area, {1});
  RawHeader h;
  h.OrigZone = h.DestZone = 2;
  h.OrigNet = 0xFFFF;  // FSC-0048: the boss's net is in AuxNet
  h.AuxNet = 500;
  h.OrigNode = 2;
  h.OrigPoint = 9;
  h.DestNet = 500;
  h.DestNode = 10;
  h.Password = "PW";
  FixtureMsg net = Netmail(kUs, "Sysop", "From the point");
  net.text = "\x01INTL 2:500/10 2:500/2\r\x01" "FMPT 9\rFrom the point\r";
  net.header.OrigNet = 0xFFFF;
  net.header.OrigNode = 2;
  Drop("a.pkt", {EchoFrom("2:500/2.9", "Echo from the point"), net}, RawHeaderBytes(h));
  Run();
  EXPECT_TRUE(InboundNames().empty());
  EXPECT_TRUE(tree.LogHas("  Importing a.pkt (2:500/2.9 to 2:500/10)"));
  std::vector<ReadMsg> echo = Messages(area);
  ASSERT_EQ(echo.size(), 1u);
  EXPECT_EQ(echo[0].orig, point);
  std::vector<ReadMsg> mail = Messages(netmail);
  ASSERT_EQ(mail.size(), 1u);
  EXPECT_EQ(mail[0].orig, point);
  EXPECT_EQ(mail[0].dest, kUs);
}

// The zone of a packet that names none is the configured sender's, and
// ours for our own address; an unknown sender's is our first address's.
TEST_F(ImportHeadersTest, ATypeTwoPacketWithoutZonesTakesThemFromWhatWeKnow) {
  const TNetAddress far{3, 500, 1, 0};  // a node of zone 3 with our net/node numbers
  AddNode(1, far);
  Link(area, {1});
  RawHeader known;
  known.TypeTwoPlus = false;
  known.OrigNet = 500;
  known.OrigNode = 1;
  known.DestNet = 500;
  known.DestNode = 10;
  Drop("a.pkt", {EchoFrom("3:500/1", "Old packer")}, RawHeaderBytes(known), 20);

  RawHeader unknown = known;
  unknown.OrigNet = 600;
  unknown.OrigNode = 7;
  FixtureMsg net = Netmail(kUs, "Sysop", "No zone anywhere");
  net.text = "No zone anywhere\r";  // no INTL either: the header's net/node in the packet's zone
  net.header.OrigNet = 600;
  net.header.OrigNode = 7;
  Drop("b.pkt", {net}, RawHeaderBytes(unknown), 10);
  Run();
  EXPECT_TRUE(InboundNames().empty());
  EXPECT_TRUE(tree.LogHas("  Importing a.pkt (3:500/1 to 2:500/10)"));
  EXPECT_TRUE(tree.LogHas("  Importing b.pkt (2:600/7 to 2:500/10)"));
  std::vector<ReadMsg> echo = Messages(area);
  ASSERT_EQ(echo.size(), 1u);
  EXPECT_EQ(echo[0].orig, far);
  std::vector<ReadMsg> mail = Messages(netmail);
  ASSERT_EQ(mail.size(), 1u);
  EXPECT_EQ(mail[0].orig, (TNetAddress{2, 600, 7, 0}));
  EXPECT_EQ(mail[0].dest, kUs);
}

}  // namespace
}  // namespace kelvo::test
