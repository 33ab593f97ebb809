// The BBS holds one of its lists (mbases.dat, fbases.dat, echonode.dat, a
// link file) past the retries while a run needs it: what needed the list
// waits for the next run, and nothing is made from a list taken for empty.
// (A toss with auto-create while the BBS held mbases.dat for 5 s took its
// known areas for unknown and appended GENERAL, CHAT and TECH again, one of
// them with Index 0; a netmail found no netmail base and was dropped.)
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "common/strings.h"
#include "echomail/import_fixture.h"
#include "robust/run_tree.h"
#include "support/listing_check.h"
#include "support/lock_holder.h"
#include "support/tic_tree.h"

namespace kelvo::test {
namespace {

class BusyBaseListTest : public ImportTest {
 protected:
  void SetUp() override {
    ImportTest::SetUp();
    AddNode(1, kUplink);
    for (const char* tag : {"GENERAL", "CHAT", "TECH"}) {
      Link(AddBase(tag, LowerCase(tag)), {1});
    }
    AddBase("", "netmail", ntNetMail);
    Drop("a.pkt",
         {Echo("GENERAL", "One"), Echo("CHAT", "Two"), Echo("TECH", "Three"), Echo("NEW", "Four"),
          Netmail(kUs, "Sysop", "Five")},
         From(kUplink));
    run.SetRunIni({"ImportEchoMail"}, "[ImportEchoMail]\r\nauto_create=true\r\n");
    run.WriteConfig();
  }
  // The tags and indexes of mbases.dat, in file order.
  std::vector<std::string> Bases() {
    std::vector<TMsgBaseRec> records;
    EXPECT_TRUE(ReadAllRecords(MsgBasesFileName(), &records));
    std::vector<std::string> bases;
    for (const TMsgBaseRec& r : records) bases.push_back(r.EchoTag.Str() + " " + std::to_string(r.Index));
    return bases;
  }

  RunTree run{tree.Root()};
};

TEST_F(BusyBaseListTest, AnAreaListHeldPastTheRetriesMakesTheMailWait) {
  {
    LockHolder bbs(MsgBasesFileName(), true, 5);
    ASSERT_TRUE(bbs.Held());
    KelvoRun held = run.Run();
    EXPECT_EQ(held.status, 0) << held.out;
    bbs.Wait();
  }
  const std::vector<std::string> known = {"GENERAL 0", "CHAT 1", "TECH 2", " 3"};
  std::vector<std::string> bases = Bases();
  ASSERT_GE(bases.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(bases.begin(), bases.begin() + 4), known);
  EXPECT_LE(bases.size(), 5u) << "no area is added twice";
  EXPECT_NE(run.KelvoLog().find("Cannot read " + MsgBasesFileName()), std::string::npos);

  KelvoRun again = run.Run();
  EXPECT_EQ(again.status, 0) << again.out << run.KelvoLog();
  EXPECT_EQ(Bases(), (std::vector<std::string>{"GENERAL 0", "CHAT 1", "TECH 2", " 3", "NEW 4"}));
  std::vector<TMsgBaseRec> records;
  ASSERT_TRUE(ReadAllRecords(MsgBasesFileName(), &records));
  for (const TMsgBaseRec& base : records) {
    EXPECT_EQ(Messages(base).size(), 1u) << base.EchoTag.Str();
  }
  EXPECT_TRUE(InboundNames().empty());
}

// The toss of a file echo needs three lists and the base's link file; any
// of them unreadable leaves the pair in the inbound, and the next run
// tosses it. (A node list taken for empty made the uplink a stranger: its
// pair went to bad/; a base list taken for empty created the area again.)
TEST(BusyTicListsTest, AListThatCannotBeReadLeavesThePairForTheNextRun) {
  for (const char* list : {"fbases.dat", "echonode.dat", "testecho.lnk", "testecho.dfx"}) {
    SCOPED_TRACE(list);
    TicTree tic;
    MakeDirs(tic.root / "logs");
    Config.LogsPath = tic.root / "logs/";
    tic.WriteInbound("A.ZIP", "first");
    tic.WriteTic("a.tic", tic.TicFor("A.ZIP"));
    tic.WriteInbound("B.ZIP", "second");
    tic.WriteTic("b.tic", ReplaceAll(tic.TicFor("B.ZIP"), "Area TESTECHO", "Area NEWECHO"));
    RunTree run(tic.root.Path());
    run.SetRunIni({"FileToss"},
                  "[FileToss]\r\nbad_dir=" + tic.bad + "\r\ndir_prefix=" + tic.files + "\r\n");
    run.WriteConfig();
    KelvoRun held = run.Run(std::string("instant_sleep,fail_open:") + list + ":5");
    EXPECT_EQ(held.status, 0) << held.out;
    EXPECT_NE(run.KelvoLog().find("Cannot read "), std::string::npos) << run.KelvoLog();
    EXPECT_TRUE(ListDirectory(tic.bad).empty()) << run.KelvoLog();
    EXPECT_TRUE(FileExist(tic.in + "a.tic")) << run.KelvoLog();
    // The pair for the new area is tossed when only the old area's files
    // are held.
    const bool base_files = std::string(list).rfind("testecho", 0) == 0;
    EXPECT_EQ(tic.Bases().size(), base_files ? 2u : 1u);

    KelvoRun again = run.Run();
    EXPECT_EQ(again.status, 0) << again.out;
    EXPECT_TRUE(ListDirectory(tic.in).empty()) << run.KelvoLog();
    EXPECT_TRUE(ListDirectory(tic.bad).empty()) << run.KelvoLog();
    std::vector<std::string> tags;
    for (const TFileBaseRec& b : tic.Bases()) tags.push_back(b.EchoTag.Str() + " " + std::to_string(b.Index));
    EXPECT_EQ(tags, (std::vector<std::string>{"TESTECHO 7", "NEWECHO 1"}));
    EXPECT_EQ(ListedNames(tic.base), std::vector<std::string>{"A.ZIP: None"});
    EXPECT_EQ(ListingFaults(tic.base), "");
    for (const std::string& box : {tic.box_a, tic.box_b}) {
      EXPECT_TRUE(FileExist(box + "A.ZIP") && FileExist(box + "A.tic")) << box;
    }
  }
}

}  // namespace
}  // namespace kelvo::test
