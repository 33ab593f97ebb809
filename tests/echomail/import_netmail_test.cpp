// Netmail in the import: the forward list, the twit filter, routing to
// other nodes (points among them), and the unsecure inbound.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "import_fixture.h"
#include "support/pkt_read.h"

namespace kelvo::test {
namespace {

class ImportNetmailTest : public ImportTest {
 protected:
  void SetUp() override {
    ImportTest::SetUp();
    area = AddBase("TEST.AREA", "testarea");
    netmail = AddBase("", "netmail", ntNetMail);
    uplink = AddNode(1, kUplink);
    Link(area, {1});
  }
  // The messages of a mail packet in the outbound: to name and text lines.
  std::vector<std::pair<std::string, std::vector<std::string>>> OutboundPacket(const std::string& name) {
    std::vector<std::pair<std::string, std::vector<std::string>>> msgs;
    for (const PacketMsg& m : ReadPacket(Root() + "fidonet/" + name)) msgs.emplace_back(m.to, m.lines);
    return msgs;
  }
  TMsgBaseRec area, netmail;
  TEchoNodeRec uplink;
};

TEST_F(ImportNetmailTest, ForwardEntriesApplyInOrder) {
  tree.SetIni("[ImportEchoMail]\r\nforward= sysop ; John Smith \r\nforward=john smith;Jo\r\n"
              "forward=nobody;Never\r\n");
  Drop("a.pkt", {Netmail(kUs, "SYSOP", "Chain"), Netmail(kUs, "Other", "Unchanged")}, From(kUplink));
  Run();
  std::vector<ReadMsg> net = Messages(netmail);
  ASSERT_EQ(net.size(), 2u);
  EXPECT_EQ(net[0].to, "Jo");
  EXPECT_EQ(net[1].to, "Other");
}

TEST_F(ImportNetmailTest, TwitByNameOrAddressDropsTheMessage) {
  tree.SetIni("[ImportEchoMail]\r\ntwit=  bad guy \r\ntwit=2:500/1.7\r\n");
  FixtureMsg from_point = Echo("TEST.AREA", "From the point");
  from_point.text = "AREA:TEST.AREA\r\x01MSGID: 2:500/1.7 1\rFrom the point\r";
  FixtureMsg from_node = Echo("TEST.AREA", "From the node");
  from_node.text = "AREA:TEST.AREA\r\x01MSGID: 2:500/1 2\rFrom the node\r";
  Drop("a.pkt", {Echo("TEST.AREA", "By name", "Bad Guy"), Netmail(kUs, "bad guy", "To him"),
                 from_point, from_node},
       From(kUplink));
  Run();
  std::vector<ReadMsg> msgs = Messages(area);
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].subject, "About From the node");
  EXPECT_TRUE(Messages(netmail).empty());
  EXPECT_TRUE(tree.LogHas("  Twit filter BAD GUY in TEST.AREA"));
  EXPECT_TRUE(tree.LogHas("  Twit filter BAD GUY in NETMAIL"));
  EXPECT_TRUE(tree.LogHas("  Twit filter 2:500/1.7 in TEST.AREA"));
}

TEST_F(ImportNetmailTest, NetmailForOthersIsRoutedThroughItsNode) {
  AddNode(2, {2, 500, 20, 3});  // a point with a node record of its own
  AddNode(3, {2, 600, 1, 0}, "", 1, "", "2:600/*");
  AddNode(4, {3, 100, 1, 0}, "", 0, "", "3:*");  // inactive
  Drop("a.pkt", {Netmail({2, 500, 20, 3}, "Point Pete", "To the point"),
                 Netmail({2, 600, 5, 0}, "Far Fred", "Via the hub"),
                 Netmail({3, 100, 1, 0}, "Zone Zed", "Nowhere"),
                 Netmail({2, 999, 1, 0}, "Lost Lou", "No route")},
       From(kUplink));
  Run();
  EXPECT_TRUE(InboundNames().empty());
  EXPECT_TRUE(Messages(netmail).empty());

  auto point = OutboundPacket("01f40014.pnt/00000003.out");
  ASSERT_EQ(point.size(), 1u);
  EXPECT_EQ(point[0].first, "Point Pete");
  EXPECT_EQ(point[0].second.back().rfind("\x01Via 2:500/10 @", 0), 0u);
  auto via_hub = OutboundPacket("02580001.out");
  ASSERT_EQ(via_hub.size(), 1u);
  EXPECT_EQ(via_hub[0].first, "Far Fred");
  EXPECT_TRUE(tree.LogHas("  Route (2:500/1 to 2:500/20.3) via 2:500/20.3"));
  EXPECT_TRUE(tree.LogHas("  Route (2:500/1 to 2:600/5) via 2:600/1"));
  EXPECT_TRUE(tree.LogHas("  No netmail route Zone Zed@3:100/1"));  // its route node is inactive
  EXPECT_TRUE(tree.LogHas("  No netmail route Lost Lou@2:999/1"));
  EXPECT_EQ(tree.ResultLine(), "Results: 0 echo, 2 net, 0 dupes, 0 tossed");
}

// A netmail's origin is that of its INTL and FMPT lines, not the packet's
// sender (a point's boss); without INTL it goes where its message header
// says, in the packet's zone, and is routed like any other.
TEST_F(ImportNetmailTest, NetmailIsAddressedByItsKludgesOrElseItsHeader) {
  AddNode(2, kDownlink);
  FixtureMsg from_point = Netmail(kUs, "Sysop", "From a point");
  from_point.text = "\x01INTL 2:500/10 2:500/1\r\x01" "FMPT 3\rFrom a point\r";
  FixtureMsg to_us = Netmail(kUs, "Sysop", "No INTL to us");
  to_us.text = "No INTL to us\r";
  FixtureMsg onward = Netmail(kUs, "Dora", "No INTL onward");
  onward.text = "No INTL onward\r";
  onward.header.DestNode = kDownlink.Node;
  Drop("a.pkt", {from_point, to_us, onward}, From(kUplink));
  Run();
  std::vector<ReadMsg> net = Messages(netmail);
  ASSERT_EQ(net.size(), 2u);
  EXPECT_EQ(net[0].subject, "Netmail From a point");
  EXPECT_EQ(net[0].orig, (TNetAddress{2, 500, 1, 3}));
  EXPECT_EQ(net[0].dest, kUs);
  EXPECT_EQ(net[1].subject, "Netmail No INTL to us");
  EXPECT_EQ(net[1].orig, kUplink);
  auto routed = OutboundPacket("01f40014.out");
  ASSERT_EQ(routed.size(), 1u);
  EXPECT_EQ(routed[0].first, "Dora");
  EXPECT_TRUE(tree.LogHas("  Route (2:500/1 to 2:500/20) via 2:500/20"));
}

// A netmail is never routed back to the system it came from, nor on again
// once its Via lines show it has passed here before: it is kept, with the
// reason logged, instead of going round in a loop.
TEST_F(ImportNetmailTest, NetmailThatWouldLoopIsKeptNotRouted) {
  AddNode(2, {2, 600, 1, 0}, "", 1, "", "2:600/*");
  // The uplink routes 2:700/* itself: a netmail from it for there has nowhere to go.
  std::string nodes = ReadFileBytes(EchoNodesFileName());
  TEchoNodeRec up{};
  std::memcpy(&up, nodes.data(), sizeof up);
  up.RouteMasks = "2:700/*";
  std::memcpy(nodes.data(), &up, sizeof up);
  WriteFileBytes(EchoNodesFileName(), nodes);
  FixtureMsg been_here = Netmail({2, 600, 5, 0}, "Far Fred", "Been here");
  been_here.text += "\x01Via 2:500/10 @20261220.101010.UTC Pelmar 1.12 A9\r"
                    "\x01Via 2:600/1 @20261220.111111.UTC Other 2.0\r";
  FixtureMsg elsewhere = Netmail({2, 600, 5, 0}, "Far Fred", "Via others only");
  elsewhere.text += "\x01Via 2:400/1 @20261220.101010.UTC Other 2.0\r";
  Drop("a.pkt", {been_here, Netmail({2, 700, 9, 0}, "Back Bob", "Back home"), elsewhere},
       From(kUplink));
  Run();
  EXPECT_TRUE(InboundNames().empty());
  auto routed = OutboundPacket("02580001.out");
  ASSERT_EQ(routed.size(), 1u);
  EXPECT_EQ(routed[0].second[0], "\x01INTL 2:600/5 2:500/1");
  EXPECT_TRUE(std::find(routed[0].second.begin(), routed[0].second.end(), "Via others only") !=
              routed[0].second.end());
  EXPECT_TRUE(OutboundPacket("01f40001.out").empty()) << "routed back to the uplink";
  EXPECT_TRUE(tree.LogHas("  Netmail loop: Far Fred@2:600/5 has passed this system before "
                          "(Via 2:500/10 @20261220.101010.UTC Pelmar 1.12 A9)"));
  EXPECT_TRUE(tree.LogHas("  Netmail loop: Back Bob@2:700/9 would go back to 2:500/1, where it came from"));
  size_t kept = 0;
  for (const DirEntry& e : ListDirectory(Root() + "bad/")) kept += JustExt(e.name) == "pkt";
  EXPECT_EQ(kept, 2u);
}

TEST_F(ImportNetmailTest, TheUnsecureInboundBringsNetmailOnly) {
  tree.SetIni("[ImportEchoMail]\r\nunsecure_dir=true\r\n");
  Drop("a.pkt", {Echo("TEST.AREA", "Sneaky"), Netmail(kUs, "Sysop", "Fine")}, From(kUplink), 0,
       Root() + "unsecure/");
  Run();
  EXPECT_TRUE(Messages(area).empty());
  EXPECT_EQ(Messages(netmail).size(), 1u);
  EXPECT_TRUE(tree.LogHas("  Skip unsecure echomail in TEST.AREA"));
  EXPECT_FALSE(FileExist(Root() + "unsecure/a.pkt"));
}

TEST_F(ImportNetmailTest, AnAreaLineNamingNetmailIsNetmail) {
  FixtureMsg m = Netmail(kUs, "Sysop", "Area netmail");
  m.text = "AREA:NETMAIL\r" + m.text;
  Drop("a.pkt", {m}, From(kUplink));
  Run();
  EXPECT_EQ(Messages(netmail).size(), 1u);
}

TEST_F(ImportNetmailTest, MissingInboundsAreFatal) {
  EXPECT_EQ(CurrentEnv()->RemoveDir(Root() + "unsecure"), kIoOk);
  Run();
  EXPECT_EQ(tree.ResultLine(), "Results: Unsecured path does not exist");
  EXPECT_EQ(CurrentEnv()->RemoveDir(Root() + "inbound"), kIoOk);
  Run();
  EXPECT_EQ(tree.ResultLine(), "Results: Inbound path does not exist");
}

}  // namespace
}  // namespace kelvo::test
