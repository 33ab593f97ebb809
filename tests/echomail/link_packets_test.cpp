/*
 * Writes messages into packet files, one per link, and reads them back to see what arrived. The
 * fixture stores four node records and loads the active ones into links; the tests pass these to
 * WriteLinkMessage, which adds the text to the link's packet and raises the net or echo counter.
 * CloseLinkPackets comes before any reading, since written text can sit in a buffer until then. A
 * packet file is named by the link's PktName with the node index as its extension, so node 1 gets
 * 3f2a0c11.1.
 */
#include "echomail/link_packets.h"

#include <gtest/gtest.h>

#include "common/paths.h"
#include "echomail/pkt_reader.h"
#include "msgbase/jam_base.h"
#include "outbound_fixture.h"
#include "support/fault_env.h"

namespace kelvo {
namespace {

class LinkPacketsTest : public test::OutboundTest {
 protected:
  void SetUp() override {
    OutboundTest::SetUp();
    // An inactive record between active ones: the loaded links are nodes 1, 2 and 4, so a node
    // index is not a position in links.
    TEchoNodeRec off = Node(3, {2, 500, 30, 0});
    off.Active = 0;
    TEchoNodeRec limited = Node(4, {2, 500, 40, 0});
    // With a limit of 1 KB a few short messages are enough to start a second packet.
    limited.MaxPktKB = 1;
    WriteNodes({Node(1, {2, 500, 1, 0}, "", "SECRET"), Node(2, {2, 500, 20, 0}), off, limited});
    LoadLinks(links, "3f2a0c11");
  }
  TLinkMessage Echo(int64_t number, TNetAddress orig = {2, 500, 10, 0}) {
    TLinkMessage m;
    m.EchoTag = "TEST";
    m.BaseAddress = {2, 500, 10, 0};
    m.Number = number;
    m.Orig = orig;
    m.Dest = {2, 500, 10, 0};
    m.Written = {2026, 3, 5, 13, 4, 59};
    m.Attribute = PktAttributes(true, false, false, false, false);
    return m;
  }
  // The prepared lines of an echomail message with this text.
  const TPDKStringList& Lines(const std::string& text = "Hello") {
    // One list serves every call, so a reference returned earlier shows the newest text.
    lines_.Clear();
    // The order counts: recipient, sender, subject, then the area line and the text.
    for (const char* s : {"All", "Sysop", "Subject", "AREA:TEST"}) lines_.Add(s);
    lines_.Add(text);
    return lines_;
  }
  // Searches by node index and throws when there is no such link, so a wrong index ends the test
  // instead of yielding a bad reference.
  TEchoMailLinkRec& Link(int32_t index) {
    for (TEchoMailLinkRec& l : links)
      if (l.Node.Index == index) return l;
    throw std::runtime_error("no link");
  }

  TEchoMailLinks links;
  TPDKStringList lines_;
  int32_t net = 0, echo = 0;
};

TEST_F(LinkPacketsTest, ActiveNodesInFileOrder) {
  ASSERT_EQ(links.size(), 3u);
  EXPECT_EQ(links[0].Node.Index, 1);
  EXPECT_EQ(links[1].Node.Index, 2);
  EXPECT_EQ(links[2].Node.Index, 4);
  for (const TEchoMailLinkRec& l : links) {
    EXPECT_EQ(l.PktName, "3f2a0c11");
    EXPECT_FALSE(l.PktFile);
  }
}

TEST_F(LinkPacketsTest, EchomailGoesToEachLinkButNeverBack) {
  // The loop takes references because the link itself carries the packet name and the open packet
  // from one call to the next.
  for (TEchoMailLinkRec& l : links) EXPECT_EQ(WriteLinkMessage(Echo(7), l, Lines(), net, echo), lwWritten);
  // A message that came from node 1 is not sent back to it.
  EXPECT_EQ(WriteLinkMessage(Echo(8, {2, 500, 1, 0}), Link(1), Lines(), net, echo), lwSkipped);
  EXPECT_EQ(WriteLinkMessage(Echo(8, {2, 500, 1, 0}), Link(2), Lines("second"), net, echo), lwWritten);
  // Three from the loop and one more to node 2; the skipped message is not counted.
  EXPECT_EQ(echo, 4);
  EXPECT_EQ(net, 0);
  ASSERT_TRUE(CloseLinkPackets(links));

  TPKTReader r;
  ASSERT_TRUE(r.OpenPacket(TempPath + "3f2a0c11.1"));
  EXPECT_EQ(r.PktOrig, (TNetAddress{2, 500, 10, 0}));
  EXPECT_EQ(r.PktDest, (TNetAddress{2, 500, 1, 0}));
  EXPECT_EQ(r.PktPass, "SECRET");
  ASSERT_TRUE(r.ReadMessage());
  EXPECT_EQ(r.AreaTag, "TEST");
  EXPECT_EQ(r.ToName, "All");
  EXPECT_EQ(r.FromName, "Sysop");
  EXPECT_EQ(r.Subject, "Subject");
  EXPECT_EQ(r.Lines, std::vector<std::string>{"Hello"});
  EXPECT_EQ(r.MsgHeader.Attribute, kPktAttrLocal);
  // For echomail the message header names the link, node 1, and not the message's own Dest, which
  // is node 10.
  EXPECT_EQ(r.MsgHeader.DestNode, 1);
  EXPECT_EQ(std::string(r.MsgHeader.DateTime), "05 Mar 26  13:04:59");
  EXPECT_FALSE(r.ReadMessage());

  ASSERT_TRUE(r.OpenPacket(TempPath + "3f2a0c11.2"));
  EXPECT_EQ(r.PktPass, "");
  int count = 0;
  while (r.ReadMessage()) ++count;
  // Message 7 from the loop and message 8, which was withheld from node 1 only.
  EXPECT_EQ(count, 2);
}

TEST_F(LinkPacketsTest, NetmailGoesToItsDestinationButNotToThisSystem) {
  TLinkMessage m = Echo(3);
  m.Netmail = true;
  m.Orig = {2, 500, 10, 0};
  m.Dest = {1, 100, 5, 0};
  TPDKStringList l;
  for (const char* s : {"Jane", "Joe", "Hi", "\x01INTL 1:100/5 2:500/10"}) l.Add(s);
  // The link is only the next hop: the packet goes to node 1 while the message inside stays
  // addressed to 1:100/5.
  EXPECT_EQ(WriteLinkMessage(m, Link(1), l, net, echo), lwWritten);
  // This is the system's own address, so the message has arrived and net stays at 1.
  m.Dest = {2, 500, 10, 0};
  EXPECT_EQ(WriteLinkMessage(m, Link(1), l, net, echo), lwSkipped);
  EXPECT_EQ(net, 1);
  ASSERT_TRUE(CloseLinkPackets(links));
  TPKTReader r;
  ASSERT_TRUE(r.OpenPacket(TempPath + "3f2a0c11.1"));
  ASSERT_TRUE(r.ReadMessage());
  EXPECT_EQ(r.AreaTag, "NETMAIL");
  EXPECT_EQ(r.MsgDest, (TNetAddress{1, 100, 5, 0}));
  // Unlike echomail, netmail keeps its final destination in the message header: net 100, not the
  // link's net 500.
  EXPECT_EQ(r.MsgHeader.DestNet, 100);
}

TEST_F(LinkPacketsTest, SizeLimitStartsANewPacketAfterTheMessageThatCrossesIt) {
  TEchoMailLinkRec& l = Link(4);
  std::string text(700, 'x');
  std::vector<std::string> names;
  for (int i = 0; i < 4; ++i) {
    // The name is noted before each write. Two names after four messages therefore mean that the
    // link had its new name as soon as the third write returned.
    if (names.empty() || names.back() != l.PktName) names.push_back(l.PktName);
    ASSERT_EQ(WriteLinkMessage(Echo(i), l, Lines(text), net, echo), lwWritten);
  }
  ASSERT_TRUE(CloseLinkPackets(links));
  ASSERT_EQ(names.size(), 2u);  // three messages take it past 2048 bytes
  int64_t first = FileSizeOf(TempPath + names[0] + ".4");
  // Whole kilobytes are compared with the limit: two messages of 700 characters stay below 2048
  // bytes and count as 1, the third brings the file to 2.
  EXPECT_GT(first / 1024, 1);
  EXPECT_LT(first, 3072);
  TPKTReader r;
  int counts[2] = {0, 0};
  for (int p = 0; p < 2; ++p) {
    ASSERT_TRUE(r.OpenPacket(TempPath + names[p] + ".4"));
    while (r.ReadMessage()) ++counts[p];
  }
  EXPECT_EQ(counts[0], 3);
  EXPECT_EQ(counts[1], 1);
}

TEST_F(LinkPacketsTest, TakesTheMessageFromAJamBase) {
  TJamBase jam;
  jam.SetBasePath(root / "echo");
  jam.SetSpillFile(root / "msgbuf.tmp");
  ASSERT_TRUE(jam.CreateBase());
  ASSERT_TRUE(jam.OpenBase());
  jam.BeginNewMsg();
  jam.SetMailKind(1);
  jam.SetFromName("Sysop");
  jam.SetToName("All");
  jam.SetSubject("From the base");
  jam.SetOrigAddr({2, 500, 10, 0});
  jam.SetWritten({2026, 3, 5, 13, 4, 59});
  jam.SetLocalFlag(true);
  jam.SetPrivateFlag(true);
  jam.SetKillSentFlag(true);
  jam.PutLine("Text");
  ASSERT_EQ(jam.SaveNewMsg(-1), 0);
  // LinkMessageOf reads the base's current message, so the saved one has to be found and loaded
  // first.
  jam.SeekFromNumber(1);
  ASSERT_TRUE(jam.LoadCurrentMsg());

  TMsgBaseRec base;
  std::memset(&base, 0, sizeof base);
  base.NetType = ntEchoMail;
  base.EchoTag = "TEST";
  // The index counts from 1, so 2 selects Config.NetAddress[1], set on the next line.
  base.NetAddrIndex = 2;
  Config.NetAddress[1] = {2, 500, 11, 0};
  TLinkMessage m = LinkMessageOf(base, jam);
  EXPECT_FALSE(m.Netmail);
  EXPECT_EQ(m.EchoTag, "TEST");
  EXPECT_EQ(m.BaseAddress, (TNetAddress{2, 500, 11, 0}));
  EXPECT_EQ(m.Number, 1);
  EXPECT_EQ(m.Orig, (TNetAddress{2, 500, 10, 0}));
  EXPECT_EQ(m.Attribute, kPktAttrLocal | kPktAttrPrivate | kPktAttrKillSent);
  base.NetAddrIndex = 0;  // out of range: the first address
  EXPECT_EQ(LinkMessageOf(base, jam).BaseAddress, (TNetAddress{2, 500, 10, 0}));

  ASSERT_EQ(WriteLinkMessage(base, jam, Link(1), Lines(), net, echo), lwWritten);
  jam.CloseBase();
  ASSERT_TRUE(CloseLinkPackets(links));
  TPKTReader r;
  ASSERT_TRUE(r.OpenPacket(TempPath + "3f2a0c11.1"));
  EXPECT_EQ(r.PktOrig, (TNetAddress{2, 500, 10, 0}));
  ASSERT_TRUE(r.ReadMessage());
  EXPECT_EQ(r.MsgHeader.Attribute, kPktAttrLocal | kPktAttrPrivate | kPktAttrKillSent);
}

TEST_F(LinkPacketsTest, AFailedPacketIsDroppedAndTheLinkStaysFailed) {
  FaultEnv faults;
  // Declared after faults and so destroyed before it: the fault environment outlives its use.
  test::ScopedEnv use(&faults);
  faults.FailWritesAfterBytes(100, kIoDiskWrite, "3f2a0c11.1");
  std::string big(70000, 'y');  // more than the buffer, so the write reaches the disk
  EXPECT_EQ(WriteLinkMessage(Echo(1), Link(1), Lines(big), net, echo), lwFailed);
  // This short message would fit into the buffer and seem to succeed, so its failure shows that
  // the link remembers the first one.
  EXPECT_EQ(WriteLinkMessage(Echo(2), Link(1), Lines(), net, echo), lwFailed);
  EXPECT_EQ(WriteLinkMessage(Echo(2), Link(2), Lines(), net, echo), lwWritten);
  // One failed link makes the result false for the whole set, although node 2's packet is written
  // and kept.
  EXPECT_FALSE(FlushLinkPackets(links));
  EXPECT_FALSE(CloseLinkPackets(links));
  EXPECT_FALSE(FileExist(TempPath + "3f2a0c11.1"));
  EXPECT_TRUE(FileExist(TempPath + "3f2a0c11.2"));
  EXPECT_EQ(echo, 1);
}

}  // namespace
}  // namespace kelvo
