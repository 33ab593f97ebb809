/*
 * Runs GenerateAllFiles on a temporary BBS tree and compares the whole list and the process log
 * with the expected text. The INI entry, the bases and their file entries are set up before the
 * call, because the process takes its input from them. The expected lines pin down column widths,
 * colour code removal and totals, so a change of layout shows here.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/processes.h"
#include "support/bbs_tree.h"

namespace kelvo::test {
namespace {

// The last line gets its CR LF too, as in the list itself.
std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  return text;
}

TEST(GenerateAllFiles, WritesTheListLineForLine) {
  BbsTree tree;
  const std::string out = tree.Root() + "allfiles.txt";
  tree.SetIni("[GenerateAllFiles]\r\nfilename=" + out + "\r\n");
  TFileBaseRec text = tree.AddBase("text", "|09Text |07Files");
  // The pipe codes must vanish from names and descriptions, and the underline has the length of
  // the name without them: 10 for "Text Files". The 80 x's are cut to 50.
  tree.List(text, "A.ZIP", 1500, {"First |14line", std::string(80, 'x')});
  // A deleted entry is neither listed nor counted, so this base shows 2 files and its total leaves
  // the 5000 bytes out.
  tree.List(text, "GONE.ZIP", 5000, {"deleted"}, flfDeleted);
  // The size field is 11 characters wide: 1,234,567,890 needs 13 and loses its last two. Without a
  // description the line still ends in the two spaces of the gap.
  tree.List(text, "B.TXT", 1234567890, {});
  TFileBaseRec empty = tree.AddBase("empty", "Empty");
  // A base with nothing but deleted files gets no heading and is missing from the count of bases.
  tree.List(empty, "OLD.ZIP", 100, {"old"}, flfDeleted);
  // A pipe without digits behind it is no colour code, so it stays and counts in the underline.
  TFileBaseRec small = tree.AddBase("small", "Small|");
  // Twice 1023 bytes is 2046, far below a megabyte, hence "0mb".
  tree.List(small, "ONE.TXT", 1023, {"one"});
  tree.List(small, "TWO.TXT", 1023, {"two", "|15second"});

  GenerateAllFiles();

  const std::string rule(79, '-');
  const std::string indent(27, ' ');
  EXPECT_EQ(ReadFileBytes(out),
            Lines({"",
                   "Text Files",
                   "==========",
                   "",
                   "Filename   Size    Date    Description",
                   rule,
                   "A.ZIP",
                   "          1,500  04/15/25  First line",
                   indent + std::string(50, 'x'),
                   "B.TXT",
                   "    1,234,567,8  04/15/25  ",
                   rule,
                   "Total files: 2 (1,177mb)",
                   "",
                   "Small|",
                   "======",
                   "",
                   "Filename   Size    Date    Description",
                   rule,
                   "ONE.TXT",
                   "          1,023  04/15/25  one",
                   "TWO.TXT",
                   "          1,023  04/15/25  two",
                   indent + "second",
                   rule,
                   "Total files: 2 (0mb)",
                   "",
                   "* Total bases: 2",
                   "* Total files: 4",
                   "* Total  size: 1,177mb"}));
  EXPECT_EQ(tree.ProcessLog(), (std::vector<std::string>{"Process: Generating AllFiles List",
                                                          "Results: Added 4 file(s)"}));
}

TEST(GenerateAllFiles, NoListedFileGivesAnEmptyList) {
  BbsTree tree;
  const std::string out = tree.Root() + "allfiles.txt";
  tree.SetIni("[GenerateAllFiles]\r\nfilename=" + out + "\r\n");
  TFileBaseRec base = tree.AddBase("base");
  tree.List(base, "X.ZIP", 10, {"x"}, flfDeleted);
  // The earlier list must be emptied even when there is nothing to put in its place.
  WriteFileBytes(out, "old list");

  GenerateAllFiles();

  // Not even the closing totals are written when no base had a file to list.
  EXPECT_EQ(ReadFileBytes(out), "");
  EXPECT_EQ(tree.ResultLine(), "Results: Added 0 file(s)");
}

TEST(GenerateAllFiles, ReportsWhatItCannotOpen) {
  BbsTree tree;
  tree.SetIni("[GenerateAllFiles]\r\nfilename=" + tree.Root() + "allfiles.txt\r\n");
  GenerateAllFiles();  // no fbases.dat
  EXPECT_EQ(tree.ProcessLog(),
            (std::vector<std::string>{"Process: Generating AllFiles List",
                                      "Results: Cannot open fbases.dat", "Status: WARNING"}));

  // No base was added in between, yet the output file is what gets reported now: its failure comes
  // before that of the missing fbases.dat.
  tree.SetIni("[GenerateAllFiles]\r\nfilename=" + tree.Root() + "missing/allfiles.txt\r\n");
  GenerateAllFiles();
  EXPECT_EQ(tree.ProcessLog(),
            (std::vector<std::string>{"Process: Generating AllFiles List",
                                      "Results: Cannot create output file", "Status: WARNING"}));
}

}  // namespace
}  // namespace kelvo::test
