/*
 * Runs a TIC file through ReadTic and a line list through SetTicLine, and checks the fields and
 * lines that come out. The two tests share nothing; the first writes its input into a temporary
 * directory.
 */
#include "filebase/tic_file.h"

#include <gtest/gtest.h>

#include "support/test_env.h"

namespace kelvo {
namespace {

TEST(TicFileTest, ReadsFieldsAndKeepsTheLines) {
  test::TempDir dir;
  test::WriteFileBytes(dir / "a.tic",
                       "  area  nodelist  \r\nAreaDesc  The nodelist echo \r\n\r\n"
                       "File  my file.zip \r\nDesc   One line\r\nLDESC first\r\n"
                       "Crc 1a2b3c4d\r\nSize 1234\r\nFrom 2:5020/10@fidonet\r\nTo 2:5020/1.3\r\n"
                       "Pw secret\r\nReplaces MY*.ZIP extra\r\nArea second\r\nFROM bogus\r\n");
  TPDKStringList lines;
  TTicInfo info;
  info.Desc = "stale";
  ASSERT_TRUE(ReadTic(dir / "a.tic", lines, info));
  EXPECT_EQ(info.Area, "SECOND");  // a later line wins
  EXPECT_EQ(info.AreaDesc, "The nodelist echo");
  EXPECT_EQ(info.File, "my file.zip");
  EXPECT_EQ(info.Desc, "One line");
  EXPECT_EQ(info.Crc, "1a2b3c4d");
  EXPECT_EQ(info.Size, "1234");
  EXPECT_EQ(AddrToStr(info.From), "2:5020/10");  // a bad later line leaves it
  EXPECT_EQ(AddrToStr(info.To), "2:5020/1.3");
  EXPECT_EQ(info.Pw, "SECRET");
  EXPECT_EQ(info.Replaces, "MY*.ZIP");
  // The file has fourteen lines. The blank third one is dropped, so 13 stay, and LDESC, sixth in
  // the file, is at index 4.
  ASSERT_EQ(lines.Count(), 13);
  EXPECT_EQ(lines[0], "area  nodelist");
  EXPECT_EQ(lines[4], "LDESC first");

  EXPECT_FALSE(ReadTic(dir / "missing.tic", lines, info));
}

TEST(TicFileTest, SetTicLineReplacesInPlaceOrAppends) {
  TPDKStringList lines;
  lines.Add("Area X");
  lines.Add("pw old");
  lines.Add("File A");
  // The key matches in any case, so "pw old" is replaced, in the spelling given here. No To line
  // exists, so that one goes to the end.
  SetTicLine(lines, "Pw", "NEW");
  SetTicLine(lines, "To", "2:5020/20");
  EXPECT_EQ(lines.Items, (std::vector<std::string>{"Area X", "Pw NEW", "File A", "To 2:5020/20"}));
}

}  // namespace
}  // namespace kelvo
