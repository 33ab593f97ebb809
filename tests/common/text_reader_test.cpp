#include <gtest/gtest.h>

#include <string>

#include "common/text_reader.h"
#include "support/test_env.h"

namespace kelvo::test {
namespace {

TEST(TTextReader, ReadsLinesOfEveryEnding) {
  TempDir dir;
  WriteFileBytes(dir / "t.txt", "one\r\ntwo\nthree\rlong line\r\nlast");
  TTextReader reader(4);  // lines cross the buffer's edge
  ASSERT_TRUE(reader.Open(dir / "t.txt"));
  std::string line;
  for (const char* expected : {"one", "two", "thre", "long"}) {
    ASSERT_TRUE(reader.ReadLine(&line, 4));
    EXPECT_EQ(line, expected);
  }
  ASSERT_TRUE(reader.ReadLine(&line));
  EXPECT_EQ(line, "last");
  EXPECT_FALSE(reader.ReadLine(&line));
}

TEST(TTextReader, OpenNoFollowRefusesALink) {
  TempDir dir;
  WriteFileBytes(dir / "secret", "password\r\n");
  ASSERT_EQ(RunShell("ln -s '" + dir.Path() + "secret' '" + dir.Path() + "link'"), 0);
  TTextReader reader;
  EXPECT_FALSE(reader.OpenNoFollow(dir / "link"));
  EXPECT_FALSE(reader.OpenNoFollow(dir / "missing"));
  ASSERT_TRUE(reader.OpenNoFollow(dir / "secret"));
  std::string line;
  ASSERT_TRUE(reader.ReadLine(&line));
  EXPECT_EQ(line, "password");
}

}  // namespace
}  // namespace kelvo::test
