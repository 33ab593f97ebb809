// The sample tree's file echo pair: a kelvo run tosses it into the NODELIST
// base with its rendered FILE_ID.DIZ and forwards it to the downlink's box.
#include <gtest/gtest.h>

#include <string>

#include "common/paths.h"
#include "support/test_env.h"

namespace kelvo {
namespace {

using test::BinDir;
using test::ReadFileBytes;
using test::RunShell;
using test::TempDir;

TEST(InitFileEchoTest, TheRunTossesAndForwardsThePair) {
  TempDir dir;
  std::string out;
  const std::string root = dir / "bbs/";
  ASSERT_EQ(RunShell("'" + BinDir() + "kelvo-data' init '" + root + "'", &out), 0) << out;
  EXPECT_TRUE(FileExist(root + "inbound/nl000001.tic"));
  ASSERT_EQ(RunShell("cd '" + root + "' && '" + BinDir() + "kelvo' kelvo.ini -NOSCREEN", &out), 0)
      << out;
  std::string log = ReadFileBytes(root + "logs/kelvo.log");
  EXPECT_NE(log.find("Results: 1 imported, 2 tossed, 0 bad"), std::string::npos) << log;
  EXPECT_TRUE(ListDirectory(root + "inbound/").empty());
  EXPECT_FALSE(FileExist(root + "data/hatch.dat"));
  const std::string box = root + "filebox/2.5020.1234/";
  EXPECT_EQ(ReadFileBytes(box + "NLUPDATE.ZIP"), ReadFileBytes(root + "files/nodelist/NLUPDATE.ZIP"));
  std::string tic = ReadFileBytes(box + "NLUPDATE.tic");
  for (const char* line : {"\r\nPw DOWNTIC\r\n", "\r\nTo 2:5020/1234\r\n", "\r\nSeenby 2:5020/1234\r\n"}) {
    EXPECT_NE(tic.find(line), std::string::npos) << line << tic;
  }
  ASSERT_EQ(RunShell("'" + BinDir() + "kelvo-data' dump '" + root + "data/nodelist.dir'", &out), 0);
  EXPECT_NE(out.find("\"|11|16  Nodelist update |07for zone 2\""), std::string::npos) << out;
}

}  // namespace
}  // namespace kelvo
