// What the import sends on: echomail it stores goes to the other linked
// nodes (never back, never twice, never what was not stored), and AreaFix
// requests are answered only for the node that sent them itself.
#include <gtest/gtest.h>

#include <map>

#include <filesystem>

#include "common/strings.h"
#include "echomail/node_lists.h"
#include "echomail/outbound_files.h"
#include "echomail/pkt_reader.h"
#include "import_fixture.h"
#include "support/pkt_read.h"

namespace kelvo::test {
namespace {

class ImportForwardTest : public ImportTest {
 protected:
  void SetUp() override {
    ImportTest::SetUp();
    area = AddBase("TEST.AREA", "testarea");
    other = AddBase("OTHER", "other");
    netmail = AddBase("", "netmail", ntNetMail);
    AddNode(1, kUplink, "", 1);
    AddNode(2, kDownlink, "", 1);
    AddNode(3, {2, 500, 30, 0}, "", 0);  // inactive
    Link(area, {1, 2, 3});
    Link(other, {1, 2});
  }
  // The messages the mailer would send to the downlink: its raw packets
  // listed in its flow file.
  std::vector<PacketMsg> SentToDownlink() {
    std::vector<PacketMsg> out;
    for (const std::string& packet : FlowFileEntries(Root() + "fidonet/01f40014.flo")) {
      PacketFile p = ReadPacketFile(packet);
      if (!p.opened) continue;
      EXPECT_EQ(p.dest, kDownlink);
      out.insert(out.end(), p.msgs.begin(), p.msgs.end());
    }
    return out;
  }
  // The messages of every packet in the tree (outside the inbound) that
  // is addressed to node, in whatever outbound directory it waits.
  std::vector<PacketMsg> SentTo(const TNetAddress& node) {
    std::vector<PacketMsg> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(Root())) {
      const std::string path = e.path().string();
      if (!e.is_regular_file() || e.path().extension() != ".pkt" ||
          path.rfind(Inbound(), 0) == 0)
        continue;
      PacketFile p = ReadPacketFile(path);
      if (p.opened && p.dest == node) out.insert(out.end(), p.msgs.begin(), p.msgs.end());
    }
    return out;
  }
  TMsgBaseRec area, other, netmail;
};

TEST_F(ImportForwardTest, StoredEchomailGoesToTheOtherLinkedNodes) {
  FixtureMsg no_to = Echo("TEST.AREA", "Nobody named");
  no_to.to = "";
  Drop("a.pkt", {Echo("TEST.AREA", "One"), no_to, Echo("OTHER", "Two")}, From(kUplink));
  Run();
  std::vector<PacketMsg> sent = SentToDownlink();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].subject, "About One");
  // A message with an empty To goes out too: it is the number its save got.
  EXPECT_EQ(sent[1].subject, "About Nobody named");
  EXPECT_EQ(sent[1].to, "");
  EXPECT_EQ(sent[2].subject, "About Two");
  EXPECT_TRUE(sent[0].HasLine("SEEN-BY: 500/1 10 20"));
  EXPECT_TRUE(sent[0].HasLine("\x01PATH: 500/1 10"));
  EXPECT_TRUE(sent[0].HasLine("One"));
  // Nothing back to the uplink, nothing to the inactive node.
  EXPECT_FALSE(FileExist(Root() + "fidonet/01f40001.flo"));
  EXPECT_FALSE(FileExist(Root() + "fidonet/01f4001e.flo"));
  EXPECT_EQ(tree.ResultLine(), "Results: 3 echo, 0 net, 0 dupes, 3 tossed");
}

// The lines of msg from its first "row 0" up to its tear line.
std::vector<std::string> Rows(const std::vector<std::string>& msg) {
  auto first = std::find(msg.begin(), msg.end(), "row 0");
  return std::vector<std::string>(first, std::find(first, msg.end(), "--- test"));
}

// What was tossed is stored and forwarded as it came: the date to the
// second (the copy carries the date field itself, in the SEAdog form too),
// and every line whole however long: a gateway's MSGID, a body line of 2000
// characters, 40 SEEN-BY entries on one line and more than 8 KB of SEEN-BY
// lines, with the names and subject stored after them; and every line of a
// message of 12,000 lines.
TEST_F(ImportForwardTest, StoredAndForwardedCopiesKeepTheDateAndEveryLineWhole) {
  FixtureMsg seconds = Echo("TEST.AREA", "Seconds");
  seconds.header = FixtureMsgHeader("05 Mar 26  00:00:37");
  FixtureMsg seadog = Echo("TEST.AREA", "SEAdog");
  seadog.header = FixtureMsgHeader("Thu  5 Mar 26 13:04");
  const std::string msgid = "\x01MSGID: <" + std::string(90, 'g') + "@news.example.org> 7e1f2a3b";
  const std::string url = "https://example.org/" + std::string(1980, 'u');
  std::string forty = "SEEN-BY:";
  std::vector<std::string> entries;
  for (int i = 0; i < 40; ++i) {
    forty += " " + std::to_string(600 + i) + "/1";
    entries.push_back(std::to_string(600 + i) + "/1");
  }
  std::string seen_lines = forty + "\r";
  for (int line = 0; line < 40; ++line) {
    std::string l = "SEEN-BY:";
    for (int i = 0; i < 30; ++i) {
      l += " " + std::to_string(1000 + line) + "/" + std::to_string(100 + i);
      entries.push_back(std::to_string(1000 + line) + "/" + std::to_string(100 + i));
    }
    seen_lines += l + "\r";
  }
  ASSERT_GT(seen_lines.size(), 8000u);
  FixtureMsg wide = Echo("TEST.AREA", "Wide");
  wide.text = "AREA:TEST.AREA\r" + msgid + "\r" + url + "\r--- test\r" + seen_lines + "\x01PATH: 500/1\r";
  FixtureMsg tall = Echo("TEST.AREA", "Tall");
  std::vector<std::string> rows;
  std::string body;
  for (int i = 0; i < 12000; ++i) {
    rows.push_back(i % 10 == 9 ? "" : "row " + std::to_string(i));
    body += rows.back() + "\r";
  }
  tall.text = "AREA:TEST.AREA\r" + body + "--- test\rSEEN-BY: 500/1\r\x01PATH: 500/1\r";
  Drop("a.pkt", {seconds, seadog, wide, tall}, From(kUplink));
  Run();

  std::vector<ReadMsg> stored = Messages(area);
  ASSERT_EQ(stored.size(), 4u);
  EXPECT_EQ(Rows(stored[3].lines), rows);
  EXPECT_EQ(stored[0].written.Sec, 37);
  EXPECT_EQ(stored[1].written.Year, 2026);
  EXPECT_EQ(stored[1].written.Day, 5);
  EXPECT_EQ(stored[1].written.Hour, 13);
  EXPECT_EQ(stored[2].from, "Joe User");
  EXPECT_EQ(stored[2].to, "All");
  EXPECT_EQ(stored[2].subject, "About Wide");
  EXPECT_TRUE(stored[2].HasLine(msgid));
  EXPECT_TRUE(stored[2].HasLine(url));
  EXPECT_TRUE(stored[2].HasLine("\x01" + forty));

  std::vector<PacketMsg> sent = SentToDownlink();
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(Rows(sent[3].lines), rows);
  EXPECT_EQ(sent[0].date, "05 Mar 26  00:00:37");
  EXPECT_EQ(sent[1].date, "Thu  5 Mar 26 13:04");
  EXPECT_TRUE(sent[2].HasLine(msgid));
  EXPECT_TRUE(sent[2].HasLine(url));
  // Every entry goes on, with this system and the downlink added.
  // (The net of the last entry carries over into the next line.)
  std::vector<std::string> got;
  std::string net;
  for (const std::string& l : sent[2].lines)
    if (l.rfind("SEEN-BY: ", 0) == 0) AppendNodeEntries(got, std::string_view(l).substr(9), net);
  entries.push_back("500/1");
  entries.push_back("500/10");
  entries.push_back("500/20");
  std::sort(entries.begin(), entries.end());
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, entries);
}

// SEEN-BY as FTS-0004 has it: a node it lists has the message and gets no
// copy; points never enter it; a copy that crosses into another zone
// carries only the entries of this system and the receivers there, since
// the other zone's entries name other systems with the same numbers.
TEST_F(ImportForwardTest, SeenByKeepsCopiesFromThoseWhoHaveThemAndStopsAtTheZoneGate) {
  Config.NetAddress[2] = {3, 633, 10, 0};
  Config.NetDomain[2] = "fidonet";
  SetAkaTable(Config.NetAddress);
  const TNetAddress seen{2, 500, 40, 0}, point{2, 500, 2, 9}, far{3, 633, 1, 0};
  AddNode(4, seen);
  AddNode(5, point);
  AddNode(6, far);
  Link(area, {4, 5, 6});
  FixtureMsg from_two = Echo("TEST.AREA", "From zone two");
  from_two.text = "AREA:TEST.AREA\rFrom zone two\rSEEN-BY: 500/1 10 40\r\x01PATH: 500/1\r";
  Drop("a.pkt", {from_two}, From(kUplink), 20);
  // Zone 3's 3:500/20 has seen this one, 2:500/20 has not.
  FixtureMsg from_three = Echo("TEST.AREA", "From zone three");
  from_three.text = "AREA:TEST.AREA\rFrom zone three\rSEEN-BY: 500/20 633/1\r\x01PATH: 633/1\r";
  Drop("b.pkt", {from_three}, From(far, "", {3, 633, 10, 0}), 10);
  Run();
  ASSERT_TRUE(InboundNames().empty());

  auto subjects = [this](const TNetAddress& node) {
    std::vector<std::string> s;
    for (const PacketMsg& m : SentTo(node)) s.push_back(m.subject);
    std::sort(s.begin(), s.end());
    return s;
  };
  const std::vector<std::string> both = {"About From zone three", "About From zone two"};
  EXPECT_EQ(subjects(kDownlink), both);
  EXPECT_EQ(subjects(point), both);
  EXPECT_EQ(subjects(seen), std::vector<std::string>{"About From zone three"});
  EXPECT_EQ(subjects(far), std::vector<std::string>{"About From zone two"});
  EXPECT_EQ(subjects(kUplink), std::vector<std::string>{"About From zone three"});

  // Within zone 2 the receivers join the SEEN-BY, the point not (nor its
  // boss's number); into zone 3 only our zone-3 address and the receiver,
  // and PATH ends in our zone-3 address too.
  for (const PacketMsg& m : SentTo(kDownlink)) {
    if (m.subject == "About From zone two") {
      EXPECT_TRUE(m.HasLine("SEEN-BY: 500/1 10 20 40")) << m.lines.back();
      EXPECT_TRUE(m.HasLine("\x01PATH: 500/1 10"));
    } else {
      EXPECT_TRUE(m.HasLine("SEEN-BY: 500/1 10 20 40")) << m.lines.back();
      EXPECT_TRUE(m.HasLine("\x01PATH: 633/1 500/10"));
    }
  }
  for (const PacketMsg& m : SentTo(point)) EXPECT_TRUE(m.HasLine("SEEN-BY: 500/1 10 20 40"));
  ASSERT_EQ(SentTo(far).size(), 1u);
  const PacketMsg to_far = SentTo(far)[0];
  EXPECT_TRUE(to_far.HasLine("SEEN-BY: 633/1 10"));
  EXPECT_TRUE(to_far.HasLine("\x01PATH: 500/1 633/10"));
  EXPECT_TRUE(to_far.HasLine("From zone two"));
  for (const std::string& line : to_far.lines)
    EXPECT_TRUE(line.rfind("SEEN-BY: ", 0) != 0 || line == "SEEN-BY: 633/1 10") << line;
}

// A message that came from another zone than the base's goes on in that
// zone with this system entered as it is known there: SEEN-BY and PATH are
// two-dimensional, and the base's 500/10 would name 3:500/10, somebody else.
TEST_F(ImportForwardTest, AMessageOfAnotherZoneNamesUsThereInSeenByAndPath) {
  Config.NetAddress[2] = {3, 633, 10, 0};
  Config.NetDomain[2] = "fidonet";
  SetAkaTable(Config.NetAddress);
  const TNetAddress from{3, 633, 1, 0}, to{3, 633, 2, 0};
  AddNode(4, from);
  AddNode(5, to);
  Link(area, {4, 5});
  FixtureMsg m = Echo("TEST.AREA", "From zone three");
  m.text = "AREA:TEST.AREA\rFrom zone three\rSEEN-BY: 633/1\r\x01PATH: 633/1\r";
  Drop("a.pkt", {m}, From(from, "", {3, 633, 10, 0}));
  Run();
  ASSERT_EQ(SentTo(to).size(), 1u);
  EXPECT_TRUE(SentTo(to)[0].HasLine("SEEN-BY: 633/1 10 2")) << SentTo(to)[0].lines.back();
  EXPECT_TRUE(SentTo(to)[0].HasLine("\x01PATH: 633/1 10"));
}

// Where this system is only a point (3:633/10.5, the point of its zone-3
// link), it enters no SEEN-BY of that zone: a point is never listed, and
// the base's 500/10 would name 3:500/10, another system, which would then
// never be sent the message.
TEST_F(ImportForwardTest, WhereWeAreOnlyAPointWeEnterNoSeenByOfThatZone) {
  Config.NetAddress[2] = {3, 633, 10, 5};
  Config.NetDomain[2] = "fidonet";
  SetAkaTable(Config.NetAddress);
  const TNetAddress boss{3, 633, 10, 0}, other{3, 633, 20, 0};
  AddNode(4, boss);
  AddNode(5, other);
  Link(area, {4, 5});
  FixtureMsg from_two = Echo("TEST.AREA", "From zone two");
  from_two.text = "AREA:TEST.AREA\rFrom zone two\rSEEN-BY: 500/1 10\r\x01PATH: 500/1\r";
  Drop("a.pkt", {from_two}, From(kUplink), 20);
  FixtureMsg from_three = Echo("TEST.AREA", "From zone three");
  from_three.text = "AREA:TEST.AREA\rFrom zone three\rSEEN-BY: 633/10\r\x01PATH: 633/10\r";
  Drop("b.pkt", {from_three}, From(boss, "", {3, 633, 10, 5}), 10);
  Run();
  ASSERT_TRUE(InboundNames().empty());
  std::map<std::string, std::string> seen_by;  // subject -> SEEN-BY lines of the copy for 3:633/20
  for (const PacketMsg& m : SentTo(other))
    for (const std::string& line : m.lines)
      if (line.rfind("SEEN-BY: ", 0) == 0) seen_by[m.subject] += line;
  EXPECT_EQ(seen_by["About From zone two"], "SEEN-BY: 633/10 20");
  EXPECT_EQ(seen_by["About From zone three"], "SEEN-BY: 633/10 20");
}

// Mail held back while the downlink's mailer was in session goes out with
// the next import, even one that finds nothing in the inbound.
TEST_F(ImportForwardTest, MailHeldForABusyNodeLeavesWithAnImportOfNothing) {
  std::string held = HeldMailPath() + "3f2a0c11.2";
  MakeDirs(HeldMailPath());
  WriteFileBytes(held, PacketBytes({Echo("TEST.AREA", "Held")}, From(kUs, "", kDownlink)));
  Run();
  EXPECT_FALSE(FileExist(held));
  std::vector<PacketMsg> sent = SentToDownlink();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].subject, "About Held");
}

TEST_F(ImportForwardTest, WhatWasNotStoredIsNotForwarded) {
  WriteFileBytes(Root() + "msgs/other.jhr", std::string("JAM\0", 4) + std::string(1020, '\0'));
  Drop("a.pkt", {Echo("TEST.AREA", "One"), Echo("OTHER", "Two"), Echo("TEST.AREA", "One")},
       From(kUplink));
  Run();
  std::vector<PacketMsg> sent = SentToDownlink();
  ASSERT_EQ(sent.size(), 1u);  // not the one that waits, not the dupe
  EXPECT_EQ(sent[0].subject, "About One");
  EXPECT_TRUE(FileExist(Inbound() + "a.pkt"));
}

TEST_F(ImportForwardTest, AreaFixAnswersOnlyTheNodeThatSentTheRequest) {
  // Node 2 has an AreaFix password; the request to link OTHER's sibling
  // comes three ways.
  TMsgBaseRec extra = AddBase("EXTRA", "extra");
  std::string nodes = ReadFileBytes(EchoNodesFileName());
  TEchoNodeRec down{};
  std::memcpy(&down, nodes.data() + sizeof down, sizeof down);
  down.FixPassword = "FIXPW";
  std::memcpy(nodes.data() + sizeof down, &down, sizeof down);
  WriteFileBytes(EchoNodesFileName(), nodes);
  auto request = [](TNetAddress orig) {
    FixtureMsg m = Netmail(kUs, "AreaFix", "+EXTRA");
    m.subject = "FIXPW";
    m.header.OrigNode = orig.Node;
    m.text = "\x01INTL 2:500/10 " + AddrToStr(orig) + "\r\x01MSGID: " + AddrToStr(orig) + " 1\r+EXTRA\r";
    return m;
  };
  tree.SetIni("[ImportEchoMail]\r\nunsecure_dir=true\r\n");
  // Through the unsecure inbound, and sent on by another node: refused.
  Drop("u.pkt", {request(kDownlink)}, From(kDownlink), 30, Root() + "unsecure/");
  Drop("f.pkt", {request(kDownlink)}, From(kUplink), 20);
  Run();
  EXPECT_FALSE(IsLinked(extra, 2));
  EXPECT_TRUE(tree.LogHas("  AREAFIX request came through the unsecure inbound"));
  EXPECT_TRUE(tree.LogHas("  AREAFIX request from 2:500/20 came in a packet from 2:500/1"));
  EXPECT_TRUE(Messages(netmail).empty());  // a request is answered, never stored

  Drop("s.pkt", {request(kDownlink)}, From(kDownlink), 10);
  Run();
  EXPECT_TRUE(IsLinked(extra, 2));
  TPKTReader reply;
  ASSERT_TRUE(reply.OpenPacket(Root() + "fidonet/01f40014.out"));
  int replies = 0;
  while (reply.ReadMessage()) {
    ++replies;
    EXPECT_EQ(reply.FromName, "AREAFIX");
  }
  EXPECT_EQ(replies, 3);
  EXPECT_TRUE(InboundNames().empty());
}

}  // namespace
}  // namespace kelvo::test
