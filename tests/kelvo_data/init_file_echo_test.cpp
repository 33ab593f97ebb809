// The sample tree's file echo pair: a kelvo run tosses it into the NODELIST
// base with its rendered FILE_ID.DIZ and forwards it to the downlink's box.
#include <gtest/gtest.h>

#include <string>

#include "common/paths.h"
#include "sample_tree.h"

namespace kelvo::test {
namespace {

class InitFileEchoTest : public SampleTreeTest {};

TEST_F(InitFileEchoTest, TheRunTossesAndForwardsThePair) {
  EXPECT_TRUE(FileExist(root_ + "inbound/nl000001.tic"));
  ASSERT_NO_FATAL_FAILURE(RunKelvo());
  EXPECT_NE(log_.find("Results: 1 imported, 2 tossed, 0 bad"), std::string::npos) << log_;
  EXPECT_TRUE(ListDirectory(root_ + "inbound/").empty());
  EXPECT_FALSE(FileExist(root_ + "data/hatch.dat"));
  const std::string box = root_ + "filebox/2.5020.1234/";
  EXPECT_EQ(ReadFileBytes(box + "NLUPDATE.ZIP"), ReadFileBytes(root_ + "files/nodelist/NLUPDATE.ZIP"));
  std::string tic = ReadFileBytes(box + "NLUPDATE.tic");
  for (const char* line : {"\r\nPw DOWNTIC\r\n", "\r\nTo 2:5020/1234\r\n", "\r\nSeenby 2:5020/1234\r\n"}) {
    EXPECT_NE(tic.find(line), std::string::npos) << line << tic;
  }
  std::string out;
  ASSERT_EQ(RunShell("'" + BinDir() + "kelvo-data' dump '" + root_ + "data/nodelist.dir'", &out), 0);
  EXPECT_NE(out.find("\"|11|16  Nodelist update |07for zone 2\""), std::string::npos) << out;
}

}  // namespace
}  // namespace kelvo::test
