// crashmail as the uplink and as a downlink: messages that crashwrite
// writes and crashmail posts reach this system as crashmail forwards them
// (raw packets, or ZIP bundles), are stored once, and are forwarded to a
// second crashmail system that finds this system in SEEN-BY and PATH.
#include <gtest/gtest.h>

#include <map>

#include "common/strings.h"
#include "data/archive.h"
#include "import_fixture.h"
#include "support/peer_process.h"
#include "support/pkt_read.h"

namespace kelvo::test {
namespace {

// One crashmail system in a directory of its own.
class Crashmail {
 public:
  // Every area is exported to link (this system unless said otherwise).
  Crashmail(const std::string& dir, const std::string& aka, const std::string& node_line,
            const std::vector<std::string>& areas, const std::string& link = "2:500/10")
      : Dir(dir) {
    for (const char* d : {"in", "out", "tmp", "pkt", "msg", "post"}) MakeDirs(Dir + d);
    std::string prefs =
        "SYSOP \"Sysop\"\nLOGFILE \"" + Dir + "crashmail.log\"\nLOGLEVEL 3\n"
        "DUPEFILE \"" + Dir + "dupes\" 200\nDUPEMODE BAD\n"
        "INBOUND \"" + Dir + "in\"\nOUTBOUND \"" + Dir + "out\"\nTEMPDIR \"" + Dir + "tmp\"\n"
        "CREATEPKTDIR \"" + Dir + "pkt\"\nPACKETDIR \"" + Dir + "out\"\nSTATSFILE \"" + Dir + "stats\"\n"
        "IMPORTSEENBY\nCHECKPKTDEST\n"
        "PACKER \"ZIP\" \"zip -j %a %f\" \"unzip -j -o %a\" \"PK\"\n"
        "AKA " + aka + "\nDOMAIN \"fidonet\"\n" + node_line + "\n"
        "NETMAIL \"NETMAIL\" " + aka + " JAM \"" + Dir + "msg/netmail\"\n"
        "AREA \"BAD\" " + aka + " JAM \"" + Dir + "msg/bad\"\n";
    for (const std::string& a : areas)
      prefs += "AREA \"" + a + "\" " + aka + " JAM \"" + Dir + "msg/" + LowerCase(a) + "\"\nEXPORT " + link + "\n";
    WriteFileBytes(Dir + "crashmail.prefs", prefs);
    WriteFileBytes(Dir + "text.txt", "Line one of the text\nLine two\n");
  }
  // Writes an echomail message with crashwrite, for PostAll.
  void Write(const std::string& area, const std::string& subject) {
    // crashwrite names packets and MSGIDs by the second: each packet is
    // written alone and renamed at once, and without a MSGID (crashmail
    // would take messages of one MSGID for duplicates).
    std::string out;
    ASSERT_EQ(RunShell("cd " + Dir + " && mkdir -p w && timeout 30 crashwrite DIR " + Dir + "w TEXT text.txt "
                       "FROMNAME 'Joe B' FROMADDR 2:500/1 TONAME All TOADDR 2:500/1 SUBJECT '" + subject +
                       "' AREA " + area + " NOMSGID ORIGIN 'The uplink' PKTFROMADDR 2:500/1 PKTTOADDR 2:500/1 && "
                       "mv w/*.pkt post/" + IntToHex(0x1000 + ++written, 8) + ".pkt", &out), 0)
        << out;
  }
  // crashmail posts what was written as its own, forwarding it to its links.
  void PostAll() { ASSERT_EQ(Run("TOSSDIR " + Dir + "post NOSECURITY"), 0); }
  int Run(const std::string& args) {
    std::string out;
    int rc = RunShell("cd " + Dir + " && timeout 60 crashmail SETTINGS " + Dir + "crashmail.prefs " + args, &out);
    EXPECT_EQ(rc, 0) << out;
    return rc;
  }
  // Plays the mailer: the files the flow file for node lists go into dest.
  int Deliver(const std::string& flow, const std::string& dest) {
    int files = 0;
    for (const std::string& f : FlowFileEntries(flow)) {
      EXPECT_TRUE(MoveFile(f, dest + JustFile(f))) << f;
      ++files;
    }
    (void)DeleteFile(flow);
    return files;
  }
  std::string Dir;
  int written = 0;
};

class ImportCrashmailTest : public ImportTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    ImportTest::SetUp();
    ASSERT_TRUE(HaveProgram("crashmail") && HaveProgram("crashwrite"))
        << "crashmail is not installed (./kelvo.sh test installs it)";
    testarea = AddBase("TESTAREA", "testarea");
    second = AddBase("SECOND", "second");
    AddNode(1, kUplink, "SECRET");
    AddNode(2, kDownlink, "DOWNPW");
    Link(testarea, {1, 2});
    Link(second, {1, 2});
    TArchiveRec zip{};
    zip.OSType = kArcOsThis;
    zip.Active = 1;
    zip.Ext = "ZIP";
    zip.PackCmd = "zip -9 -j -q %1 %2";
    zip.UnpackCmd = "unzip -o -j -qq -C %1 %2 -d %3";
    WriteFileBytes(ArchiversFileName(), std::string(reinterpret_cast<const char*>(&zip), sizeof zip));
  }
  TMsgBaseRec testarea, second;
};

TEST_P(ImportCrashmailTest, MailFromCrashmailIsStoredOnceAndForwardedToTheNextCrashmail) {
  std::string packer = GetParam();
  Crashmail b(Root() + "b/", "2:500/1", "NODE 2:500/10 \"" + packer + "\" \"SECRET\"", {"TESTAREA", "SECOND"});
  Crashmail c(Root() + "c/", "2:500/20", "NODE 2:500/10 \"\" \"DOWNPW\"", {"TESTAREA", "SECOND"});
  const std::map<std::string, std::vector<std::string>> posted = {
      {"TESTAREA", {"First of three", "Second of three", "Third of three"}},
      {"SECOND", {"One of two", "Two of two"}}};
  for (const auto& [area, subjects] : posted)
    for (const std::string& s : subjects) b.Write(area, s);
  b.PostAll();
  ASSERT_GT(b.Deliver(b.Dir + "out/01f4000a.flo", Inbound()), 0);
  std::vector<std::string> arrived = InboundNames();
  ASSERT_FALSE(arrived.empty());
  if (!packer.empty()) {
    EXPECT_EQ(arrived[0].find(".pkt"), std::string::npos) << arrived[0];
  }

  Run();
  // Nothing lost: every message is stored once, nothing waits.
  EXPECT_TRUE(InboundNames().empty());
  for (const auto& [base, area] : {std::pair{testarea, "TESTAREA"}, std::pair{second, "SECOND"}}) {
    std::vector<std::string> subjects;
    for (const ReadMsg& m : Messages(base)) subjects.push_back(m.subject);
    std::sort(subjects.begin(), subjects.end());
    std::vector<std::string> want = posted.at(area);
    std::sort(want.begin(), want.end());
    EXPECT_EQ(subjects, want) << area;
  }
  EXPECT_EQ(tree.ResultLine(), "Results: 5 echo, 0 net, 0 dupes, 5 tossed");

  // The downlink's crashmail tosses what was forwarded to it.
  ASSERT_GT(c.Deliver(Root() + "fidonet/01f40014.flo", c.Dir + "in/"), 0);
  ASSERT_EQ(c.Run("TOSS"), 0);
  EXPECT_TRUE(ReadJamBase(c.Dir + "msg/bad", JamWalk::kEveryNumber).empty()) << ReadFileBytes(c.Dir + "crashmail.log");
  int seen = 0;
  for (const auto& [area, subjects] : posted) {
    std::vector<ReadMsg> msgs = ReadJamBase(c.Dir + "msg/" + LowerCase(area), JamWalk::kEveryNumber);
    ASSERT_EQ(msgs.size(), subjects.size()) << area << ReadFileBytes(c.Dir + "crashmail.log");
    for (const ReadMsg& m : msgs) {
      EXPECT_TRUE(m.HasLine("\x01SEEN-BY: 500/1 10 20")) << m.subject;
      EXPECT_TRUE(m.HasLine("\x01PATH: 500/1 10 20")) << m.subject;
      EXPECT_TRUE(m.HasLine("Line one of the text")) << m.subject;
      ++seen;
    }
  }
  EXPECT_EQ(seen, 5);
}

INSTANTIATE_TEST_SUITE_P(RawAndZip, ImportCrashmailTest, ::testing::Values("", "ZIP"),
                         [](const auto& info) { return std::string(info.param[0] ? "Zip" : "Raw"); });

// A message that crashmail sends for an area this system does not carry is
// kept in "bad/" in a packet that crashmail itself, set up as this system,
// tosses into that area: the packet is whole and addressed as it came.
class CrashmailBadTest : public ImportCrashmailTest {};

TEST_F(CrashmailBadTest, ARefusedMessageIsKeptInAPacketCrashmailTosses) {
  Crashmail b(Root() + "b/", "2:500/1", "NODE 2:500/10 \"\" \"SECRET\"", {"TESTAREA", "NEWAREA"});
  b.Write("TESTAREA", "Carried here");
  b.Write("NEWAREA", "Not carried here");
  b.PostAll();
  ASSERT_GT(b.Deliver(b.Dir + "out/01f4000a.flo", Inbound()), 0);
  Run();
  EXPECT_TRUE(InboundNames().empty());
  ASSERT_EQ(Messages(testarea).size(), 1u);
  EXPECT_TRUE(tree.LogHas("    Area NEWAREA does not exist"));
  std::vector<std::string> bad;
  for (const DirEntry& e : ListDirectory(Root() + "bad/")) bad.push_back(e.name);
  ASSERT_EQ(bad.size(), 1u);

  // crashmail in our place, with the uplink linked to NEWAREA.
  Crashmail us(Root() + "us/", "2:500/10", "NODE 2:500/1 \"\" \"SECRET\"", {"NEWAREA"}, "2:500/1");
  ASSERT_TRUE(CopyFile(Root() + "bad/" + bad[0], us.Dir + "in/" + bad[0], false));
  ASSERT_EQ(us.Run("TOSS"), 0);
  EXPECT_TRUE(ReadJamBase(us.Dir + "msg/bad", JamWalk::kEveryNumber).empty()) << ReadFileBytes(us.Dir + "crashmail.log");
  std::vector<ReadMsg> tossed = ReadJamBase(us.Dir + "msg/newarea", JamWalk::kEveryNumber);
  ASSERT_EQ(tossed.size(), 1u) << ReadFileBytes(us.Dir + "crashmail.log");
  EXPECT_EQ(tossed[0].subject, "Not carried here");
  EXPECT_TRUE(tossed[0].HasLine("Line one of the text"));
  EXPECT_TRUE(tossed[0].HasLine("\x01SEEN-BY: 500/1 10")) << "as B sent it";
  // B's PATH, which crashmail's toss carries on with its own address.
  EXPECT_TRUE(tossed[0].HasLine("\x01PATH: 500/1 10")) << ::testing::PrintToString(tossed[0].lines);
}

}  // namespace
}  // namespace kelvo::test
