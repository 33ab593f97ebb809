// Refused mail is kept, never dropped unseen: echomail for an unknown area,
// from a sender that is not configured or not linked, netmail without a
// route or a netmail base. Without a bad-mail base each goes into a packet
// of its own in "bad/" beside the inbound, holding the message's bytes as
// they came, which tosses again once the sysop has mended what was wrong;
// with one, into that base whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "echomail/pkt_reader.h"
#include "import_fixture.h"

namespace kelvo::test {
namespace {

class ImportBadTest : public ImportTest {
 protected:
  void SetUp() override {
    ImportTest::SetUp();
    area = AddBase("TEST.AREA", "testarea");
    other = AddBase("OTHER", "other");
    netmail = AddBase("", "netmail", ntNetMail);
    AddNode(1, kUplink, "SECRET");
    Link(area, {1});
  }
  std::string BadDir() const { return Root() + "bad/"; }
  std::vector<std::string> BadFiles() {
    std::vector<std::string> names;
    if (!DirExists(BadDir())) return names;
    for (const DirEntry& e : ListDirectory(BadDir())) names.push_back(e.name);
    std::sort(names.begin(), names.end());
    return names;
  }
  TMsgBaseRec area, other, netmail;
};

TEST_F(ImportBadTest, RefusedMessagesWaitInPacketsOfTheirOwnAndTossAgain) {
  const TNetAddress stranger{2, 500, 77, 0};
  const std::vector<FixtureMsg> from_uplink = {
      Echo("NOWHERE", "Unknown area"), Echo("OTHER", "Not linked"),
      Netmail({2, 999, 1, 0}, "Lost Lou", "No route"), Echo("TEST.AREA", "Fine")};
  Drop("a.pkt", from_uplink, From(kUplink, "SECRET"), 20);
  Drop("b.pkt", {Echo("TEST.AREA", "From a stranger")}, From(stranger), 10);
  Run();
  EXPECT_TRUE(InboundNames().empty());
  EXPECT_EQ(Subjects(area), std::vector<std::string>{"About Fine"});
  for (const char* line : {"  No netmail route Lost Lou@2:999/1", "    Area NOWHERE does not exist",
                           "  Skip echomail in OTHER from 2:500/1: not linked to the area",
                           "  Skip echomail in TEST.AREA from 2:500/77: not a configured node",
                           "  4 refused message(s) kept for a look (see above)"})
    EXPECT_TRUE(tree.LogHas(line)) << line;

  // Each packet: from the sender to us with its password, type 2+, and
  // after the header the message's bytes exactly as they came.
  std::vector<std::string> kept;
  for (const FixtureMsg& m : from_uplink)
    if (m.subject != "About Fine") kept.push_back(MessageBytes(m));
  kept.push_back(MessageBytes(Echo("TEST.AREA", "From a stranger")));
  std::vector<std::string> files = BadFiles();
  ASSERT_EQ(files.size(), 4u);
  std::vector<std::string> found;
  for (const std::string& f : files) {
    EXPECT_EQ(f.size(), 12u) << f;
    EXPECT_EQ(JustExt(f), "pkt");
    const std::string bytes = ReadFileBytes(BadDir() + f);
    ASSERT_GT(bytes.size(), 60u);
    EXPECT_EQ(bytes.substr(bytes.size() - 2), std::string(2, '\0'));
    found.push_back(bytes.substr(58, bytes.size() - 60));
    TPKTReader r;
    ASSERT_TRUE(r.OpenPacket(BadDir() + f));
    EXPECT_EQ(r.PktHeader.CapWord, 0x0001);
    EXPECT_EQ(r.PktHeader.CapWordCopy, 0x0100);
    EXPECT_EQ(r.PktDest, kUs);
    EXPECT_TRUE(r.PktOrig == kUplink || r.PktOrig == stranger) << AddrToStr(r.PktOrig);
    EXPECT_EQ(r.PktPass, r.PktOrig == kUplink ? "SECRET" : "");
  }
  std::sort(kept.begin(), kept.end());
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, kept);

  // The sysop mends the configuration and puts them back: all are tossed.
  TMsgBaseRec nowhere = AddBase("NOWHERE", "nowhere");
  Link(nowhere, {1});
  Link(other, {1});
  AddNode(2, stranger);
  Link(area, {2});
  AddNode(3, {2, 999, 1, 0});
  for (const std::string& f : files)
    ASSERT_TRUE(MoveFile(BadDir() + f, Inbound() + f));
  Run();
  EXPECT_TRUE(InboundNames().empty());
  EXPECT_TRUE(BadFiles().empty());
  EXPECT_EQ(Subjects(area), (std::vector<std::string>{"About Fine", "About From a stranger"}));
  EXPECT_EQ(Subjects(other), std::vector<std::string>{"About Not linked"});
  EXPECT_EQ(Subjects(nowhere), std::vector<std::string>{"About Unknown area"});
  EXPECT_TRUE(tree.LogHas("  Route (2:500/1 to 2:999/1) via 2:999/1"));
}

// A toss that reads its packets ahead on a thread of its own keeps a
// refused message's own bytes too, not those of wherever its reader stands.
TEST_F(ImportBadTest, ARefusedMessageReadAheadIsKeptWhole) {
  tree.SetIni("[ImportEchoMail]\r\nthreads=4\r\n");
  const FixtureMsg lost = Echo("NOWHERE", "Unknown area");
  Drop("a.pkt", {Echo("TEST.AREA", "Fine"), lost, Echo("TEST.AREA", "Also fine")}, From(kUplink, "SECRET"));
  Run();
  EXPECT_TRUE(InboundNames().empty());
  EXPECT_EQ(Subjects(area), (std::vector<std::string>{"About Also fine", "About Fine"}));
  std::vector<std::string> files = BadFiles();
  ASSERT_EQ(files.size(), 1u);
  const std::string bytes = ReadFileBytes(BadDir() + files[0]);
  ASSERT_GT(bytes.size(), 60u);
  EXPECT_EQ(bytes.substr(58, bytes.size() - 60), MessageBytes(lost));
}

// With a bad-mail base the refused messages are stored there whole (the
// SEEN-BY kept even with strip_seenby), with a kludge naming their area,
// packet and reason; a base that is not local is not used.
TEST_F(ImportBadTest, ABadMailBaseKeepsThemWhole) {
  TMsgBaseRec bad = AddBase("", "badmail", ntLocal);
  tree.SetIni("[ImportEchoMail]\r\nstrip_seenby=true\r\nbad_msg_index=" + std::to_string(bad.Index) + "\r\n");
  FixtureMsg echo = Echo("NOWHERE", "Unknown area");
  FixtureMsg net = Netmail({2, 999, 1, 0}, "Lost Lou", "No route");
  net.text = "\x01INTL 2:999/1 2:500/1\r\x01" "FMPT 4\rNo route\r";
  Drop("a.pkt", {echo, net, Echo("TEST.AREA", "Fine")}, From(kUplink, "SECRET"));
  Run();
  EXPECT_TRUE(InboundNames().empty());
  EXPECT_TRUE(BadFiles().empty());
  std::vector<ReadMsg> kept = Messages(bad);
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].subject, "About Unknown area");
  EXPECT_EQ(kept[0].lines, (std::vector<std::string>{
                               "\x01" "BAD NOWHERE 2:500/1 2:500/10 unknown area", "\x01MSGID: 2:500/1 107373",
                               "\x01SEEN-BY: 500/1 10", "\x01PATH: 500/1", "Unknown area", "--- test",
                               " * Origin: Uplink (2:500/1)"}));
  EXPECT_EQ(kept[1].subject, "Netmail No route");
  EXPECT_TRUE(kept[1].HasLine("\x01" "BAD NETMAIL 2:500/1 2:500/10 no route"));
  EXPECT_EQ(kept[1].orig, (TNetAddress{2, 500, 1, 4}));
  EXPECT_EQ(kept[1].dest, (TNetAddress{2, 999, 1, 0}));
  // The stored one went through strip_seenby as always.
  ASSERT_EQ(Messages(area).size(), 1u);
  EXPECT_FALSE(Messages(area)[0].HasLine("\x01SEEN-BY: 500/1 10"));

  tree.SetIni("[ImportEchoMail]\r\nbad_msg_index=" + std::to_string(area.Index) + "\r\n");
  Drop("b.pkt", {Echo("NOWHERE", "Again")}, From(kUplink, "SECRET"));
  Run();
  EXPECT_TRUE(tree.LogHas("  Bad mail base (TEST.AREA) must be local; refused mail goes to " + BadDir()));
  EXPECT_EQ(BadFiles().size(), 1u);
}

}  // namespace
}  // namespace kelvo::test
