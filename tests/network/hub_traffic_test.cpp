// What a hub meets from real nodes, run through the real program: packets
// built byte by byte (CR, CR LF and LF-only line ends; CP866 and UTF-8
// text with its 0x8D bytes; lines of 79, 80, 81 and more than 10,000
// characters; kludge, SEEN-BY and PATH lines past 255 characters; more
// than 4000 bytes of subfields; an FSC-0048 point packet; netmail without
// INTL) are tossed and routed or forwarded by hub A; the downlink C tosses
// A's copies and packs its bases twice. Every line comes out as it went
// in, apart from what the systems add (a Via line, their SEEN-BY and PATH
// entries).
#include <gtest/gtest.h>

#include <map>

#include "common/paths.h"
#include "common/strings.h"
#include "data/link_file.h"
#include "data/msg_base.h"
#include "support/echo_nodes.h"
#include "support/jam_check.h"
#include "support/kelvo_system.h"
#include "support/pkt_read.h"
#include "support/raw_packet.h"
#include "support/test_env.h"

namespace kelvo {
namespace {

using test::RawPacket;
using test::RawPacketMsg;

constexpr test::RawAddress kA{2, 5020, 999, 0}, kX{2, 5020, 50, 0}, kC{2, 5020, 1234, 0},
    kU{2, 5020, 1, 0};
TNetAddress Net(const test::RawAddress& a) { return {a.zone, a.net, a.node, a.point}; }

// "Привет, Настя!" in CP866 ("Н" is 0x8D) and "Настя" in UTF-8 (0x8D a
// continuation byte).
const std::string kCp866 = "\x8f\xe0\xa8\xa2\xa5\xe2, \x8d\xa0\xe1\xe2\xef!";
const std::string kUtf8 = "\xd0\x9d\xd0\xb0\xd1\x81\xd1\x82\xd1\x8f \xc3\xac \x8d";

// Body lines where tests seldom look: the lengths round the old 79/80
// limits, one of 12,000 characters, and text bytes 1-255 but CR, LF, NUL.
std::vector<std::string> Body(const std::string& id) {
  std::vector<std::string> body = {id, kCp866, kUtf8, std::string(79, '='), std::string(80, '='),
                                   std::string(81, '='), "", "\x8d", "https://example.org/" + std::string(12000, 'u')};
  std::string all;
  for (int c = 1; c < 256; ++c)
    if (c != '\r' && c != '\n' && c != 1) all.push_back(static_cast<char>(c));
  body.push_back(all);
  body.push_back(" \x8d\x8d line that ends in blanks   ");
  return body;
}

std::string Join(const std::vector<std::string>& lines, const std::string& end) {
  std::string t;
  for (const std::string& l : lines) t += l + end;
  return t;
}

RawPacketMsg Msg(const test::RawAddress& from, const test::RawAddress& to, const std::string& subject,
                 const std::string& text) {
  RawPacketMsg m;
  m.orig_net = from.net;
  m.orig_node = from.node;
  m.dest_net = to.net;
  m.dest_node = to.node;
  m.date = "05 Mar 26  13:04:37";
  m.to = "Nastya " + kCp866.substr(8, 5);
  m.from = "Joe " + kUtf8.substr(0, 10);
  m.subject = subject;
  m.text = text;
  return m;
}

// The messages of the mail packets in dir and the packets its flow files
// name.
std::vector<RawPacketMsg> Packets(const std::string& dir, test::RawAddress* orig = nullptr) {
  std::vector<std::string> files;
  for (const DirEntry& e : ListDirectory(dir)) {
    const std::string ext = e.name.size() > 4 ? e.name.substr(e.name.size() - 4) : "";
    if (ext == ".out") files.push_back(dir + e.name);
    if (ext == ".flo")
      for (const std::string& f : test::FlowFileEntries(dir + e.name)) files.push_back(f);
  }
  std::vector<RawPacketMsg> msgs;
  for (const std::string& f : files) {
    RawPacket pkt;
    EXPECT_TRUE(test::ParseRawPacket(test::ReadFileBytes(f), &pkt)) << f;
    if (orig) *orig = pkt.orig;
    msgs.insert(msgs.end(), pkt.msgs.begin(), pkt.msgs.end());
  }
  return msgs;
}

// How a packet's header is written.
enum class Form { kTypeTwoPlus, kZonelessTypeTwo, kFsc0048Point };

// A packet of the messages from X in that form: type 2+; type 2 with zone
// 0 in every zone field and no capability word; FSC-0048 from X's point
// (net -1, X's net in AuxNet).
std::string PacketBytes(const RawPacket& pkt, Form form, uint16_t point) {
  std::string b = test::RawPacketBytes(pkt);
  auto put = [&b](size_t at, uint16_t v) {
    b[at] = static_cast<char>(v & 0xff);
    b[at + 1] = static_cast<char>(v >> 8);
  };
  if (form == Form::kZonelessTypeTwo)
    for (size_t at : {34, 36, 40, 44, 46, 48, 50, 52}) put(at, 0);
  if (form == Form::kFsc0048Point) {
    put(20, 0xffff);
    put(38, pkt.orig.net);
    put(50, point);
  }
  return b;
}

class HubTrafficTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(A.Init(dir / "a/", &error)) << error;
    ASSERT_TRUE(C.Init(dir / "c/", &error)) << error;
    A.ClearSampleTraffic();
    C.ClearSampleTraffic();
    TEchoNodeRec x = test::LinkNode(1, Net(kX));
    x.PktPassword = "XPKT";
    TEchoNodeRec c = test::LinkNode(2, Net(kC));
    c.PktPassword = "CPKT";
    c.RouteMasks = "2:5020/1234.*";
    TEchoNodeRec u = test::LinkNode(3, Net(kU));
    u.RouteMasks = "1:* 3:*";
    A.Use();
    TEchoNodeRec point = test::LinkNode(4, {2, 5020, 50, 7});
    point.PktPassword = "XPKT";
    A.SetNodes({x, c, u, point});
    TMsgBaseRec base = A.MsgBase("FIDOTEST");
    (void)DeleteFile(LinkFileName(base));
    ASSERT_TRUE(AddLink(base, 1));
    ASSERT_TRUE(AddLink(base, 2));
    ASSERT_TRUE(AddLink(base, 4));

    C.SetOnlyAddress(Net(kC));
    C.SaveConfig();
    TEchoNodeRec hub = test::LinkNode(1, Net(kA));
    hub.PktPassword = "CPKT";
    C.Use();
    C.SetNodes({hub});
    TMsgBaseRec cbase = C.MsgBase("FIDOTEST");
    (void)DeleteFile(LinkFileName(cbase));
    ASSERT_TRUE(AddLink(cbase, 1));
  }
  void Run(test::KelvoSystem& sys, const std::vector<std::string>& processes) {
    sys.SetProcesses(processes);
    test::KelvoRun r = sys.Run();
    ASSERT_EQ(r.status, 0) << r.output << r.log;
    log += r.log;
  }

  test::TempDir dir;
  test::KelvoSystem A, C;
  std::string log;
};

TEST_F(HubTrafficTest, RoutedNetmailKeepsEveryLine) {
  struct Case {
    const char* id;
    const char* end;
    std::string kludges;  // the addressing lines
    test::RawAddress to;  // the header's
    uint16_t point;       // the point the packet is from (FSC-0048)
  } cases[] = {
      {"#1 CR", "\r", "\x01INTL 2:5020/1234 2:5020/50\r", kC, 0},
      {"#2 CRLF", "\r\n", "\x01INTL 2:5020/1234 2:5020/50\r\n", kC, 0},
      {"#3 LF", "\n", "\x01INTL 2:5020/1234 2:5020/50\n", kC, 0},
      {"#4 no INTL", "\r", "", kC, 0},
      {"#5 point", "\r", "\x01INTL 2:5020/1234 2:5020/50\r\x01" "FMPT 7\r", kC, 7},
      {"#6 zone 1", "\r", "\x01INTL 1:100/5 2:5020/50\r", {1, 100, 5, 0}, 0},
  };
  std::map<std::string, std::vector<std::string>> want;
  for (const Case& c : cases) {
    RawPacket pkt{kX, kA, "XPKT", {}};
    const std::string long_kludge = "\x01X-LONG: " + std::string(300, 'k') + kCp866;
    std::vector<std::string> lines = {"\x01MSGID: 2:5020/50 12345678", long_kludge};
    std::vector<std::string> body = Body(c.id);
    lines.insert(lines.end(), body.begin(), body.end());
    lines.push_back("\x01Via 2:5020/50 @20260305.130437.UTC Other 1.0");
    RawPacketMsg m = Msg(kX, c.to, c.id, c.kludges + Join(lines, c.end));
    pkt.msgs.push_back(m);
    std::string bytes = PacketBytes(pkt, c.point != 0 ? Form::kFsc0048Point : Form::kTypeTwoPlus, c.point);
    test::WriteFileBytes(A.Inbound() + "0000000" + std::to_string(&c - cases + 1) + ".pkt", bytes);
    std::vector<std::string> expect = test::RawTextLines(c.kludges);
    expect.insert(expect.end(), lines.begin(), lines.end());
    want[c.id] = expect;
  }
  // Two that would loop are kept as they came, in packets of their own:
  // one whose Via lines show it passed here, one whose route goes back to
  // the node it came from.
  std::map<std::string, std::string> kept;
  for (auto [id, from, password, via] :
       {std::tuple{"#7 passed here", kX, "XPKT", "\x01Via 2:5020/999 @20260304.010203.UTC Kelvo"},
        {"#8 back", kU, "", ""}}) {
    RawPacket pkt{from, kA, password, {}};
    std::string text = "\x01INTL 1:100/5 2:5020/1\r" + kCp866 + "\n" + std::string(500, 'x') + "\r\n";
    if (*via) text += std::string(via) + "\r";
    pkt.msgs.push_back(Msg(from, {1, 100, 5, 0}, id, text));
    test::WriteFileBytes(A.Inbound() + "000000" + std::to_string(70 + kept.size()) + ".pkt", test::RawPacketBytes(pkt));
    kept[id] = text;
  }
  Run(A, {"ImportEchoMail"});
  std::map<std::string, RawPacketMsg> bad;
  for (const DirEntry& e : ListDirectory(A.Root() + "bad/")) {
    RawPacket pkt;
    ASSERT_TRUE(test::ParseRawPacket(test::ReadFileBytes(A.Root() + "bad/" + e.name), &pkt)) << e.name;
    for (const RawPacketMsg& m : pkt.msgs) bad[m.subject] = m;
  }
  for (const auto& [id, text] : kept) {
    ASSERT_TRUE(bad.count(id)) << id << log;
    EXPECT_EQ(bad[id].text, text) << id;
    EXPECT_EQ(test::RawDate(bad[id].date), "05 Mar 26  13:04:37") << id;
  }
  EXPECT_NE(log.find("Netmail loop: "), std::string::npos);
  std::map<std::string, RawPacketMsg> got;
  for (const RawPacketMsg& m : Packets(A.Outbound())) got[m.subject] = m;
  for (const auto& [id, lines] : want) {
    ASSERT_TRUE(got.count(id)) << id << "\n" << log;
    const RawPacketMsg& m = got[id];
    std::vector<std::string> out = test::RawTextLines(m.text);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back().rfind("\x01Via 2:5020/999 @", 0), 0u) << id << " " << out.back();
    out.pop_back();
    EXPECT_EQ(out, lines) << id;
    EXPECT_EQ(test::RawDate(m.date), "05 Mar 26  13:04:37") << id;
    EXPECT_EQ(m.to, "Nastya " + kCp866.substr(8, 5)) << id;
    EXPECT_EQ(m.from, "Joe " + kUtf8.substr(0, 10)) << id;
  }
}

}  // namespace
}  // namespace kelvo

namespace kelvo {
namespace {

// A message's lines with its SEEN-BY and PATH taken apart into entries.
struct Parts {
  std::vector<std::string> lines, seen, path;
};
Parts Split(const std::vector<std::string>& lines) {
  Parts p;
  std::string seen_net, path_net;
  auto add = [](std::vector<std::string>* list, const std::string& words, std::string* net) {
    for (size_t i = 1; i <= WordCount(words); ++i) {
      std::string w = WordGet(i, words);
      size_t slash = w.find('/');
      if (slash != std::string::npos) *net = w.substr(0, slash);
      list->push_back(slash != std::string::npos ? w : *net + "/" + w);
    }
  };
  for (const std::string& l : lines) {
    if (l.rfind("SEEN-BY:", 0) == 0 || l.rfind("\x01SEEN-BY:", 0) == 0)
      add(&p.seen, l.substr(l.find(':') + 1), &seen_net);
    else if (l.rfind("\x01PATH:", 0) == 0)
      add(&p.path, l.substr(6), &path_net);
    else
      p.lines.push_back(l);
  }
  return p;
}

TEST_F(HubTrafficTest, EchomailKeepsEveryLineThroughForwardingAndTwoPacks) {
  struct Case {
    const char* id;
    const char* end;
    size_t seen;       // SEEN-BY entries, all on one line
    size_t kludge;     // the length of one more kludge line
    Form form;
  } cases[] = {
      {"#1", "\r", 3, 79, Form::kTypeTwoPlus},          {"#2", "\r\n", 40, 80, Form::kTypeTwoPlus},
      {"#3", "\n", 1200, 81, Form::kTypeTwoPlus},       {"#4", "\r", 600, 10500, Form::kTypeTwoPlus},
      {"#5", "\r", 20, 100, Form::kZonelessTypeTwo},    {"#6", "\n", 20, 100, Form::kFsc0048Point},
  };
  std::map<std::string, Parts> want;
  for (const Case& c : cases) {
    RawPacket pkt{kX, kA, "XPKT", {}};
    std::vector<std::string> lines = {"AREA:FIDOTEST", "\x01MSGID: <" + std::string(300, 'g') + "@gate> 1a2b3c4d",
                                      "\x01" "CHRS: CP866 2", "\x01X-K: " + std::string(c.kludge - 6, 'k')};
    std::vector<std::string> body = Body(c.id);
    if (c.kludge > 10000) {  // a text longer than a read window of the bases
      std::string line;
      while (line.size() < 70000) line += kCp866 + std::string(985, 'w');
      body.push_back(line);
    }
    lines.insert(lines.end(), body.begin(), body.end());
    lines.push_back("--- test");
    lines.push_back(" * Origin: " + kCp866 + " (2:5020/50)");
    Parts p = Split(lines);
    std::string seen = "SEEN-BY:";
    for (size_t i = 0; i < c.seen; ++i) {
      std::string e = std::to_string(100 + i / 7) + "/" + std::to_string(i % 7 + 1);
      seen += " " + e;
      p.seen.push_back(e);
    }
    seen += " 5020/50";
    p.seen.push_back("5020/50");
    lines.push_back(seen);
    std::string path = "\x01PATH:";
    for (size_t i = 0; i < 40; ++i) {
      p.path.push_back(std::to_string(3000 + i) + "/" + std::to_string(i));
      path += " " + p.path.back();
    }
    lines.push_back(path);
    pkt.msgs.push_back(Msg(kX, kA, c.id, Join(lines, c.end)));
    want[c.id] = p;
    test::WriteFileBytes(A.Inbound() + "0000000" + std::to_string(&c - cases + 1) + ".pkt",
                         PacketBytes(pkt, c.form, 7));
  }
  Run(A, {"ImportEchoMail"});

  auto same = [](const Parts& want, const Parts& got, const std::vector<std::string>& added,
                 const std::string& where) {
    EXPECT_EQ(got.lines, want.lines) << where;
    std::vector<std::string> path = want.path;
    path.insert(path.end(), added.begin(), added.end());
    EXPECT_EQ(got.path, path) << where;
    for (const std::string& e : want.seen)
      EXPECT_NE(std::find(got.seen.begin(), got.seen.end(), e), got.seen.end()) << where << " lacks " << e;
  };
  std::map<std::string, RawPacketMsg> sent;
  for (const RawPacketMsg& m : Packets(A.Outbound())) sent[m.subject] = m;
  for (const auto& [id, p] : want) {
    ASSERT_TRUE(sent.count(id)) << id << log;
    same(p, Split(test::RawTextLines(sent[id].text)), {"5020/999"}, std::string(id) + " from A");
    EXPECT_EQ(test::RawDate(sent[id].date), "05 Mar 26  13:04:37") << id;
  }

  // C tosses A's copies and packs twice.
  if (FileExist(A.Outbound() + "139c04d2.out")) {
    ASSERT_TRUE(MoveFile(A.Outbound() + "139c04d2.out", C.Inbound() + "0000000a.pkt"));
  }
  for (const std::string& f : test::FlowFileEntries(A.Outbound() + "139c04d2.flo")) {
    ASSERT_TRUE(MoveFile(f, C.Inbound() + JustFile(f)));
  }
  Run(C, {"ImportEchoMail", "PackMessageBases"});
  Run(C, {"PackMessageBases"});
  const std::string path = MsgBasePath(C.MsgBase("FIDOTEST"));
  EXPECT_EQ(test::JamBaseFaults(path), "");
  std::map<std::string, test::JamRawMsg> stored;
  for (const test::JamRawMsg& m : test::JamRawMessages(path)) stored[m.Field(6)] = m;
  for (const auto& [id, p] : want) {
    ASSERT_TRUE(stored.count(id)) << id << log;
    const test::JamRawMsg& m = stored[id];
    std::vector<std::string> lines = m.KludgeLines();
    lines.insert(lines.begin(), "AREA:FIDOTEST");
    std::vector<std::string> text = test::RawTextLines(m.text);
    lines.insert(lines.end(), text.begin(), text.end());
    same(p, Split(lines), {"5020/999"}, std::string(id) + " at C");
    EXPECT_EQ(m.Field(2), "Joe " + kUtf8.substr(0, 10));
    EXPECT_EQ(m.Field(3), "Nastya " + kCp866.substr(8, 5));
  }
}

}  // namespace
}  // namespace kelvo

namespace kelvo {
namespace {

// An AreaFix request from a point in an FSC-0048 packet is answered to the
// point: the reply names it in TOPT (INTL without points) and waits in the
// point's outbound directory.
TEST_F(HubTrafficTest, APointsAreaFixRequestIsAnsweredToThePoint) {
  std::vector<TEchoNodeRec> nodes = A.Nodes();
  for (TEchoNodeRec& n : nodes)
    if (n.Address.Point == 7) n.FixPassword = "PFIX";
  A.SetNodes(nodes);
  RawPacket pkt{kX, kA, "XPKT", {}};
  RawPacketMsg req = Msg(kX, kA, "PFIX", "\x01INTL 2:5020/999 2:5020/50\r\x01" "FMPT 7\r%LIST\r");
  req.to = "AreaFix";
  req.from = "Point Sysop";
  pkt.msgs.push_back(req);
  test::WriteFileBytes(A.Inbound() + "00000001.pkt", PacketBytes(pkt, Form::kFsc0048Point, 7));
  Run(A, {"ImportEchoMail"});
  const std::string dir = A.Outbound() + "139c0032.pnt/";
  std::vector<RawPacketMsg> got = Packets(dir);
  ASSERT_EQ(got.size(), 1u) << log;
  std::vector<std::string> lines = test::RawTextLines(got[0].text);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "\x01INTL 2:5020/50 2:5020/999"), lines.end()) << got[0].text;
  EXPECT_NE(std::find(lines.begin(), lines.end(), "\x01TOPT 7"), lines.end()) << got[0].text;
  EXPECT_EQ(got[0].to, "Point Sysop");
}

}  // namespace
}  // namespace kelvo
