// Echomail into its areas: duplicates, automatic creation of unknown
// areas, and which senders may bring mail into which areas.
#include <gtest/gtest.h>

#include "import_fixture.h"

namespace kelvo::test {
namespace {

// Puts packets into the inbound, runs the import over them and judges it by what it leaves: stored
// messages, area records, the log, the duplicate file and the inbound itself. Each test starts
// from one echo area linked to node 1, the uplink, and a netmail base whose tag is empty.
// Settings, bases, nodes and packets must all be in place before Run. Log lines are matched with
// their leading blanks.
class ImportAreasTest : public ImportTest {
 protected:
  void SetUp() override {
    ImportTest::SetUp();
    area = AddBase("TEST.AREA", "testarea");
    netmail = AddBase("", "netmail", ntNetMail);
    AddNode(1, kUplink);
    Link(area, {1});
  }
  TMsgBaseRec area, netmail;
};

TEST_F(ImportAreasTest, ASecondCopyIsADupeAndDroppedWithoutADupeBase) {
  Drop("a.pkt", {Echo("TEST.AREA", "Twice")}, From(kUplink), 20);
  Drop("b.pkt", {Echo("TEST.AREA", "Twice"), Echo("TEST.AREA", "Once")}, From(kUplink), 10);
  Run();
  // Three messages arrive, two of them the same: "Twice" is stored once and "Once" once, whichever
  // packet is tossed first.
  EXPECT_EQ(Messages(area).size(), 2u);
  EXPECT_TRUE(tree.LogHas("  Duplicate message found in TEST.AREA"));
  EXPECT_EQ(tree.ResultLine(), "Results: 2 echo, 0 net, 1 dupes, 0 tossed");
  // Eight bytes for each of the two stored messages; the dropped copy adds nothing.
  EXPECT_EQ(ReadFileBytes(tree.DataDir() + "echodupes.dat").size(), 16u);

  // The ring on disk remembers them for the next run.
  Drop("c.pkt", {Echo("TEST.AREA", "Once")}, From(kUplink));
  Run();
  EXPECT_EQ(Messages(area).size(), 2u);
}

TEST_F(ImportAreasTest, DupesGoToALocalDupeBaseWithTheirKludge) {
  TMsgBaseRec dupes = AddBase("", "dupes", ntLocal);
  tree.SetIni("[ImportEchoMail]\r\ndupe_msg_index=" + std::to_string(dupes.Index) + "\r\n");
  Drop("a.pkt", {Echo("TEST.AREA", "Twice"), Echo("TEST.AREA", "Twice")}, From(kUplink));
  Run();
  EXPECT_EQ(Messages(area).size(), 1u);
  std::vector<ReadMsg> d = Messages(dupes);
  ASSERT_EQ(d.size(), 1u);
  // The literal is split because D is a hex digit: "\x01DUPE" would take it into the escape.
  EXPECT_TRUE(d[0].HasLine("\x01" "DUPE TEST.AREA 2:500/1 2:500/10"));
  EXPECT_TRUE(d[0].HasLine("Twice"));
  EXPECT_EQ(tree.ResultLine(), "Results: 1 echo, 0 net, 1 dupes, 0 tossed");
}

TEST_F(ImportAreasTest, ADupeBaseThatIsNotLocalIsNotUsed) {
  TMsgBaseRec echo = AddBase("OTHER", "other");
  tree.SetIni("[ImportEchoMail]\r\ndupe_msg_index=" + std::to_string(echo.Index) + "\r\n");
  Drop("a.pkt", {Echo("TEST.AREA", "Twice"), Echo("TEST.AREA", "Twice")}, From(kUplink));
  Run();
  EXPECT_TRUE(tree.LogHas("  Dupe base (OTHER) must be local"));
  EXPECT_TRUE(Messages(echo).empty());
  // Refusing the base does not stop the toss: the second copy is dropped as if no dupe base were
  // set.
  EXPECT_EQ(Messages(area).size(), 1u);
}

TEST_F(ImportAreasTest, AutoCreateMakesTheAreaAndLinksTheSender) {
  // The key with an address in front carries this system's own address, 2:500/10, not the
  // sender's. acs_post has no such key, so its general value s30 applies.
  tree.SetIni("[ImportEchoMail]\r\nauto_create=true\r\nacs_read=s10\r\n2:500/10_acs_read=s20\r\n"
              "acs_post=s30\r\nmax_msgs=100\r\n");
  Drop("a.pkt", {Echo("NEW.AREA", "One"), Echo("NEW.AREA", "Two"), Echo("SUB/AREA", "Three")},
       From(kUplink));
  Run();
  TMsgBaseRec rec;
  ASSERT_TRUE(FindMsgBaseByTag("NEW.AREA", rec));
  EXPECT_EQ(rec.FileName.Str(), "new.area");
  EXPECT_EQ(rec.Name.Str(), "NEW.AREA");
  EXPECT_EQ(rec.NetType, ntEchoMail);
  EXPECT_EQ(int{rec.NetAddrIndex}, 1);
  EXPECT_EQ(rec.Path.Str(), Root() + "msgs/");
  EXPECT_EQ(rec.Origin.Str(), "Test BBS");
  EXPECT_EQ(rec.AcsRead.Str(), "s20");  // the address's own key wins
  EXPECT_EQ(rec.AcsPost.Str(), "s30");
  EXPECT_EQ(rec.AcsSysop.Str(), "s255");
  EXPECT_EQ(uint16_t{rec.MaxMsgs}, 100);
  EXPECT_EQ(rec.HeaderFile.Str(), "msghead");
  EXPECT_EQ(uint32_t{rec.Flags}, static_cast<uint32_t>(mbfUseAutoSig | mbfKillKludge));
  EXPECT_TRUE(IsLinked(rec, 1));
  // The second message must find the area that the first one created in the same run.
  EXPECT_EQ(Messages(rec).size(), 2u);
  EXPECT_TRUE(tree.LogHas("    Area NEW.AREA does not exist"));
  EXPECT_TRUE(tree.LogHas("    Created area NEW.AREA"));

  ASSERT_TRUE(FindMsgBaseByTag("SUB/AREA", rec));
  // The tag keeps its slash, but in a file name it would mean a directory, so it becomes an
  // underscore.
  EXPECT_EQ(rec.FileName.Str(), "sub_area");
  EXPECT_EQ(Messages(rec).size(), 1u);
}

TEST_F(ImportAreasTest, AutoCreateRefusesExistingFilesAndEmptyTags) {
  tree.SetIni("[ImportEchoMail]\r\nauto_create=true\r\n");
  // The file is in upper case and the tag in lower case, so the check for existing files has to
  // ignore case.
  WriteFileBytes(Root() + "msgs/OLD.jhr", "");
  FixtureMsg empty = Echo("", "No tag");
  Drop("a.pkt", {Echo("old", "One"), empty}, From(kUplink));
  Run();
  EXPECT_TRUE(tree.LogHas("    Skip create area; datafiles exist: OLD"));
  EXPECT_TRUE(tree.LogHas("    Area  does not exist"));
  TMsgBaseRec rec;
  EXPECT_FALSE(FindMsgBaseByTag("OLD", rec));
  // The netmail base has an empty tag too, and must not be found by it.
  EXPECT_FALSE(FindMsgBaseByTag("", rec));
  std::vector<TMsgBaseRec> all;
  ReadAllRecords(MsgBasesFileName(), &all);
  // Just the two bases from SetUp.
  EXPECT_EQ(all.size(), 2u);
  EXPECT_TRUE(InboundNames().empty());
}

TEST_F(ImportAreasTest, OnlyLinkedNodesBringEchomail) {
  // With creation on, BRAND.NEW can stay missing only because its sender is not configured.
  tree.SetIni("[ImportEchoMail]\r\nauto_create=true\r\n");
  AddNode(2, {2, 500, 2, 0});
  Drop("a.pkt", {Echo("TEST.AREA", "Not linked")}, From({2, 500, 2, 0}), 20);
  // An unconfigured node gets its netmail tossed, nothing else.
  Drop("b.pkt", {Echo("TEST.AREA", "Stranger"), Echo("BRAND.NEW", "Stranger new"),
                 Netmail(kUs, "Sysop", "Hello")},
       From({2, 500, 99, 0}), 10);
  Run();
  EXPECT_TRUE(Messages(area).empty());
  EXPECT_EQ(Messages(netmail).size(), 1u);
  TMsgBaseRec rec;
  EXPECT_FALSE(FindMsgBaseByTag("BRAND.NEW", rec));
  EXPECT_TRUE(tree.LogHas("  Skip echomail in TEST.AREA from 2:500/2: not linked to the area"));
  EXPECT_TRUE(tree.LogHas("  Skip echomail in TEST.AREA from 2:500/99: not a configured node"));
  EXPECT_TRUE(InboundNames().empty());
  // Refused echomail is not remembered, so the same message is no duplicate if it comes again once
  // the sender is linked.
  EXPECT_EQ(ReadFileBytes(tree.DataDir() + "echodupes.dat").size(), 0u);
}

}  // namespace
}  // namespace kelvo::test
