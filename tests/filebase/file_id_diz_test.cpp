/*
 * Runs GetFileIdDiz on real zip archives and text files in a temporary TicTree and checks the
 * description lines it returns. A FILE_ID.DIZ from an archive passes through the scratch directory
 * tree.temp and becomes pipe-coded lines, while a text file is searched for a marked block. Both
 * ways cut lines to 50 columns. When nothing is found, the result is false and the caller's lines
 * stay as they were.
 */
#include "filebase/file_id_diz.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/system_config.h"
#include "support/test_env.h"
#include "support/tic_tree.h"

namespace kelvo {
namespace {

using test::ReadFileBytes;
using test::RunShell;
using test::TicTree;
using test::WriteFileBytes;

const std::string kEsc = "\x1b";

// Each call overwrites the same art.zip and starts with empty lines, so results of successive
// calls do not mix.
std::vector<std::string> DizOf(TicTree& tree, const std::string& diz, bool* found) {
  std::string zip = tree.files + "art.zip";
  WriteFileBytes(zip, test::ZipOf(tree.root, "FILE_ID.DIZ", diz));
  TDescLines lines;
  *found = GetFileIdDiz(zip, lines, tree.temp);
  return lines.Lines;
}

TEST(FileIdDizTest, AnsiArtFromAZipBecomesPipeCodedLines) {
  TicTree tree;
  bool found = false;
  std::vector<std::string> lines =
      DizOf(tree,
            "\r\n\r\n" + kEsc + "[1;31mHello" + kEsc + "[0m world\r\n\r\nSecond line " +
                std::string(60, '=') + "\r\n\r\n\r\n",
            &found);
  ASSERT_TRUE(found);
  // Blank lines at the top and bottom go, the one in the middle stays. Colour codes do not count
  // towards the width: "Second line " takes 12 of the 50 columns and leaves 38 of the 60 signs.
  std::vector<std::string> expected = {"|12|16Hello|07 world", "",
                                       "|07|16Second line " + std::string(38, '=')};
  EXPECT_EQ(lines, expected);
  // Nothing is left in the scratch directory for the next archive.
  EXPECT_TRUE(test::RunShell("test -z \"$(ls -A '" + tree.temp + "')\"") == 0);
}

TEST(FileIdDizTest, LineLimitOfTheConfiguration) {
  TicTree tree;
  std::string many;
  for (int i = 1; i <= 130; ++i) many += "line " + std::to_string(i) + "\r\n";
  struct Case {
    uint8_t limit;
    bool found;
    size_t count;
  };
  // A limit of 0 means no description at all, and 200 is held to 100 although 130 lines are there.
  for (Case c : {Case{3, true, 3}, Case{0, false, 0}, Case{200, true, 100}}) {
    Config.MaxDescLines = c.limit;
    bool found = false;
    // The literal is split because the "a" of "after" is a hex digit and would be read as part of
    // the escape.
    std::vector<std::string> lines = DizOf(tree, many + "\x1a" + "after the end\r\n", &found);
    EXPECT_EQ(found, c.found) << int(c.limit);
    EXPECT_EQ(lines.size(), c.count) << int(c.limit);
    // Calling back() on an empty vector is undefined, and the limit of 0 gives one.
    if (!lines.empty()) {
      EXPECT_EQ(lines.back(), "line " + std::to_string(c.count));
    }
  }
  // Config is global and the loop has left it at 200.
  Config.MaxDescLines = 20;
  bool found = false;
  EXPECT_EQ(DizOf(tree, "shown\r\n\x1ahidden\r\n", &found), std::vector<std::string>{"shown"});
}

TEST(FileIdDizTest, NoDizLeavesTheLinesAlone) {
  TicTree tree;
  std::string zip = tree.files + "plain.zip";
  WriteFileBytes(zip, test::ZipOf(tree.root, "README.TXT", "no description here\r\n"));
  TDescLines lines;
  // A line already present shows that a failed search neither clears nor extends the list.
  lines.Add("kept");
  EXPECT_FALSE(GetFileIdDiz(zip, lines, tree.temp));
  EXPECT_EQ(lines.Lines, std::vector<std::string>{"kept"});
  // No archiver for the extension: nothing runs, nothing found.
  WriteFileBytes(tree.files + "data.bin", "binary");
  EXPECT_FALSE(GetFileIdDiz(tree.files + "data.bin", lines, tree.temp));
}

// An archive may carry FILE_ID.DIZ as a symbolic link, which unzip restores:
// following it would show (and then overwrite) a file outside the scratch
// directory.
TEST(FileIdDizTest, SymbolicLinkMemberIsNotFollowed) {
  TicTree tree;
  std::string secret = tree.outside + "secret.txt";
  WriteFileBytes(secret, "SECRET TEXT\r\n");
  std::string work = tree.root / "linkwork/";
  test::MakeDirs(work);
  std::string zip = tree.files + "link.zip";
  // With -y zip stores the link itself; without it the archive would hold the target's text as an
  // ordinary file and no link would be tested.
  ASSERT_EQ(RunShell("cd '" + work + "' && ln -s '" + secret + "' FILE_ID.DIZ && zip -q -y '" +
                     zip + "' FILE_ID.DIZ"),
            0);
  TDescLines lines;
  EXPECT_FALSE(GetFileIdDiz(zip, lines, tree.temp));
  EXPECT_EQ(lines.Count(), 0);
  EXPECT_EQ(ReadFileBytes(secret), "SECRET TEXT\r\n");
}

TEST(FileIdDizTest, TextFileWithADizBlock) {
  TicTree tree;
  std::string text = tree.files + "notes.txt";
  WriteFileBytes(text,
                 "Some notes\r\n@begin_file_id_diz\r\n   First line   \r\n\r\n" +
                     std::string(70, 'x') + "\r\n@END_FILE_ID_DIZ\r\nnot this\r\n");
  TDescLines lines;
  ASSERT_TRUE(GetFileIdDiz(text, lines, tree.temp));
  // The markers match in either letter case. Unlike in the archive's description, the blank line
  // inside the block is dropped; spaces at both ends are trimmed and 70 x's become 50.
  EXPECT_EQ(lines.Lines, (std::vector<std::string>{"First line", std::string(50, 'x')}));

  WriteFileBytes(text, "no block at all\r\n");
  EXPECT_FALSE(GetFileIdDiz(text, lines, tree.temp));
}

}  // namespace
}  // namespace kelvo
