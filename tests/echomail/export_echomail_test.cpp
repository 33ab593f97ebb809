// ExportEchoMail against a tree of its own: which messages leave, what
// they carry, their sent attribute and the export mark, held messages of
// users on line, netmail routing, and packets that fail to write.
#include <gtest/gtest.h>

#include <algorithm>

#include "echomail/online_users.h"
#include "export_fixture.h"
#include "msgbase/export_mark.h"
#include "msgbase/jam_records.h"
#include "msgbase/scan_flags.h"
#include "app/processes.h"
#include "support/fault_env.h"

namespace kelvo {
namespace {

using test::ReadMsg;
using test::PacketMsg;

// Runs the echomail export on a small BBS tree and checks what it leaves behind: packets in the
// nodes' outbound, the sent attribute in the message base, the export mark and the log. A test
// adds bases, posts messages, calls ExportEchoMail and reads the results back from disk. Several
// tests call it again on the same tree, where the packets of the first run still lie, so message
// counts add up. The mark and the sent attribute work together: a run looks at messages past the
// mark, and one already sent is not written again.
class ExportEchoMailTest : public test::ExportTest {
 protected:
  void SetUp() override {
    ExportTest::SetUp();
    // A node's index equals its node number, 1 for 2:500/1 and 2 for 2:500/2, so a test can
    // compare DestNode with the index it loops over.
    AddNode(Node(1, {2, 500, 1, 0}));
    AddNode(Node(2, {2, 500, 2, 0}));
  }
  // A user on line on BBS line n.
  void Online(int line, const std::string& name) {
    // The name has its length in byte 1 and its text from byte 2: "joe user" puts 8 in byte 1 and
    // fills bytes 2 to 9. Replacing as many bytes as are inserted keeps the record at
    // kNodeStatusSize.
    std::string rec(kNodeStatusSize, '\0');
    rec[0] = 1;
    rec[1] = static_cast<char>(name.size());
    rec.replace(2, name.size(), name);
    test::WriteFileBytes(NodeStatusFileName(line), rec);
  }
  bool Sent(const ReadMsg& m) { return (m.attr & kJamSent) != 0; }
  uint32_t ReadExportMark(const TMsgBaseRec& base) {
    bool exists = false;
    uint32_t mark = 0;
    EXPECT_EQ(kelvo::ReadExportMark(ExportMarkName(base), &exists, &mark), 0);
    return mark;
  }
};

TEST_F(ExportEchoMailTest, LocalEchomailGoesToBothLinkedNodes) {
  TMsgBaseRec local = AddBase("local", ntLocal, "");
  AddBase("untagged", ntEchoMail, "");
  TMsgBaseRec echo = AddBase("echo", ntEchoMail, "TEST.ECHO", {1, 2});
  StoreTossed(echo, {2, 500, 1, 0}, "From afar", {"\x01SEEN-BY: 500/1 10", "\x01PATH: 500/1"});
  Post(echo, "Joe User", "Hello both");
  ASSERT_TRUE(RaiseScanFlag(kEchoMailFlag));

  ExportEchoMail();

  for (int32_t index : {1, 2}) {
    SCOPED_TRACE(index);
    std::vector<PacketMsg> got = Outbound(ReadNode(index));
    ASSERT_EQ(got.size(), 1u);  // the tossed message is forwarded by the import, not here
    const PacketMsg& m = got[0];
    EXPECT_EQ(m.area, "TEST.ECHO");
    EXPECT_EQ(m.from, "Joe User");
    EXPECT_EQ(m.subject, "Hello both");
    EXPECT_EQ(m.pkt.OrigNode, 10);
    EXPECT_EQ(m.pkt.DestNode, index);
    EXPECT_EQ(m.header.DestNode, index);
    EXPECT_EQ(m.header.Attribute & kPktAttrLocal, kPktAttrLocal);
    // Guards the indexes below: size() is unsigned, so with fewer than three lines size() - 3
    // would wrap round and read far outside the vector.
    ASSERT_GE(m.lines.size(), 4u);
    EXPECT_EQ(m.lines[0], "\x01TID: Pelmar BBS 1.12 A9");
    EXPECT_EQ(m.lines[1].rfind("\x01MSGID: 2:500/10 ", 0), 0u);
    EXPECT_TRUE(test::HasLine(m.lines, "Hello."));
    EXPECT_EQ(m.lines[m.lines.size() - 3].rfind(" * Origin: Test BBS (2:500/10)", 0), 0u);
    // The net is written once and holds for the nodes after it, so the line names 500/1, 500/10
    // and 500/2: this system and both receivers. Either node can see from it that the other
    // already has the message.
    EXPECT_EQ(m.lines[m.lines.size() - 2], "SEEN-BY: 500/1 10 2");
    EXPECT_EQ(m.lines.back(), "\x01PATH: 500/10");
  }
  std::vector<ReadMsg> msgs = Messages(echo);
  ASSERT_EQ(msgs.size(), 2u);
  EXPECT_FALSE(Sent(msgs[0]));
  EXPECT_TRUE(Sent(msgs[1]));
  // The mark moves past message 1 although that one is not marked sent: a tossed message is not
  // waiting to leave, so it does not hold the mark back.
  EXPECT_EQ(ReadExportMark(echo), 2u);
  EXPECT_FALSE(FileExist(MsgBasePath(local) + ".jhr"));  // a local base is never opened
  EXPECT_TRUE(tree.LogHas("  WARNING: No TAG for untagged"));
  EXPECT_TRUE(tree.LogHas("  1 msgs from echo"));
  // The echo count is of copies written: one message for two nodes gives 2, while the log line
  // above counts it once.
  EXPECT_EQ(tree.ResultLine(), "Results: 2 echo, 0 net, 0 skipped");
  EXPECT_FALSE(FileExist(ScanFlagPath(kEchoMailFlag)));

  // Nothing goes twice.
  ExportEchoMail();
  EXPECT_EQ(tree.ResultLine(), "Results: 0 echo, 0 net, 0 skipped");
  EXPECT_EQ(Outbound(ReadNode(1)).size(), 1u);
}

TEST_F(ExportEchoMailTest, MessagesOfUsersOnLineWaitForTheNextRun) {
  TMsgBaseRec echo = AddBase("echo", ntEchoMail, "TEST.ECHO", {1});
  Post(echo, "Early Bird", "One");
  Post(echo, "Joe User", "Two");
  Post(echo, "Late Comer", "Three");
  Online(7, "joe user");

  ExportEchoMail();
  std::vector<PacketMsg> got = Outbound(ReadNode(1));
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].subject, "One");
  EXPECT_EQ(got[1].subject, "Three");
  std::vector<ReadMsg> msgs = Messages(echo);
  EXPECT_TRUE(Sent(msgs[0]));
  EXPECT_FALSE(Sent(msgs[1]));
  EXPECT_TRUE(Sent(msgs[2]));
  EXPECT_EQ(ReadExportMark(echo), 1u);  // held below the waiting message
  EXPECT_TRUE(tree.LogHas("  Skip export: Joe User is online"));
  EXPECT_EQ(tree.ResultLine(), "Results: 2 echo, 0 net, 1 skipped");

  // With skip_online off the waiting message goes, and only it.
  tree.SetIni("[ExportEchoMail]\r\nskip_online=false\r\n");
  // The scan resumes after mark 1 and so meets message 3 again; its sent attribute keeps it from
  // leaving twice, and the outbound grows from two messages to three.
  ExportEchoMail();
  EXPECT_EQ(tree.ResultLine(), "Results: 1 echo, 0 net, 0 skipped");
  got = Outbound(ReadNode(1));
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[2].subject, "Two");
  EXPECT_EQ(ReadExportMark(echo), 3u);
}

TEST_F(ExportEchoMailTest, NetmailGoesToItsNodeOrRouteAndOtherwiseStaysUnsent) {
  TEchoNodeRec hub = Node(3, {2, 501, 1, 0});
  hub.RouteMasks = "2:501/*";
  AddNode(hub);
  TEchoNodeRec off = Node(4, {2, 502, 1, 0});
  off.Active = 0;
  AddNode(off);
  TMsgBaseRec net = AddBase("netmail", ntNetMail, "");
  Post(net, "Joe User", "Direct", {"For node 1."}, {2, 500, 1, 0}, "Sysop One");
  Post(net, "Joe User", "Routed", {"Via the hub."}, {2, 501, 7, 3}, "Pointy");
  Post(net, "Joe User", "Nowhere", {"No route."}, {3, 1, 1, 0}, "Lost");
  Post(net, "Joe User", "Mine", {"To myself."}, {2, 500, 10, 0}, "Sysop");
  Post(net, "Joe User", "Switched off", {"Inactive."}, {2, 502, 1, 0}, "Off");

  ExportEchoMail();

  std::vector<PacketMsg> direct = Outbound(ReadNode(1));
  ASSERT_EQ(direct.size(), 1u);
  EXPECT_EQ(direct[0].area, "NETMAIL");
  EXPECT_EQ(direct[0].lines[0], "\x01INTL 2:500/1 2:500/10");
  EXPECT_EQ(direct[0].dest, (TNetAddress{2, 500, 1, 0}));
  for (const std::string& l : direct[0].lines) {
    EXPECT_NE(l.rfind("SEEN-BY", 0), 0u);
    EXPECT_NE(l.rfind("\x01PATH", 0), 0u);
  }
  std::vector<PacketMsg> routed = Outbound(hub);
  ASSERT_EQ(routed.size(), 1u);
  EXPECT_EQ(routed[0].subject, "Routed");
  EXPECT_EQ(routed[0].lines[0], "\x01INTL 2:501/7 2:500/10");
  EXPECT_EQ(routed[0].lines[1], "\x01TOPT 3");
  EXPECT_EQ(routed[0].dest, (TNetAddress{2, 501, 7, 3}));
  EXPECT_EQ(routed[0].header.DestNet, 501);
  EXPECT_EQ(routed[0].header.DestNode, 7);
  // The packet is addressed to the hub, 2:501/1, while the message header inside keeps the final
  // destination 2:501/7, which the hub needs to pass it on.
  EXPECT_EQ(routed[0].pkt.DestNet, 501);
  EXPECT_EQ(routed[0].pkt.DestNode, 1);

  std::vector<ReadMsg> msgs = Messages(net);
  ASSERT_EQ(msgs.size(), 5u);
  EXPECT_TRUE(Sent(msgs[0]));
  EXPECT_TRUE(Sent(msgs[1]));
  EXPECT_FALSE(Sent(msgs[2]));  // no node, no route
  EXPECT_TRUE(Sent(msgs[3]));   // for this system: written nowhere
  EXPECT_FALSE(Sent(msgs[4]));  // its node is switched off
  // Message #4 is sent, yet the mark stays at 2, just below the first unsent one. A higher mark
  // would hide #3 from the next run.
  EXPECT_EQ(ReadExportMark(net), 2u);
  EXPECT_TRUE(tree.LogHas("  No netmail route Lost@3:1/1; #3 stays unsent"));
  EXPECT_TRUE(tree.LogHas("  No netmail route Off@2:502/1 (2:502/1 is not active); #5 stays unsent"));
  // #1 and #2 count; #4 is marked sent but no packet was written for it.
  EXPECT_EQ(tree.ResultLine(), "Results: 0 echo, 2 net, 0 skipped");
  EXPECT_EQ(tree.ProcessLog().back(), "Status: WARNING");

  // Once the node is switched on, the waiting netmail goes.
  off.Active = 1;
  ASSERT_TRUE(UpdateNode(off));
  ExportEchoMail();
  ASSERT_EQ(Outbound(off).size(), 1u);
  EXPECT_TRUE(Sent(Messages(net)[4]));
  EXPECT_FALSE(Sent(Messages(net)[2]));
}

TEST_F(ExportEchoMailTest, AMarkBeyondTheBaseCountsAsZero) {
  TMsgBaseRec echo = AddBase("echo", ntEchoMail, "TEST.ECHO", {1});
  Post(echo, "Joe User", "Old");
  ExportEchoMail();
  ASSERT_EQ(ReadExportMark(echo), 1u);
  // The base was replaced by a new one behind the export's back.
  ASSERT_EQ(WriteExportMark(ExportMarkName(echo), 900), 0);
  Post(echo, "Joe User", "New");
  ExportEchoMail();
  std::vector<PacketMsg> got = Outbound(ReadNode(1));
  // With the mark 900 taken as 0 the scan starts over from message 1, and the sent attribute alone
  // keeps Old from going out again.
  ASSERT_EQ(got.size(), 2u);  // the old one is not sent again
  EXPECT_EQ(got[1].subject, "New");
  EXPECT_EQ(ReadExportMark(echo), 2u);
}

TEST_F(ExportEchoMailTest, APacketThatFailsToWriteSendsNothingAndMarksNothing) {
  TMsgBaseRec echo = AddBase("echo", ntEchoMail, "TEST.ECHO", {1, 2});
  Post(echo, "Joe User", "First");
  Post(echo, "Joe User", "Second");
  {
    FaultEnv faults;
    // faults is declared first so that it outlives the guard that points to it, and the block ends
    // both before the second run, which then writes normally.
    test::ScopedEnv use(&faults);
    // Node 2's link packet ("<name>.2" in the scratch directory) meets a
    // full disk when it is written out.
    faults.FailWritesAfterBytes(100, kIoDiskWrite, ".2");
    ExportEchoMail();
  }
  EXPECT_TRUE(Outbound(ReadNode(2)).empty());
  // Node 1's packet is complete, but the sent attribute belongs to the message and not to one
  // node's copy, so a failure for one node leaves it unsent for both.
  EXPECT_EQ(Outbound(ReadNode(1)).size(), 2u);
  std::vector<ReadMsg> msgs = Messages(echo);
  EXPECT_FALSE(Sent(msgs[0]));
  EXPECT_FALSE(Sent(msgs[1]));
  EXPECT_EQ(ReadExportMark(echo), 0u);
  EXPECT_TRUE(tree.LogHas("  2 msgs from echo could not be written; they stay unsent for the next run"));
  EXPECT_EQ(tree.ProcessLog().back(), "Status: WARNING");

  // The next run sends them again, to both.
  ExportEchoMail();
  EXPECT_EQ(Outbound(ReadNode(2)).size(), 2u);
  EXPECT_TRUE(Sent(Messages(echo)[1]));
  EXPECT_EQ(ReadExportMark(echo), 2u);
}

TEST_F(ExportEchoMailTest, NoOutboundIsFatal) {
  Config.OutboundPath = Root() + "missing/";
  ExportEchoMail();
  EXPECT_EQ(tree.ResultLine(), "Results: Outbound directory does not exist");
  EXPECT_EQ(tree.ProcessLog().back(), "Status: FATAL");
}

}  // namespace
}  // namespace kelvo
