// The two imports that make message base records: from an echo list and
// from JAM bases found on disk.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "msgbase/msg_tree.h"
#include "app/processes.h"

namespace kelvo::test {
namespace {

// Each test lays out files and existing base records in a temporary tree, sets the INI text where
// it needs one, and calls an import. The imports take no arguments: they work from the global
// Config, the INI text and the disk, so all of that must be in place before the call. Results are
// read back from the process log and the record file. Repeated imports in one test show that areas
// with a record are not added twice.
class ImportMsgBasesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Config.NetAddress[0] = {2, 5020, 999, 0};
    Config.NetAddress[1] = {2, 5020, 999, 1};
    Config.Origin = "The sample BBS";
    const uint8_t colours[5] = {7, 15, 11, 14, 10};
    std::memcpy(Config.MsgColors, colours, 5);
  }
  // Reads the record file anew at each call, so a vector taken before an import does not show what
  // it added.
  std::vector<TMsgBaseRec> Bases() {
    std::vector<TMsgBaseRec> all;
    ReadAllRecords(MsgBasesFileName(), &all);
    return all;
  }
  // The match is exact, case included. The pointer leads into the vector passed in, so that vector
  // must outlive it unchanged; nullptr means no such tag.
  const TMsgBaseRec* ByTag(const std::vector<TMsgBaseRec>& all, const std::string& tag) {
    for (const TMsgBaseRec& b : all) {
      if (b.EchoTag.Str() == tag) return &b;
    }
    return nullptr;
  }

  MsgTree t;
};

TEST_F(ImportMsgBasesTest, EchoListMakesOneEchomailBasePerNewArea) {
  t.AddBase("existing", ntEchoMail, [](TMsgBaseRec& b) { b.EchoTag = "EXISTING"; });
  // The base's name differs from its tag on purpose: the list's "duptag" can be recognised only by
  // the echo tag, and only if case is ignored.
  t.AddBase("elsewhere", ntEchoMail, [](TMsgBaseRec& b) { b.EchoTag = "DUPTAG"; });
  WriteFileBytes(t.Root() + "fidonet.na",
                 "  FIDO_CHAT   General chat area  \r\n"
                 "; a comment\r\n"
                 "\r\n"
                 "\t \r\n"
                 "\tTABBED\tTabbed\tdescription\t\r\n"
                 "AREA/WITH\\SLASH Slashes\r\n"
                 "AVERYLONGTAGNAME Long tag\r\n"
                 "EXISTING Already here\r\n"
                 "duptag Same tag as another base\r\n"
                 "LONELY\r\n");
  t.Tree.SetIni("[Import_FIDONET.NA]\r\nfilename=" + t.Root() + "fidonet.na\r\n" +
                "max_msgs= 250 \r\nnetaddress=2:5020/999.1\r\nuse_realname=1\r\n"
                "kill_kludge=yes\r\nacs_read=s10\r\n");

  Import_FIDONET_NA();

  // Of the ten lines, three are a comment or blank and two name areas that exist, which leaves
  // five; with the two bases added above that makes seven records.
  EXPECT_EQ(t.Tree.ResultLine(), "Results: Created 5 base(s)");
  std::vector<TMsgBaseRec> all = Bases();
  ASSERT_EQ(all.size(), 7u);
  const TMsgBaseRec* chat = ByTag(all, "FIDO_CHAT");
  ASSERT_NE(chat, nullptr);
  EXPECT_EQ(chat->Name.Str(), "General chat area");
  // The newsgroup name is the description with its blanks turned into dots.
  EXPECT_EQ(chat->NewsGroupName.Str(), "General.chat.area");
  EXPECT_EQ(chat->FileName.Str(), "fido_chat");
  EXPECT_EQ(chat->ShortName.Str(), "FIDO_CHAT");
  EXPECT_EQ(chat->Path.Str(), t.MsgsDir());
  EXPECT_EQ(chat->NetType, ntEchoMail);
  // Two records come before it, so its place counted from 0 is 2.
  EXPECT_EQ(int64_t{chat->Index}, 2);
  EXPECT_EQ(chat->Origin.Str(), "The sample BBS");
  EXPECT_EQ(chat->DisplayColors[1], 15);
  EXPECT_EQ(chat->AcsRead.Str(), "s10");
  // The INI text sets acs_read alone of the access strings; this one and the templates below are
  // defaults.
  EXPECT_EQ(chat->AcsSysop.Str(), "s255");
  EXPECT_EQ(chat->HeaderFile.Str(), "msghead");
  EXPECT_EQ(chat->ReadTemplate.Str(), "ansimrd");
  EXPECT_EQ(chat->IndexTemplate.Str(), "ansimlst");
  EXPECT_EQ(int64_t{chat->MaxMsgs}, 250);
  EXPECT_EQ(int64_t{chat->MaxMsgsAge}, 365);
  EXPECT_EQ(chat->NewScan, 1);
  // The chosen address is Config.NetAddress[1], and the record counts addresses from 1.
  EXPECT_EQ(chat->NetAddrIndex, 2);
  // The comparison is exact: use_realname=1 gives the first flag, the second is set without being
  // asked for, and kill_kludge=yes adds none.
  EXPECT_EQ(int64_t{chat->Flags}, uint32_t{mbfUseRealName | mbfUseAutoSig});
  EXPECT_NE(int64_t{chat->Created}, 0u);
  ASSERT_NE(ByTag(all, "TABBED"), nullptr);
  // The tab between the two words becomes a blank and the one at the end is dropped.
  EXPECT_EQ(ByTag(all, "TABBED")->Name.Str(), "Tabbed description");
  ASSERT_NE(ByTag(all, "AREA/WITH\\SLASH"), nullptr);
  // Both kinds of slash become underscores, since the tag serves as a file name.
  EXPECT_EQ(ByTag(all, "AREA/WITH\\SLASH")->FileName.Str(), "area_with_slash");
  ASSERT_NE(ByTag(all, "AVERYLONGTAGNAME"), nullptr);
  // The 16 characters of the tag are cut to 13.
  EXPECT_EQ(ByTag(all, "AVERYLONGTAGNAME")->ShortName.Str(), "AVERYLONGTAGN");
  ASSERT_NE(ByTag(all, "LONELY"), nullptr);
  // Without a description the tag stands in as the name.
  EXPECT_EQ(ByTag(all, "LONELY")->Name.Str(), "LONELY");

  // A second run finds every area, the one with separators by the file
  // name it got.
  Import_FIDONET_NA();
  EXPECT_EQ(t.Tree.ResultLine(), "Results: Created 0 base(s)");
  EXPECT_EQ(Bases().size(), 7u);
}

TEST_F(ImportMsgBasesTest, MissingEchoListIsAWarning) {
  Import_FIDONET_NA();
  EXPECT_EQ(t.Tree.ProcessLog(),
            (std::vector<std::string>{"Process: Import FIDONET.NA",
                                      "Results: Cannot find NA file", "Status: WARNING"}));
}

TEST_F(ImportMsgBasesTest, JamBasesOnDiskGetRecords) {
  for (const char* ext : {".jhr", ".jdt", ".jdx", ".jlr"}) WriteFileBytes(t.MsgsDir() + "news" + ext, "");
  // A header file alone is enough to count as a base, and its extension may be in upper case.
  WriteFileBytes(t.MsgsDir() + "GENERAL.JHR", "");
  // Nothing is left as a name once the extension is off, so this one gets no record.
  WriteFileBytes(t.MsgsDir() + ".jhr", "");
  WriteFileBytes(t.MsgsDir() + "notes.txt", "");
  WriteFileBytes(t.MsgsDir() + "known.jhr", "");
  // One of the names that must be passed over: 41 characters do not fit the record, and the log
  // says so.
  WriteFileBytes(t.MsgsDir() + std::string(41, 'n') + ".jhr", "");
  MakeDirs(t.MsgsDir() + "sub");
  WriteFileBytes(t.MsgsDir() + "sub/deep.jhr", "");
  // This record differs from known.jhr in case and in Path, and still keeps that file from getting
  // a second one.
  t.AddBase("KNOWN", ntLocal, [&](TMsgBaseRec& b) { b.Path = t.Root(); });

  Import_MessageBase();

  // Only GENERAL and news qualify; sub/deep.jhr is not looked at until search_subdir is on.
  EXPECT_EQ(t.Tree.ResultLine(), "Results: Created 2 base(s)");
  std::vector<TMsgBaseRec> all = Bases();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[1].FileName.Str(), "GENERAL");
  EXPECT_EQ(all[2].FileName.Str(), "news");
  EXPECT_EQ(all[2].Name.Str(), "news");
  EXPECT_EQ(all[2].EchoTag.Str(), "news");
  EXPECT_EQ(all[2].Path.Str(), t.MsgsDir());
  EXPECT_EQ(all[2].NetType, ntLocal);
  EXPECT_EQ(int64_t{all[2].MaxMsgs}, 500);
  EXPECT_TRUE(t.Tree.LogHas("Name too long for a base record: " + t.MsgsDir() +
                            std::string(41, 'n')));

  // The earlier records stay, so this run can add only the base in the subdirectory, and net_type
  // applies to that one alone.
  t.Tree.SetIni("[Import_MessageBase]\r\nsearch_subdir=true\r\nnet_type=2\r\n");
  Import_MessageBase();
  EXPECT_EQ(t.Tree.ResultLine(), "Results: Created 1 base(s)");
  all = Bases();
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[3].FileName.Str(), "deep");
  EXPECT_EQ(all[3].Path.Str(), t.MsgsDir() + "sub/");
  EXPECT_EQ(all[3].NetType, ntNewsGroup);

  Import_MessageBase();
  EXPECT_EQ(t.Tree.ResultLine(), "Results: Created 0 base(s)");
}

}  // namespace
}  // namespace kelvo::test
