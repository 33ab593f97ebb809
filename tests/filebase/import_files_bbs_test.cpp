/*
 * Runs Import_FILES_BBS over small trees built on disk and checks what it lists, logs and leaves
 * behind. A test first sets up the ini text, the bases, the files and the list, because the import
 * works from what is there when it is called, and only then looks at the results. Contents turns
 * the entries of a base into Listed values, so that one comparison covers names, sizes,
 * descriptions and their order. The log and the result line show what was left out and why.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/paths.h"
#include "data/file_base.h"
#include "app/processes.h"
#include "support/bbs_tree.h"

namespace kelvo::test {
namespace {

struct Listed {
  std::string Name;
  int32_t Size;
  std::vector<std::string> Desc;
  bool operator==(const Listed&) const = default;
};

// Gtest finds this through the namespace of Listed and uses it to print a mismatch. The ";" after
// each line tells one empty description line, "[;]", from no line at all, "[]", which the first
// two layouts expect for OTHER.TXT.
std::ostream& operator<<(std::ostream& os, const Listed& l) {
  os << l.Name << " " << l.Size << " [";
  for (const std::string& d : l.Desc) os << d << ";";
  return os << "]";
}

std::vector<Listed> Contents(BbsTree& tree, const TFileBaseRec& base) {
  std::vector<Listed> out;
  for (const TFileListRec& e : tree.Listing(base)) {
    out.push_back({e.FileName.Str(), e.Size, tree.Desc(base, e)});
  }
  return out;
}

// Settings holds key lines only, since the loop puts the section header in front of them; an empty
// one leaves the keys at their defaults.
struct LayoutCase {
  const char* Label;
  const char* Settings;
  std::string List;
  std::vector<Listed> Expected;
};

TEST(ImportFilesBbs, ReadsTheLayouts) {
  // Thirteen blanks put the next character in column 14. In the default layout a blank there marks
  // a continuation, so "Second text" joins GOOD.ZIP and the "+" line is dropped. The last case
  // counts the same way: "GOOD.ZIP" and five blanks fill 13 columns, the text starts at 14, and 50
  // of its 60 letters are kept.
  const std::string cont13(13, ' ');
  const LayoutCase cases[] = {
      {"default layout",
       "",
       "good.zip  First text  \r\n" + cont13 + "  Second text\r\n" + cont13 +
           "+ignored: the mark position holds another character\r\n"
           "OTHER.TXT\r\n"
           "\r\n"
           "   \r\n"
           "MISSING.ZIP  Not there\r\n"
           "EMPTY.TXT  Nothing in it\r\n"
           "../outside.txt  Not a file of the base\r\n",
       {{"GOOD.ZIP", 7, {"First text", "Second text"}}, {"OTHER.TXT", 5, {""}}}},
      {"descriptions on continuation lines only",
       "desc_first=-1\r\n",
       "GOOD.ZIP  not a description\r\n" + cont13 + " one\r\n" + cont13 + " two\r\n"
           "OTHER.TXT\r\n",
       {{"GOOD.ZIP", 7, {"one", "two"}}, {"OTHER.TXT", 5, {}}}},
      {"a continuation mark in the first column",
       "desc_start=1\r\ndesc_char=+\r\n",
       "+ before any file\r\nGOOD.ZIP first\r\n+  more text \r\n  not a continuation\r\n",
       {{"GOOD.ZIP", 7, {"first", "more text"}}}},
      {"description at a fixed column",
       "desc_first=14\r\n",
       "GOOD.ZIP     " + std::string(60, 'd') + "\r\n",
       {{"GOOD.ZIP", 7, {std::string(50, 'd')}}}},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.Label);
    BbsTree tree;
    tree.SetIni(std::string("[Import_FILES.BBS]\r\n") + c.Settings);
    TFileBaseRec base = tree.AddBase("base");
    const std::string dir = base.Path.Str();
    // The byte counts give the expected sizes, 7 and 5. The first list says "good.zip", so its
    // entry has to take the spelling on disk.
    WriteFileBytes(dir + "GOOD.ZIP", "1234567");
    WriteFileBytes(dir + "OTHER.TXT", "12345");
    WriteFileBytes(dir + "EMPTY.TXT", "");
    WriteFileBytes(tree.Root() + "files/outside.txt", "outside");
    WriteFileBytes(dir + "FILES.BBS", c.List);

    Import_FILES_BBS();

    EXPECT_EQ(Contents(tree, base), c.Expected);
    // The index must run parallel to the listing, with one name CRC for each entry in the same
    // order; the first case expects those of GOOD.ZIP and OTHER.TXT.
    std::vector<uint64_t> dfx;
    for (const Listed& l : c.Expected) dfx.push_back(FileNameCrc(l.Name));
    EXPECT_EQ(tree.Dfx(base), dfx);
    EXPECT_EQ(tree.ResultLine(),
              "Results: Imported " + std::to_string(c.Expected.size()) + " file(s)");
    // No case sets delete_after, so the list has to stay.
    EXPECT_TRUE(FileExist(dir + "FILES.BBS"));
  }
}

TEST(ImportFilesBbs, ReportsNamedFilesThatAreNotThere) {
  BbsTree tree;
  TFileBaseRec base = tree.AddBase("base");
  const std::string dir = base.Path.Str();
  WriteFileBytes(dir + "EMPTY.TXT", "");
  WriteFileBytes(tree.Root() + "files/outside.txt", "outside");
  WriteFileBytes(dir + "files.bbs",
                 "MISSING.ZIP  Not there\r\nEMPTY.TXT  Nothing\r\n../outside.txt  Outside\r\n");
  Import_FILES_BBS();
  EXPECT_TRUE(tree.Listing(base).empty());
  EXPECT_TRUE(tree.LogHas(dir + "MISSING.ZIP does not exist"));
  // This file is there but holds no bytes; the import reports it with the same text as a missing
  // one.
  EXPECT_TRUE(tree.LogHas(dir + "EMPTY.TXT does not exist"));
  // A name that is refused exists; the log says why it is not listed.
  EXPECT_TRUE(tree.LogHas("\"../outside.txt\" is not a plain file name; not listed"));
  EXPECT_FALSE(tree.LogHas("outside.txt does not exist"));
}

// A list written on DOS names the files in any case; the directory is read
// once for all of them.
TEST(ImportFilesBbs, NamesInAnyCase) {
  BbsTree tree;
  TFileBaseRec base = tree.AddBase("base");
  const std::string dir = base.Path.Str();
  WriteFileBytes(dir + "tool.zip", "123");
  // These names differ only in case, so the test needs a file system that tells them apart. The
  // list asks for "two.txt", which equals neither, so no exact match settles the choice.
  WriteFileBytes(dir + "Two.Txt", "1");
  WriteFileBytes(dir + "TWO.TXT", "22");
  WriteFileBytes(dir + "FILES.BBS", "TOOL.ZIP  A tool\r\ntwo.txt  Which one\r\n");
  Import_FILES_BBS();
  EXPECT_EQ(Contents(tree, base), (std::vector<Listed>{{"tool.zip", 3, {"A tool"}}}));
  EXPECT_TRUE(tree.LogHas("Several files match " + dir +
                          "two.txt in some case (TWO.TXT, Two.Txt); none is used"));
}

// A name too long for the listing: the file is renamed to the one it is
// listed under, so that the entry names a file that is there; the list
// naming it by its long name again finds it listed.
TEST(ImportFilesBbs, ANameTooLongForTheListingIsRenamedToOneThatFits) {
  BbsTree tree;
  TFileBaseRec base = tree.AddBase("base");
  const std::string dir = base.Path.Str();
  const std::string name = "A_collection_of_every_nodelist_issue_published_in_zone_two_during_2026.arj";
  // The long name has 74 characters and this one 70: 57 from the start, "~" with eight hex digits,
  // and ".arj".
  const std::string fitted = "A_collection_of_every_nodelist_issue_published_in_zone_tw~e0673f8f.arj";
  WriteFileBytes(dir + name, "nodelists");
  WriteFileBytes(dir + "files.bbs", name + "  Every issue\r\n");
  // The first run renames the file and lists it. The second reads the same list, whose long name
  // is no longer on disk, and must neither add a second entry nor change the first.
  for (int run = 0; run < 2; ++run) {
    Import_FILES_BBS();
    EXPECT_EQ(Contents(tree, base), (std::vector<Listed>{{fitted, 9, {"Every issue"}}})) << run;
    EXPECT_EQ(ReadFileBytes(dir + fitted), "nodelists");
    EXPECT_FALSE(FileExist(dir + name));
  }
  // This is the line of the second run.
  EXPECT_EQ(tree.ResultLine(), "Results: Imported 0 file(s)");
}

TEST(ImportFilesBbs, SkipsOrUpdatesWhatIsListed) {
  BbsTree tree;
  TFileBaseRec base = tree.AddBase("base", "|09Base");
  const std::string dir = base.Path.Str();
  WriteFileBytes(dir + "SAME.ZIP", "12345");
  WriteFileBytes(dir + "GROWN.ZIP", "1234567890");
  WriteFileBytes(dir + "NEW.ZIP", "123");
  tree.List(base, "SAME.ZIP", 5, {"same old"});
  // Listed with 4 bytes against 10 on disk, and in lower case: the import has to match the name
  // regardless of case before it can compare sizes.
  tree.List(base, "grown.zip", 4, {"grown old"});
  const std::string list =
      "SAME.ZIP  same new\r\nGROWN.ZIP  grown new\r\nNEW.ZIP  new one\r\n";

  // Without update_files a listed name is skipped.
  WriteFileBytes(dir + "FILES.BBS", list);
  Import_FILES_BBS();
  std::vector<Listed> listed = Contents(tree, base);
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[1], (Listed{"grown.zip", 4, {"grown old"}}));
  EXPECT_EQ(listed[2], (Listed{"NEW.ZIP", 3, {"new one"}}));

  // With it, only the entry whose size differs changes, in place.
  tree.SetIni("[Import_FILES.BBS]\r\nupdate_files=true\r\ndelete_after=true\r\n");
  TFileListRec before = tree.Listing(base)[0];
  Import_FILES_BBS();
  listed = Contents(tree, base);
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[0], (Listed{"SAME.ZIP", 5, {"same old"}}));
  // The size goes from 4 to 10 and the text is replaced, but the entry keeps its listed spelling.
  EXPECT_EQ(listed[1], (Listed{"grown.zip", 10, {"grown new"}}));
  EXPECT_EQ(listed[2], (Listed{"NEW.ZIP", 3, {"new one"}}));
  // The unary plus makes a plain value of each field, so EXPECT_EQ does not bind a reference to
  // the record's own member, which a packed record would not allow.
  EXPECT_EQ(+tree.Listing(base)[0].DateTime, +before.DateTime);
  EXPECT_EQ(tree.Dfx(base).size(), 3u);
  EXPECT_FALSE(FileExist(dir + "FILES.BBS"));
  EXPECT_TRUE(tree.LogHas("  Base"));
}

TEST(ImportFilesBbs, ReportsBasesItCannotRead) {
  BbsTree tree;
  tree.AddBase("", "Nameless");
  TFileBaseRec gone = tree.AddBase("gone");
  // Only an empty directory can be removed this way, so nothing is written there first. The base
  // record stays and now points at a path that is gone.
  EXPECT_EQ(CurrentEnv()->RemoveDir(gone.Path.Str()), kIoOk);
  Import_FILES_BBS();
  EXPECT_TRUE(tree.LogHas("No filename set for base: Nameless"));
  EXPECT_TRUE(tree.LogHas("Path does not exist: " + gone.Path.Str()));
  EXPECT_EQ(tree.ResultLine(), "Results: Imported 0 file(s)");
}

}  // namespace
}  // namespace kelvo::test
