/*
 * Checks how a single netmail is written straight into a node's outbound: which password,
 * addresses and kludges it carries, and which file it lands in. The fixture reads one netmail from
 * a foreign packet and keeps the reader on that message, so tests can pass it to
 * WriteDirectNetmail repeatedly. Results are read back with a second reader, or compared byte by
 * byte where an existing packet must stay unchanged. Later tests cover the other routes: a raw
 * packet listed in the flow file, a failed append, and mail held for a busy node until
 * BundleOutbound runs.
 */
#include "echomail/direct_netmail.h"

#include <gtest/gtest.h>

#include "common/paths.h"
#include "echomail/bundle_outbound.h"
#include "echomail/outbound_files.h"
#include "echomail/pkt_writer.h"
#include "outbound_fixture.h"
#include "pkt_fixture.h"
#include "support/fault_env.h"

namespace kelvo {
namespace {

class DirectNetmailTest : public test::OutboundTest {
 protected:
  void SetUp() override {
    OutboundTest::SetUp();
    // A fixed clock makes the expected Via stamp, @20260305.120000.UTC, a constant.
    faults.SetClock(1772712000);  // 2026-03-05 12:00:00 UTC
    use = std::make_unique<test::ScopedEnv>(&faults);
    via = Node(5, {2, 500, 5, 0}, "", "VIAPW");
    WriteNodes({via});
    // A netmail from 1:100/5 to 2:500/77, read from a packet 1:100/5 sent
    // us with its own password, then re-addressed to the via node.
    std::string name = root / "in.pkt";
    FixtureMsgInto(name);
    ASSERT_TRUE(routed.OpenPacket(name));
    ASSERT_TRUE(routed.ReadMessage());
  }
  void TearDown() override {
    // The reader is closed while the environment it was opened under is still installed; only then
    // is that environment removed, before the base fixture cleans up.
    routed.ClosePacket();
    use.reset();
    OutboundTest::TearDown();
  }
  void FixtureMsgInto(const std::string& name) {
    // THEIRS differs from VIAPW, so a password copied from the incoming packet would show in the
    // result.
    TPktHeader h = MakePktHeader({1, 100, 5, 0}, {2, 500, 10, 0}, "THEIRS", GetNow());
    test::FixtureMsg m;
    m.to = "Jane";
    m.from = "Joe";
    m.subject = "Routed";
    m.text = "\x01INTL 2:500/77 1:100/5\rHello\r";
    test::WriteFileBytes(name, test::PacketBytes({m}, h));
  }
  // The name is net and node as four hex digits each: 500 is 01f4 and 5 is 0005.
  std::string Out() { return Outbound() + "01f40005.out"; }

  FaultEnv faults;
  std::unique_ptr<test::ScopedEnv> use;
  TEchoNodeRec via;
  TPKTReader routed;
};

TEST_F(DirectNetmailTest, RoutedMailTravelsFromThisSystemWithTheViaNodesPassword) {
  // The last argument decides whether a Via line is added: the first copy reads back with three
  // lines, the second with two.
  ASSERT_TRUE(WriteDirectNetmail(via, routed, true));
  ASSERT_TRUE(WriteDirectNetmail(via, routed, false));  // appended
  TPKTReader r;
  ASSERT_TRUE(r.OpenPacket(Out()));
  EXPECT_EQ(r.PktOrig, (TNetAddress{2, 500, 10, 0}));
  EXPECT_EQ(r.PktDest, (TNetAddress{2, 500, 5, 0}));
  EXPECT_EQ(r.PktPass, "VIAPW");
  ASSERT_TRUE(r.ReadMessage());
  EXPECT_EQ(r.ToName, "Jane");
  EXPECT_EQ(r.MsgDest, (TNetAddress{2, 500, 77, 0}));
  EXPECT_EQ(r.Lines, (std::vector<std::string>{"\x01INTL 2:500/77 1:100/5", "Hello",
                                               "\x01Via 2:500/10 @20260305.120000.UTC Pelmar 1.12 A9"}));
  ASSERT_TRUE(r.ReadMessage());
  EXPECT_EQ(r.LineCount(), 2);
  EXPECT_FALSE(r.ReadMessage());
  std::string bytes = test::ReadFileBytes(Out());
  // The last message's text ends in one NUL and the packet in two more. Appending has to replace
  // the old two-byte end, or a reader would stop after the first message.
  EXPECT_EQ(bytes.substr(bytes.size() - 3), std::string(3, '\0'));
}

// A netmail without INTL is of its packet's zone (FTS-0001); routed on to a
// system of another zone it must say so (FTS-4001), else the next system
// takes 100/77 for one of its own zone. Within the zone it goes on as it came.
TEST_F(DirectNetmailTest, ANetmailWithoutIntlGetsOneWhereItLeavesItsZone) {
  struct Row {
    TNetAddress via;
    std::string packet;  // beside the outbound: zone 1 in its ".001"
    std::vector<std::string> lines;
  };
  // Drops the trailing slash before adding the zone suffix, so "out/" would become "out.001/". Net
  // 100 and node 6 then give 00640006.
  const std::string zone1 = Outbound().substr(0, Outbound().size() - 1) + ".001/";
  const std::string via_line = "\x01Via 2:500/10 @20260305.120000.UTC Pelmar 1.12 A9";
  for (const Row& row :
       {Row{{2, 500, 5, 0}, Out(), {"\x01INTL 1:100/77 1:100/5", "Hello", via_line}},
        Row{{1, 100, 6, 0}, zone1 + "00640006.out", {"Hello", via_line}}}) {
    SCOPED_TRACE(AddrToStr(row.via));
    const std::string name = root / "nointl.pkt";
    test::FixtureMsg m;
    // The message header holds only net and node; zone 1 comes from the packet header made below.
    m.header.OrigNet = 100;
    m.header.OrigNode = 5;
    m.header.DestNet = 100;
    m.header.DestNode = 77;
    m.text = "Hello\r";
    test::WriteFileBytes(
        name, test::PacketBytes({m}, MakePktHeader({1, 100, 5, 0}, {1, 100, 10, 0}, "THEIRS", GetNow())));
    TPKTReader in;
    ASSERT_TRUE(in.OpenPacket(name));
    ASSERT_TRUE(in.ReadMessage());
    TEchoNodeRec node = Node(6, row.via, "", "PW");
    ASSERT_TRUE(WriteDirectNetmail(node, in, true));
    in.ClosePacket();
    TPKTReader r;
    ASSERT_TRUE(r.OpenPacket(row.packet));
    ASSERT_TRUE(r.ReadMessage());
    EXPECT_EQ(r.Lines, row.lines);
    // Both rows must give zone 1: the first through the added INTL although its packet is between
    // zone 2 systems, the second from the packet's own zone.
    EXPECT_EQ(r.MsgDest, (TNetAddress{1, 100, 77, 0}));
  }
}

TEST_F(DirectNetmailTest, AReplyKeepsTheHeaderItWasGivenAndTheFlavourNamesThePacket) {
  TPKTReader reply;
  // This message is built in memory, with no packet opened. Its header password FIXPW must
  // survive, although the node record says VIAPW.
  reply.PktHeader = MakePktHeader({2, 500, 10, 0}, via.Address, "FIXPW", GetNow());
  reply.MsgHeader = MakePktMsgHeader({2, 500, 10, 0}, via.Address, 0x0101, GetNow());
  reply.ToName = "Sysop";
  reply.FromName = "AREAFIX";
  reply.Subject = "AREAFIX response";
  reply.AddLine("Your AREAFIX request has been processed");
  TEchoNodeRec crash = via;
  // Flavour 1 changes the extension from .out to .cut.
  crash.Flavour = 1;
  ASSERT_TRUE(WriteDirectNetmail(crash, reply, false));
  TPKTReader r;
  ASSERT_TRUE(r.OpenPacket(Outbound() + "01f40005.cut"));
  EXPECT_EQ(r.PktPass, "FIXPW");
  ASSERT_TRUE(r.ReadMessage());
  EXPECT_EQ(r.Lines, std::vector<std::string>{"Your AREAFIX request has been processed"});
}

TEST_F(DirectNetmailTest, AMailPacketThatDoesNotEndLikeOneIsLeftAlone) {
  // The extra bytes after the packet's end mean there is no valid end to append at. The call still
  // succeeds, by writing a separate .pkt and listing it in the flow file.
  std::string damaged = test::PacketBytes({}) + "trailing bytes";
  test::WriteFileBytes(Out(), damaged);
  ASSERT_TRUE(WriteDirectNetmail(via, routed, false));
  EXPECT_EQ(test::ReadFileBytes(Out()), damaged);
  std::string flow = test::ReadFileBytes(Outbound() + "01f40005.flo");
  ASSERT_EQ(flow.rfind("^" + Outbound(), 0), 0u);
  // A flow entry is "^", the path, and a two-character line end, so a path of n characters makes n
  // + 3 bytes. This holds only while the file has a single entry.
  std::string raw = flow.substr(1, flow.size() - 3);
  EXPECT_EQ(JustExt(raw), "pkt");
  TPKTReader r;
  ASSERT_TRUE(r.OpenPacket(raw));
  ASSERT_TRUE(r.ReadMessage());
  EXPECT_EQ(r.Subject, "Routed");
}

TEST_F(DirectNetmailTest, AFailedAppendLeavesThePacketAsItWas) {
  ASSERT_TRUE(WriteDirectNetmail(via, routed, false));
  std::string before = test::ReadFileBytes(Out());
  // Set after the first netmail is stored, the fault lets 10 bytes through, so the second append
  // breaks off midway and must be undone.
  faults.FailWritesAfterBytes(10, kIoDiskWrite, "01f40005.out");
  EXPECT_FALSE(WriteDirectNetmail(via, routed, false));
  faults.ClearFaults();
  EXPECT_EQ(test::ReadFileBytes(Out()), before);
}

TEST_F(DirectNetmailTest, ABusyNodesNetmailIsBundledByTheNextRun) {
  // Process 1 is running, so the flag is not taken over as stale and the node stays busy.
  test::WriteFileBytes(Outbound() + "01f40005.bsy", "1\n");
  ASSERT_TRUE(WriteDirectNetmail(via, routed, false));
  EXPECT_FALSE(FileExist(Out()));
  EXPECT_EQ(Names(HeldMailPath()).size(), 1u);
  (void)DeleteFile(Outbound() + "01f40005.bsy");
  // Stands for the start of a new run: with the flag deleted and the busy state reset, the bundler
  // can reach the node again.
  ResetBusyNodes();
  BundleOutbound();
  EXPECT_TRUE(Names(HeldMailPath()).empty());
  std::string flow = test::ReadFileBytes(Outbound() + "01f40005.flo");
  ASSERT_FALSE(flow.empty());
  TPKTReader r;
  // The node has no archiver, so the flow entry is a raw packet that the reader can open directly.
  ASSERT_TRUE(r.OpenPacket(flow.substr(1, flow.size() - 3)));
  EXPECT_EQ(r.PktPass, "VIAPW");
  ASSERT_TRUE(r.ReadMessage());
  EXPECT_EQ(r.Subject, "Routed");
}

}  // namespace
}  // namespace kelvo
