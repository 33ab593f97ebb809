/*
 * Checks how files named in hatch.dat are sent out into file echoes. Each test puts files on disk,
 * writes hatch.dat lines of base number, file and optional replaced mask, and runs the file toss
 * once. The results are then read from the log, the base's listing and the boxes of the linked
 * nodes, where the file and its TIC should lie.
 */
#include "filebase/hatch_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/paths.h"
#include "data/file_list.h"
#include "support/test_env.h"
#include "support/tic_tree.h"

namespace kelvo {
namespace {

using test::ReadFileBytes;
using test::TicTree;
using test::WriteFileBytes;

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(HatchFileTest, HatchesEachEntryIntoItsFileEcho) {
  TicTree tree;
  std::string base_dir = tree.base.Path.Str();
  std::string zip = test::ZipOf(tree.root, "FILE_ID.DIZ", "Hatched tool\r\nfor every node\r\n");
  WriteFileBytes(base_dir + "HATCH.ZIP", zip);
  WriteFileBytes(tree.outside + "FULL.BIN", "from elsewhere");
  // A fixed old time, so that the check on the copy in the base shows the time was carried over
  // and not set at copying.
  EXPECT_EQ(CurrentEnv()->SetFileTime(tree.outside + "FULL.BIN", 1500000000), kIoOk);
  WriteFileBytes(base_dir + "LISTED.BIN", "listed");
  TFileListRec entry{};
  entry.FileName = "LISTED.BIN";
  // Listed before the toss, so hatching it must reuse the entry: the listing ends with three
  // files, this one still at index 0.
  EXPECT_TRUE(AddFileToBase(tree.base, entry, {"Listed before"}));
  TFileBaseRec plain = tree.MakeBase(8, "", "plain");
  tree.AddBase(plain);
  // Spaces around a field are dropped, the blank line is skipped, a full path brings a file in
  // from outside the base, and a trailing comma means nothing is replaced. The last three entries
  // each fail for a different reason.
  WriteFileBytes(tree.data + "hatch.dat",
                 "7, HATCH.ZIP , HATCH.*\r\n\r\n7," + tree.outside + "FULL.BIN\r\n"
                 "7,LISTED.BIN,\r\n99,X.ZIP\r\n7,MISSING.ZIP\r\n8,ANY.ZIP\r\n");
  std::string log = tree.RunFileToss();

  EXPECT_FALSE(FileExist(tree.data + "hatch.dat"));
  EXPECT_TRUE(Has(log, "  Hatch HATCH.ZIP into base 7 replacing \"HATCH.*\"")) << log;
  EXPECT_TRUE(Has(log, "    Cannot hatch: no file base 99")) << log;
  EXPECT_TRUE(Has(log, "    Cannot hatch: no such file " + base_dir + "MISSING.ZIP")) << log;
  EXPECT_TRUE(Has(log, "    Cannot hatch: base 8 has no file echo")) << log;
  // Failed entries count as tossed too: three hatched and three refused make 6.
  EXPECT_TRUE(Has(log, "Results: 0 imported, 6 tossed, 0 bad")) << log;

  std::vector<TFileListRec> listed = tree.Listed(tree.base);
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[1].FileName.Str(), "HATCH.ZIP");
  EXPECT_EQ(tree.Desc(tree.base, listed[1]), (std::vector<std::string>{"Hatched tool", "for every node"}));
  EXPECT_EQ(listed[2].FileName.Str(), "FULL.BIN");
  EXPECT_EQ(tree.Desc(tree.base, listed[2]), std::vector<std::string>{"None"});
  EXPECT_EQ(FileTimeOf(base_dir + "FULL.BIN"), 1500000000);

  // Comparing rfind from position 0 with 0 is a prefix test, which fixes the order of these lines.
  // The prefix stops after the address in Path, leaving the rest of that line open.
  std::string tic = ReadFileBytes(tree.box_a + "HATCH.tic");
  EXPECT_EQ(tic.rfind("Created By Pelmar BBS v1.12 A9\r\nFile HATCH.ZIP\r\nReplaces HATCH.*\r\n"
                      "Area TESTECHO\r\nDesc Hatched tool\r\nLDesc Hatched tool\r\n"
                      "LDesc for every node\r\nSize " +
                          std::to_string(zip.size()) + "\r\nCrc " + test::Crc32Hex(zip) +
                          "\r\nOrigin 2:5020/1\r\nPath 2:5020/1 ",
                      0),
            0u)
      << tic;
  // These lines may come in any order. The line ends on both sides keep an address from matching
  // the start of a longer one.
  for (const char* line : {"\r\nSeenby 2:5020/1\r\n", "\r\nSeenby 2:5020/20\r\n",
                           "\r\nSeenby 2:5020/30\r\n", "\r\nPw PWA\r\n", "\r\nTo 2:5020/20\r\n",
                           "\r\nFrom 2:5020/1\r\n"}) {
    EXPECT_TRUE(Has(tic, line)) << line << tic;
  }
  EXPECT_FALSE(Has(ReadFileBytes(tree.box_b + "FULL.tic"), "Replaces"));
  // Size straight after Desc shows there is no LDesc, and the listing's own "Listed before" is not
  // used.
  EXPECT_TRUE(Has(ReadFileBytes(tree.box_b + "LISTED.tic"), "\r\nDesc None\r\nSize "));
  EXPECT_EQ(ReadFileBytes(tree.box_b + "FULL.BIN"), "from elsewhere");
}

// The base's record may spell its directory otherwise than the disk, and
// hatch.dat the file: both are found, and the file is sent on.
TEST(HatchFileTest, FindsTheBaseDirectoryAndTheFileInAnyCase) {
  TicTree tree;
  // The record in tree.base keeps the old spelling, so only the directory on disk changes.
  test::RunShell("mv " + tree.files + "testecho " + tree.files + "TestEcho");
  WriteFileBytes(tree.files + "TestEcho/tool.zip", "tool");
  WriteFileBytes(tree.data + "hatch.dat", "7,TOOL.ZIP\r\n");
  std::string log = tree.RunFileToss();
  EXPECT_TRUE(Has(log, "    Hatched into Test echo TESTECHO")) << log;
  // The file goes out under its name on disk, not as hatch.dat spells it.
  EXPECT_EQ(ReadFileBytes(tree.box_a + "tool.zip"), "tool");
  ASSERT_EQ(tree.Listed(tree.base).size(), 1u);
  EXPECT_EQ(tree.Listed(tree.base)[0].FileName.Str(), "tool.zip");
}

// A file of the base's directory whose name does not fit the listing is
// renamed to the name it is listed and sent under.
TEST(HatchFileTest, ANameTooLongForTheListingIsRenamedToOneThatFits) {
  TicTree tree;
  std::string base_dir = tree.base.Path.Str();
  // 84 characters with the extension, against the 70 checked below.
  const std::string name = std::string(80, 'n') + ".bin";
  WriteFileBytes(base_dir + name, "long");
  WriteFileBytes(tree.data + "hatch.dat", "7," + name + "\r\n");
  std::string log = tree.RunFileToss();
  std::vector<TFileListRec> listed = tree.Listed(tree.base);
  ASSERT_EQ(listed.size(), 1u) << log;
  std::string kept = listed[0].FileName.Str();
  EXPECT_LE(kept.size(), 70u);
  EXPECT_EQ(ReadFileBytes(base_dir + kept), "long");
  EXPECT_FALSE(FileExist(base_dir + name));
  EXPECT_EQ(ReadFileBytes(tree.box_a + kept), "long");
  // The TIC takes its own name from the shortened one; File gives that name and LFile keeps the
  // original.
  std::string tic = ReadFileBytes(tree.box_a + StripExt(kept) + ".tic");
  EXPECT_TRUE(Has(tic, "\r\nFile " + kept + "\r\nLFile " + name + "\r\n")) << tic;
}

}  // namespace
}  // namespace kelvo
