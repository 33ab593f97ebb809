#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// Asked to, a reader ends the text at the first Ctrl-Z, in a line or at
// its start; without it, Ctrl-Z is a byte like any other.
TEST(TTextReader, CtrlZEndsTheTextWhenAsked) {
  TempDir dir;
  struct {
    const char* bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"one\r\ntwo\x1a\r\nthree\r\n", {"one", "two"}},
      {"one\r\n\x1a", {"one"}},
      {"\x1aone\r\n", {}},
      {"one\r\ntwo", {"one", "two"}},
  };
  for (const auto& c : cases) {
    WriteFileBytes(dir / "t.txt", c.bytes);
    TTextReader reader(3);
    ASSERT_TRUE(reader.Open(dir / "t.txt"));
    reader.EndAtCtrlZ();
    std::vector<std::string> got;
    std::string line;
    while (reader.ReadLine(&line)) got.push_back(line);
    EXPECT_EQ(got, c.lines) << c.bytes;
  }
  // A line cut to nothing before its Ctrl-Z is still a line (a fuzz finding).
  WriteFileBytes(dir / "t.txt", "abc\x1a");
  TTextReader cut;
  ASSERT_TRUE(cut.Open(dir / "t.txt"));
  cut.EndAtCtrlZ();
  std::string empty;
  EXPECT_TRUE(cut.ReadLine(&empty, 0));
  EXPECT_FALSE(cut.ReadLine(&empty, 0));

  WriteFileBytes(dir / "t.txt", "a\x1a b\r\n");
  TTextReader plain;
  ASSERT_TRUE(plain.Open(dir / "t.txt"));
  std::string line;
  ASSERT_TRUE(plain.ReadLine(&line));
  EXPECT_EQ(line, "a\x1a b");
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
