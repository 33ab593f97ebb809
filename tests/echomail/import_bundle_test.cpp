// Bundles in the inbound: the archive type from the sending node or the
// first bytes, and no packet of a bundle lost, whether it is tossed or
// refused.
#include <gtest/gtest.h>

#include <algorithm>

#include "data/archive.h"
#include "echomail/bundle_stage.h"
#include "echomail/inbound_files.h"
#include "import_fixture.h"

namespace kelvo::test {
namespace {

class ImportBundleTest : public ImportTest {
 protected:
  void SetUp() override {
    ImportTest::SetUp();
    area = AddBase("TEST.AREA", "testarea");
    AddNode(1, kUplink, "", 1, "ZIP");
    AddNode(2, {2, 500, 2, 0}, "PW2");
    Link(area, {1, 2});
    std::string bytes;
    for (auto [ext, pack, unpack] : {std::tuple{"ZIP", "zip -9 -j -q %1 %2", "unzip -o -j -qq -C %1 %2 -d %3"},
                                     std::tuple{"ARJ", "arj a -e -i -y %1 %2", "arj e -i -y %1 %3 %2"}}) {
      TArchiveRec a{};
      a.OSType = kArcOsThis;
      a.Active = 1;
      a.Ext = ext;
      a.PackCmd = pack;
      a.UnpackCmd = unpack;
      bytes.append(reinterpret_cast<const char*>(&a), sizeof a);
    }
    WriteFileBytes(ArchiversFileName(), bytes);
    MakeDirs(Root() + "work");
  }
  // A bundle in the inbound made by command (run in the work directory
  // holding the packets) from packets name -> bytes.
  std::string Bundle(const std::string& name, const std::string& command,
                     const std::vector<std::pair<std::string, std::string>>& packets) {
    std::string work = Root() + "work/";
    RunShell("rm -f " + work + "*");
    std::string files;
    for (const auto& [file, bytes] : packets) {
      WriteFileBytes(work + file, bytes);
      files += " " + file;
    }
    std::string out;
    EXPECT_EQ(RunShell("cd " + work + " && " + command + " " + Inbound() + name + files + " >/dev/null", &out), 0)
        << out;
    return Inbound() + name;
  }
  TMsgBaseRec area;
};

TEST_F(ImportBundleTest, ArchiveSignatures) {
  struct Case {
    std::string bytes;
    char sig;
  } cases[] = {{"Rar!\x1a", 'R'}, {"PK\x03\x04", 'Z'}, {"xx-lh5-", 'L'}, {"xx-lz4", 'L'},
               {"\x60\xEA\x29\x00", 'A'}, {"rar!!", '?'}, {"P", '?'}, {"", '?'}};
  for (const Case& c : cases) {
    WriteFileBytes(Root() + "sig", c.bytes);
    EXPECT_EQ(ArchiveSignature(Root() + "sig"), c.sig) << c.bytes;
  }
  EXPECT_EQ(ArchiveSignature(Root() + "missing"), '?');
  EXPECT_EQ(ArchiveSignature(""), '?');
}

TEST_F(ImportBundleTest, TheSendersArcTypeWinsOverTheFirstBytes) {
  // A ZIP behind other bytes (as a self-extracting archive is): only the
  // node's ArcType tells that it is one.
  Bundle("0000fff7.mo0", "zip -j -q", {{"one.pkt", PacketBytes({Echo("TEST.AREA", "Zipped")}, From(kUplink))}});
  std::string zipped = ReadFileBytes(Inbound() + "0000fff7.mo0");
  WriteFileBytes(Inbound() + "0000fff7.mo0", "MZ stub " + zipped);
  Run();
  EXPECT_EQ(Messages(area).size(), 1u);
  EXPECT_TRUE(InboundNames().empty());
}

TEST_F(ImportBundleTest, UnknownSendersBundlesByTheirFirstBytes) {
  Bundle("12345678.tu1", "zip -j -q", {{"two.pkt", PacketBytes({Echo("TEST.AREA", "By PK")}, From({2, 500, 2, 0}, "PW2"))}});
  Bundle("12345678.we2", "arj a -e -i -y", {{"three.pkt", PacketBytes({Echo("TEST.AREA", "By ARJ")}, From({2, 500, 2, 0}, "PW2"))}});
  WriteFileBytes(Inbound() + "12345678.th3", "no archive at all");
  Run();
  EXPECT_EQ(Messages(area).size(), 2u);
  EXPECT_FALSE(FileExist(Inbound() + "12345678.tu1"));
  EXPECT_FALSE(FileExist(Inbound() + "12345678.we2"));
  EXPECT_TRUE(FileExist(Inbound() + "12345678.th3"));
  EXPECT_TRUE(tree.LogHas("  Cannot find arctype for 12345678.th3; skipping"));
}

// Bundles made on DOS name their packets in upper case, and some of them
// in upper case too; arj matches member names by case.
TEST_F(ImportBundleTest, PacketsAndBundlesNamedInUpperCase) {
  Bundle("12345678.WE2", "arj a -e -i -y",
         {{"THREE.PKT", PacketBytes({Echo("TEST.AREA", "By ARJ")}, From({2, 500, 2, 0}, "PW2"))}});
  Bundle("0000FFF7.SU1", "zip -j -q",
         {{"FOUR.PKT", PacketBytes({Echo("TEST.AREA", "By ZIP")}, From(kUplink))}});
  // One bundle with both kinds: arj gives each only to its own mask.
  Bundle("12345678.WE3", "arj a -e -i -y",
         {{"five.pkt", PacketBytes({Echo("TEST.AREA", "Lower")}, From({2, 500, 2, 0}, "PW2"))},
          {"SIX.PKT", PacketBytes({Echo("TEST.AREA", "Upper")}, From({2, 500, 2, 0}, "PW2"))}});
  Run();
  std::vector<std::string> subjects;
  for (const ReadMsg& m : Messages(area)) subjects.push_back(m.subject);
  std::sort(subjects.begin(), subjects.end());
  EXPECT_EQ(subjects, (std::vector<std::string>{"About By ARJ", "About By ZIP", "About Lower",
                                                "About Upper"}));
  EXPECT_TRUE(InboundNames().empty()) << testing::PrintToString(tree.LogTexts());
  EXPECT_TRUE(ListDirectory(Root() + "inbundle/").empty());
}

TEST_F(ImportBundleTest, ABundleWithoutPacketsStays) {
  WriteFileBytes(Inbound() + "0000fff7.fr0", "PK but broken");
  Run();
  EXPECT_TRUE(FileExist(Inbound() + "0000fff7.fr0"));
  EXPECT_TRUE(tree.LogHas("  Unable to extract bundle; skipping"));
}

TEST_F(ImportBundleTest, RefusedPacketsOfABundleStayInTheInbound) {
  // The inbound holds a packet of the same name already.
  std::string waiting = PacketBytes({Echo("TEST.AREA", "Waiting")}, From({2, 500, 2, 0}, "WRONG"));
  Drop("bad.pkt", {Echo("TEST.AREA", "Waiting")}, From({2, 500, 2, 0}, "WRONG"));
  std::string refused = PacketBytes({Echo("TEST.AREA", "Refused")}, From({2, 500, 2, 0}, "NOPE"));
  Bundle("0000fff7.sa0", "zip -j -q",
         {{"good.pkt", PacketBytes({Echo("TEST.AREA", "Good")}, From(kUplink))}, {"bad.pkt", refused}});
  Run();
  std::vector<ReadMsg> msgs = Messages(area);
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].subject, "About Good");
  EXPECT_FALSE(FileExist(Inbound() + "0000fff7.sa0"));
  std::vector<std::string> names = InboundNames();
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(ReadFileBytes(Inbound() + "bad.pkt"), waiting);
  std::string kept = names[0] == "bad.pkt" ? names[1] : names[0];
  EXPECT_EQ(ReadFileBytes(Inbound() + kept), refused);
  EXPECT_TRUE(tree.LogHas("  bad.pkt of 0000fff7.sa0 stays in " + Inbound() + " as " + kept));
  EXPECT_TRUE(ListDirectory(Root() + "inbundle/").empty());
}

// Blanks are characters of a name like any other: a bundle "a b.mo0" and
// its packet "sp ace.pkt" are tossed, and so is a loose "c d.pkt".
TEST_F(ImportBundleTest, NamesWithBlanksAreWhole) {
  const std::string work = Root() + "work/";
  WriteFileBytes(work + "sp ace.pkt", PacketBytes({Echo("TEST.AREA", "Bundled")}, From(kUplink)));
  std::string out;
  ASSERT_EQ(RunShell("cd '" + work + "' && zip -j -q '" + Inbound() + "a b.mo0' 'sp ace.pkt'", &out),
            0)
      << out;
  WriteFileBytes(Inbound() + "c d.pkt", PacketBytes({Echo("TEST.AREA", "Loose")}, From(kUplink)));
  Run();
  std::vector<ReadMsg> msgs = Messages(area);
  ASSERT_EQ(msgs.size(), 2u);
  EXPECT_TRUE(InboundNames().empty());
  EXPECT_TRUE(ListDirectory(Root() + "inbundle/").empty());
}

// A stage that a stopped run left marked names its bundle with the
// bundle's size and time. Only that very bundle goes at the next start (the
// run stopped between the mark and the delete); a new bundle that the
// sender gave the same name since is unpacked once the stage is tossed, and
// so is whatever has the name of a stage marked by an earlier version, with
// the name alone.
TEST_F(ImportBundleTest, AStageLeftBehindDeletesOnlyItsOwnBundle) {
  struct Case {
    const char* what;
    bool new_bundle, name_only;
    std::vector<std::string> want;
  } cases[] = {
      {"its own bundle", false, false, {"About Left"}},
      {"a new bundle", true, false, {"About Left", "About Newly arrived"}},
      {"a marker of the name alone", true, true, {"About Left", "About Newly arrived"}},
  };
  const std::string stage = Root() + "inbundle/0000fff7.mo0/";
  const std::string name = Inbound() + "0000fff7.mo0";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunShell("cd '" + Root() + "' && rm -rf msgs/testarea.j* inbound/* inbundle data/echodupes.dat");
    const std::string left = PacketBytes({Echo("TEST.AREA", "Left")}, From(kUplink));
    Bundle("0000fff7.mo0", "zip -j -q", {{"left.pkt", left}});
    MakeDirs(stage);
    WriteFileBytes(stage + "left.pkt", left);
    ASSERT_TRUE(MarkBundleStage(stage, name));
    if (c.name_only) WriteFileBytes(stage + "bundle.ok", name + "\r\n");
    if (c.new_bundle) {
      (void)DeleteFile(name);
      Bundle("0000fff7.mo0", "zip -j -q",
             {{"new.pkt", PacketBytes({Echo("TEST.AREA", "Newly arrived")}, From(kUplink))}});
    }
    Run();
    std::vector<std::string> subjects;
    for (const ReadMsg& m : Messages(area)) subjects.push_back(m.subject);
    EXPECT_EQ(subjects, c.want);
    EXPECT_TRUE(InboundNames().empty());
    EXPECT_TRUE(ListDirectory(Root() + "inbundle/").empty());
  }
}

}  // namespace
}  // namespace kelvo::test
