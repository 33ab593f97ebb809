// The outbound that BundleOutbound and WriteDirectNetmail write (raw
// packets, ZIP bundles, mail packets and flow files) is picked up by binkd
// on loopback and delivered to a second binkd, whose inbound then holds the
// files; binkd empties the flow files as it handles their "^" lines.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/paths.h"
#include "echomail/outbound_names.h"
#include "echomail/bundle_outbound.h"
#include "echomail/direct_netmail.h"
#include "echomail/link_packets.h"
#include "echomail/pkt_reader.h"
#include "outbound_fixture.h"
#include "support/binkd_mailer.h"
#include "support/peer_process.h"

namespace kelvo {
namespace {

class BinkdTest : public test::OutboundTest {
 protected:
  void SetUp() override {
    OutboundTest::SetUp();
    ASSERT_TRUE(test::HaveProgram("binkd")) << "binkd is not installed (./kelvo.sh test installs it)";
    b = root / "b/";
    for (const std::string& d : {root / "a/in", root / "a/inu", b + "in", b + "inu", b + "fidonet"})
      test::MakeDirs(d);
    port_a = test::FreeLoopbackPort();
    port_b = test::FreeLoopbackPort();
    ASSERT_NE(port_a, 0);
    ASSERT_NE(port_b, 0);
    Configure({"2:500/1", "2:500/2"});
  }

  // The far side has the addresses given (all of zone 2 or 3), and both
  // mailers know one another by each of them.
  void Configure(const std::vector<std::string>& far) {
    std::vector<test::BinkdNode> nodes;
    for (const std::string& a : far) nodes.push_back({a, "SECRET", port_b, "", ""});
    sender.Configure(root / "a/", Config.OutboundPath.Str(), {"2:500/10"}, root / "a/in", root / "a/inu",
                     port_a, nodes);
    receiver.Configure(b, b + "fidonet", far, b + "in", b + "inu", port_b,
                       {{"2:500/10", "SECRET", 0, "", ""}});
  }

  // Starts the receiving binkd and waits until it listens.
  void StartReceiver() {
    std::string error;
    ASSERT_TRUE(receiver.Serve(&error)) << error;
  }

  void Poll() {
    std::string log;
    ASSERT_TRUE(sender.Poll("2:500/1", &log)) << log;
  }

  // One echomail message for every node, into link packets of one name.
  void WriteLinkPackets(const char* name = "3f2a0c11") {
    TEchoMailLinks links;
    LoadLinks(links, name);
    int32_t net = 0, echo = 0;
    TLinkMessage m;
    m.EchoTag = "TEST";
    m.BaseAddress = {2, 500, 10, 0};
    m.Orig = {2, 500, 10, 0};
    m.Written = GetNow();
    TPDKStringList lines;
    for (const char* s : {"All", "Me", "Over binkp", "AREA:TEST", "Hello"}) lines.Add(s);
    for (TEchoMailLinkRec& l : links) ASSERT_EQ(WriteLinkMessage(m, l, lines, net, echo), lwWritten);
    ASSERT_TRUE(CloseLinkPackets(links));
  }

  // The destinations of the packets that arrived, sorted.
  std::vector<std::string> ArrivedPacketsFor() {
    std::vector<std::string> to;
    for (const std::string& name : Names(b + "in")) {
      TPKTReader r;
      if (JustExt(name) != "pkt" || !r.OpenPacket(b + "in/" + name) || !r.ReadMessage()) continue;
      to.push_back(AddrToStr(r.PktDest));
    }
    std::sort(to.begin(), to.end());
    return to;
  }

  std::string b;
  int port_a = 0, port_b = 0;
  test::BinkdMailer sender, receiver;
};

TEST_F(BinkdTest, DeliversBundlesRawPacketsAndMailPackets) {
  // Node 1 takes ZIP bundles, node 2 raw packets; both are AKAs of the far side.
  WriteNodes({Node(1, {2, 500, 1, 0}, "ZIP", "SECRET"), Node(2, {2, 500, 2, 0}, "", "SECRET")});
  WriteZipArchiver();
  WriteLinkPackets();
  BundleOutbound();
  TEchoMailLinks links;
  LoadLinks(links, "3f2a0c12");

  TPKTReader reply;  // a netmail into node 1's mail packet
  reply.PktHeader = MakePktHeader({2, 500, 10, 0}, {2, 500, 1, 0}, "SECRET", GetNow());
  reply.MsgHeader = MakePktMsgHeader({2, 500, 10, 0}, {2, 500, 1, 0}, 0x0101, GetNow());
  reply.ToName = "Sysop";
  reply.FromName = "AREAFIX";
  reply.Subject = "Direct";
  reply.AddLine("\x01INTL 2:500/1 2:500/10");
  reply.AddLine("Netmail text");
  ASSERT_TRUE(WriteDirectNetmail(links[0].Node, reply, false));
  ASSERT_TRUE(FileExist(Outbound() + "01f40001.flo"));
  ASSERT_TRUE(FileExist(Outbound() + "01f40002.flo"));
  ASSERT_TRUE(FileExist(Outbound() + "01f40001.out"));

  StartReceiver();
  Poll();
  receiver.Stop();

  // Everything left the outbound: the "^" files and their flow files.
  EXPECT_TRUE(Names(Outbound()).empty()) << test::ReadFileBytes(root / "a/binkd.log");
  int bundles = 0, packets = 0;
  bool saw_netmail = false, saw_raw = false;
  for (const std::string& name : Names(b + "in")) {
    std::string ext = JustExt(name);
    if (ext.size() == 3 && ext.substr(0, 2) == BundleDayCode(DayOfWeek(CurrentPackedTime()))) {
      ++bundles;
      EXPECT_EQ(StripExt(name), "00000009");
      std::string out;
      test::RunShell("unzip -Z1 " + b + "in/" + name, &out);
      EXPECT_EQ(out, "3f2a0c11.pkt\n");
      continue;
    }
    ASSERT_EQ(ext, "pkt") << name;
    ++packets;
    TPKTReader r;
    ASSERT_TRUE(r.OpenPacket(b + "in/" + name));
    ASSERT_TRUE(r.ReadMessage());
    if (r.Subject == "Direct") saw_netmail = true;
    if (r.Subject == "Over binkp" && r.PktDest == (TNetAddress{2, 500, 2, 0})) saw_raw = true;
  }
  EXPECT_EQ(bundles, 1);
  EXPECT_EQ(packets, 2);
  EXPECT_TRUE(saw_netmail);
  EXPECT_TRUE(saw_raw);
}

// Two addresses of one far system in two zones: each gets a raw packet in
// its own zone directory, and binkd sends both in one session. Packets of
// one name and size would be taken as one file ("already have").
TEST_F(BinkdTest, RawPacketsForAkasInTwoZoneDirectoriesBothArrive) {
  Configure({"2:500/1", "3:500/1"});
  WriteNodes({Node(1, {2, 500, 1, 0}, "", "SECRET"), Node(2, {3, 500, 1, 0}, "", "SECRET")});
  WriteLinkPackets();
  BundleOutbound();
  ASSERT_TRUE(FileExist(root / "fidonet.003/01f40001.flo"));

  StartReceiver();
  Poll();
  receiver.Stop();
  EXPECT_EQ(ArrivedPacketsFor(), (std::vector<std::string>{"2:500/1", "3:500/1"}))
      << test::ReadFileBytes(root / "a/binkd.log");
}

// With the outbound named "out", binkd looks for zone 3 in "out.003": that
// is where the other zone's mail must be.
// The same with bundles: named after the net and node, the two would have
// one name, and one of them would be lost. Bundled twice before the call,
// each keeps its own bundle and adds to it.
TEST_F(BinkdTest, BundlesForAkasInTwoZoneDirectoriesBothArrive) {
  Configure({"2:500/1", "3:500/1"});
  WriteZipArchiver();
  WriteNodes({Node(1, {2, 500, 1, 0}, "ZIP", "SECRET"), Node(2, {3, 500, 1, 0}, "ZIP", "SECRET")});
  for (const char* name : {"3f2a0c11", "3f2a0c12"}) {
    WriteLinkPackets(name);
    BundleOutbound();
  }
  StartReceiver();
  Poll();
  receiver.Stop();
  // The destinations of the packets in the bundles that arrived.
  std::vector<std::string> to;
  for (const std::string& name : Names(b + "in")) {
    const std::string dir = b + "unpacked/" + name + "/";
    test::MakeDirs(dir);
    test::RunShell("unzip -qq " + b + "in/" + name + " -d " + dir);
    for (const std::string& packet : Names(dir)) {
      TPKTReader r;
      if (r.OpenPacket(dir + packet) && r.ReadMessage()) to.push_back(AddrToStr(r.PktDest));
    }
  }
  std::sort(to.begin(), to.end());
  EXPECT_EQ(to, (std::vector<std::string>{"2:500/1", "2:500/1", "3:500/1", "3:500/1"}))
      << test::ReadFileBytes(root / "a/binkd.log");
}

TEST_F(BinkdTest, OtherZonesGoWhereTheMailerLooksBesideAnyOutboundName) {
  Config.OutboundPath = root / "out/";
  test::MakeDirs(root / "out");
  Configure({"2:500/1", "3:500/1"});
  WriteNodes({Node(1, {2, 500, 1, 0}, "", "SECRET"), Node(2, {3, 500, 1, 0}, "", "SECRET")});
  WriteLinkPackets();
  BundleOutbound();
  EXPECT_TRUE(FileExist(root / "out.003/01f40001.flo")) << root.Path();

  StartReceiver();
  Poll();
  receiver.Stop();
  EXPECT_EQ(ArrivedPacketsFor(), (std::vector<std::string>{"2:500/1", "3:500/1"}))
      << test::ReadFileBytes(root / "a/binkd.log");
  EXPECT_TRUE(Names(root / "out.003").empty());
}

}  // namespace
}  // namespace kelvo
