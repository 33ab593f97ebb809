/*
 * Writes user files byte by byte and checks that ReadUsers fails on a missing file, accepts an
 * empty one and drops an incomplete record at the end.
 */
#include "data/user.h"

#include "data/data_files.h"
#include "data_fixture.h"

namespace kelvo::test {
namespace {

using UserTest = DataDirTest;

TEST_F(UserTest, WholeRecordsOnlyAndMissingFile) {
  std::vector<TUserRec> users;
  EXPECT_FALSE(ReadUsers(UsersFileName(), &users));
  WriteFileBytes(UsersFileName(), "");
  EXPECT_TRUE(ReadUsers(UsersFileName(), &users));
  EXPECT_TRUE(users.empty());

  TUserRec u{};
  u.PermIndex = 12;
  u.UserFlags = ufNoTopList;
  u.Name = "Sysop";
  u.Posts = 1234;
  std::string bytes(reinterpret_cast<const char*>(&u), sizeof u);
  WriteFileBytes(UsersFileName(), bytes + bytes.substr(0, 100));  // a partial second record
  ASSERT_TRUE(ReadUsers(UsersFileName(), &users));
  ASSERT_EQ(users.size(), 1u);
  EXPECT_EQ(users[0].Name.Str(), "Sysop");
  // The plus yields a plain value, as EXPECT_EQ binds its arguments by reference.
  EXPECT_EQ(+users[0].Posts, 1234);
}

}  // namespace
}  // namespace kelvo::test
