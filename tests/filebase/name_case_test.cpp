// Names from records and lists against the spellings a tree copied from DOS
// (or written by other tools) has on disk: one table of spellings run
// through the open of a message base, a data file, the listing check of the
// file base packer, REPLACES of a file echo and the FILE_ID.DIZ member of
// an archive whose archiver matches member names by case. The rule: the
// exact spelling when it is there, else the one that matches regardless of
// case; of several, none, and then nothing is made beside them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "common/paths.h"
#include "common/strings.h"
#include "data/archive.h"
#include "data/data_files.h"
#include "data/file_base.h"
#include "data/file_list.h"
#include "data/msg_base.h"
#include "data/record_file.h"
#include "msgbase/msg_tree.h"
#include "runner/globals.h"
#include "app/processes.h"
#include "support/bbs_tree.h"
#include "support/tic_tree.h"

namespace kelvo::test {
namespace {

// One row: how the disk spells a name the record spells as r.
struct Spelling {
  const char* row;
  std::function<std::vector<std::string>(const std::string& r)> on_disk;
};

std::string SwapExtCase(const std::string& r) {
  std::string ext = JustExt(r);
  bool lower = ext == LowerCase(ext);
  return StripExt(r) + "." + (lower ? UpperCase(ext) : LowerCase(ext));
}

const Spelling kSpellings[] = {
    {"exact", [](const std::string& r) { return std::vector<std::string>{r}; }},
    {"upper", [](const std::string& r) { return std::vector<std::string>{UpperCase(r)}; }},
    {"lower", [](const std::string& r) { return std::vector<std::string>{LowerCase(r)}; }},
    {"mixed extension",
     [](const std::string& r) { return std::vector<std::string>{SwapExtCase(r)}; }},
    {"two spellings at once",
     [](const std::string& r) {
       return std::vector<std::string>{UpperCase(r), LowerCase(r)};
     }},
};

// Which of the spellings the rule takes: the exact one, the only one, or
// none (-1).
int Chosen(const std::string& r, const std::vector<std::string>& spellings) {
  std::set<std::string> distinct(spellings.begin(), spellings.end());
  auto exact = std::find(spellings.begin(), spellings.end(), r);
  if (exact != spellings.end()) return static_cast<int>(exact - spellings.begin());
  return distinct.size() == 1 ? 0 : -1;
}

std::set<std::string> NamesIn(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    names.insert(e.path().filename().string());
  }
  return names;
}

bool LogHasPrefix(BbsTree& tree, const std::string& prefix) {
  for (const std::string& t : tree.LogTexts()) {
    if (t.compare(0, prefix.size(), prefix) == 0) return true;
  }
  return false;
}

const char* const kJamExts[] = {".jhr", ".jdt", ".jdx", ".jlr"};

TEST(NameCaseTest, TheOpenOfAMessageBase) {
  const std::string record = "FidoTest.jhr";  // the base "FidoTest", its header file
  for (const Spelling& s : kSpellings) {
    SCOPED_TRACE(s.row);
    MsgTree t;
    const std::vector<std::string> spellings = s.on_disk(record);
    for (size_t i = 0; i < spellings.size(); ++i) {
      const std::string& name = spellings[i];
      TMsgBaseRec made = t.AddBase("made" + std::to_string(i));
      t.Save(made, std::vector<TestMsg>(3));
      for (const char* ext : kJamExts) {
        // Each file of the base spelt as the row spells the header file.
        const std::string spelt = StripExt(name) + "." +
                                  (JustExt(name) == "JHR" ? UpperCase(ext + 1) : std::string(ext + 1));
        std::filesystem::rename(MsgBasePath(made) + ext, t.MsgsDir() + spelt);
      }
    }
    // Only the base of the row stays in mbases.dat.
    std::filesystem::remove(MsgBasesFileName());
    t.AddBase("FidoTest", ntEchoMail, [](TMsgBaseRec& b) { b.MaxMsgs = 1; });
    const std::set<std::string> before = NamesIn(t.MsgsDir());

    PurgeMessageBases();

    EXPECT_EQ(NamesIn(t.MsgsDir()), before);  // no second base beside the first
    const int chosen = Chosen(record, spellings);
    if (chosen >= 0) {
      EXPECT_TRUE(t.Tree.LogHas("    Purge by msgs: Max 1 Cur 3"));
      EXPECT_TRUE(t.Tree.LogHas("    Purged 2"));
    } else {
      EXPECT_TRUE(LogHasPrefix(t.Tree, "Several files match " + t.MsgsDir() + "FidoTest.jhr"));
      EXPECT_FALSE(t.Tree.LogHas("    Purged 2"));
    }
  }
}

TEST(NameCaseTest, ADataFile) {
  const std::string record = "mbases.dat";
  for (const Spelling& s : kSpellings) {
    SCOPED_TRACE(s.row);
    MsgTree t;
    TMsgBaseRec base = t.AddBase("plain", ntEchoMail, [](TMsgBaseRec& b) { b.MaxMsgs = 1; });
    t.Save(base, std::vector<TestMsg>(3));
    const std::vector<std::string> spellings = s.on_disk(record);
    const std::string written = t.Tree.DataDir() + record;
    for (const std::string& name : spellings) {
      if (name != record) std::filesystem::copy_file(written, t.Tree.DataDir() + name);
    }
    if (std::find(spellings.begin(), spellings.end(), record) == spellings.end()) {
      std::filesystem::remove(written);
    }
    const std::set<std::string> before = NamesIn(t.Tree.DataDir());

    PurgeMessageBases();

    EXPECT_EQ(NamesIn(t.Tree.DataDir()), before);
    EXPECT_EQ(t.Tree.LogHas("    Purge by msgs: Max 1 Cur 3"), Chosen(record, spellings) >= 0);
  }
}

TEST(NameCaseTest, TheListingCheckOfThePacker) {
  const std::string record = "Tool.Zip";
  for (const Spelling& s : kSpellings) {
    SCOPED_TRACE(s.row);
    BbsTree tree;
    tree.SetIni("[PackFileBases]\r\nremove_missing=true\r\n");
    TFileBaseRec base = tree.AddBase("utils");
    tree.List(base, record, 1, {"A tool"});
    const std::vector<std::string> spellings = s.on_disk(record);
    for (const std::string& name : spellings) WriteFileBytes(base.Path.Str() + name, "12345");

    PackFileBases();

    std::vector<TFileListRec> listed = tree.Listing(base);
    ASSERT_EQ(listed.size(), 1u);  // never dropped as missing
    EXPECT_EQ(listed[0].FileName.Str(), record);
    const uint32_t flags = listed[0].Flags;
    const int32_t size = listed[0].Size;
    EXPECT_EQ(flags & flfOffline, 0u);
    EXPECT_EQ(tree.Desc(base, listed[0]), std::vector<std::string>{"A tool"});
    if (Chosen(record, spellings) >= 0) {
      EXPECT_EQ(size, 5);
    } else {
      EXPECT_EQ(size, 1);  // which file it means is not known
      EXPECT_TRUE(LogHasPrefix(tree, "Several files match " + base.Path.Str() + record));
    }
  }
}

TEST(NameCaseTest, ReplacesOfAFileEcho) {
  const std::string record = "Nodelist.Z16";
  for (const Spelling& s : kSpellings) {
    SCOPED_TRACE(s.row);
    TicTree tree;
    const std::string dir = tree.base.Path.Str();
    const std::vector<std::string> spellings = s.on_disk(record);
    for (const std::string& name : spellings) WriteFileBytes(dir + name, "old");
    TFileListRec entry{};
    entry.FileName = record;
    ASSERT_TRUE(AddFileToBase(tree.base, entry, {"last week"}));
    tree.WriteInbound("NODELIST.Z23", "new");
    tree.SetIni("allow_replace=true");
    tree.WriteTic("n.tic", tree.TicFor("NODELIST.Z23", "Replaces " + record + "\n"));

    std::string log = tree.RunFileToss();

    std::vector<TFileListRec> listed = tree.Listed(tree.base);
    ASSERT_EQ(listed.size(), 2u) << log;
    const uint32_t flags = listed[0].Flags;
    EXPECT_TRUE(flags & flfDeleted);
    EXPECT_EQ(listed[1].FileName.Str(), "NODELIST.Z23");
    std::set<std::string> left = NamesIn(dir);
    left.erase("NODELIST.Z23");
    const int chosen = Chosen(record, spellings);
    std::set<std::string> expected(spellings.begin(), spellings.end());
    if (chosen >= 0) expected.erase(spellings[chosen]);  // the replaced file goes
    EXPECT_EQ(left, expected) << log;
  }
}

TEST(NameCaseTest, TheDescriptionMemberOfAnArjArchive) {
  const std::string record = "file_id.diz";  // the name the description is asked for by
  for (const Spelling& s : kSpellings) {
    SCOPED_TRACE(s.row);
    BbsTree tree;
    TArchiveRec arj{};
    arj.Active = 1;
    arj.Ext = "ARJ";
    arj.UnpackCmd = "arj e -i -y %1 %3 %2";
    EXPECT_TRUE(AppendRecord(ArchiversFileName(), &arj, sizeof arj));
    TFileBaseRec base = tree.AddBase("utils");

    const std::vector<std::string> spellings = s.on_disk(record);
    TempDir work;
    std::string members;
    for (const std::string& name : spellings) {
      WriteFileBytes(work / name, "Made as " + name + "\r\n");
      members += " '" + name + "'";
    }
    WriteFileBytes(work / "tool.exe", "MZ");
    std::string output;
    ASSERT_EQ(RunShell("cd '" + work.Path() + "' && arj a -e -i -y '" + base.Path.Str() +
                           "TOOL.ARJ'" + members + " tool.exe",
                       &output),
              0)
        << output;

    MassUpload();

    std::vector<TFileListRec> listed = tree.Listing(base);
    ASSERT_EQ(listed.size(), 1u);
    const int chosen = Chosen(record, spellings);
    ASSERT_GE(chosen, 0);  // the upper and lower ones: the exact one
    EXPECT_EQ(tree.Desc(base, listed[0]),
              std::vector<std::string>{"Made as " + spellings[chosen]});
    EXPECT_TRUE(ListDirectory(TempPath).empty());
  }
}

}  // namespace
}  // namespace kelvo::test
