#include "data/link_file.h"

#include "common/paths.h"
#include "data/file_base.h"
#include "data/msg_base.h"
#include "data_fixture.h"
#include "platform/env.h"

namespace kelvo::test {
namespace {

using LinkFileTest = DataDirTest;

TEST_F(LinkFileTest, AddRemoveAndIsLinked) {
  TMsgBaseRec area{};
  area.Path = dir_.Path() + "msgs/";
  area.FileName = "fido_test";
  MakeDirs(dir_ / "msgs");
  EXPECT_EQ(LinkFileName(area), dir_.Path() + "msgs/fido_test.lnk");
  EXPECT_FALSE(IsLinked(area, 1));
  EXPECT_TRUE(RemoveLink(area, 1));  // no file: nothing to do
  EXPECT_FALSE(FileExist(LinkFileName(area)));

  ASSERT_TRUE(AddLink(area, 7));
  ASSERT_TRUE(AddLink(area, 7));
  ASSERT_TRUE(AddLink(area, 9));
  EXPECT_EQ(ReadLinks(LinkFileName(area)), (std::vector<int32_t>{7, 9}));
  EXPECT_TRUE(IsLinked(area, 9));

  // A file that lists a node twice (made elsewhere) loses the first only.
  WriteRecords("msgs/fido_test.lnk", std::vector<int32_t>{3, 7, 3});
  ASSERT_TRUE(RemoveLink(area, 3));
  EXPECT_EQ(ReadLinks(LinkFileName(area)), (std::vector<int32_t>{7, 3}));
  ASSERT_TRUE(RemoveLink(area, 3));
  ASSERT_TRUE(RemoveLink(area, 7));
  EXPECT_TRUE(FileExist(LinkFileName(area)));
  EXPECT_EQ(FileSizeOf(LinkFileName(area)), 0);
  EXPECT_FALSE(IsLinked(area, 7));
}

// Another program's change to a link file is seen at the next read, even a
// change of the same size; an old, unchanged file is served without reading.
TEST_F(LinkFileTest, ReadLinksSeesEveryChangeOfTheFile) {
  std::string name = dir_.Path() + "area.lnk";
  WriteRecords("area.lnk", std::vector<int32_t>{1, 2});
  EXPECT_EQ(ReadLinks(name), (std::vector<int32_t>{1, 2}));
  WriteRecords("area.lnk", std::vector<int32_t>{1, 3});  // at once, same size
  EXPECT_EQ(ReadLinks(name), (std::vector<int32_t>{1, 3}));

  int64_t old = CurrentEnv()->UnixNow() - 3600;
  ASSERT_EQ(CurrentEnv()->SetFileTime(name, old), kIoOk);
  EXPECT_EQ(ReadLinks(name), (std::vector<int32_t>{1, 3}));
  WriteRecords("area.lnk", std::vector<int32_t>{4, 5});
  EXPECT_EQ(ReadLinks(name), (std::vector<int32_t>{4, 5}));
  ASSERT_EQ(CurrentEnv()->SetFileTime(name, old), kIoOk);
  EXPECT_EQ(ReadLinks(name), (std::vector<int32_t>{4, 5}));
  ASSERT_TRUE(AddLink(name, 6));
  EXPECT_EQ(ReadLinks(name), (std::vector<int32_t>{4, 5, 6}));
  ASSERT_EQ(CurrentEnv()->DeleteFile(name), kIoOk);
  EXPECT_TRUE(ReadLinks(name).empty());
}

TEST_F(LinkFileTest, FileBaseLinksLiveInTheDataDirectory) {
  TFileBaseRec echo{};
  echo.FileName = "nodediff";
  echo.Path = "/somewhere/else/";
  ASSERT_TRUE(AddLink(echo, 4));
  EXPECT_EQ(ReadRecords<int32_t>("nodediff.lnk"), std::vector<int32_t>{4});
  EXPECT_TRUE(IsLinked(echo, 4));
}

}  // namespace
}  // namespace kelvo::test
