// kelvo-data init: the sample tree's directories, configuration and INI
// file, and a kelvo run on it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/paths.h"
#include "data/system_config.h"
#include "support/test_env.h"

namespace kelvo {
namespace {

using test::BinDir;
using test::ReadFileBytes;
using test::RunShell;
using test::TempDir;

// Both tests drive the built kelvo-data program through the shell and judge it by its exit status,
// its captured output and the files it leaves in a temporary directory. In the first, one tree
// serves three steps whose order matters: init writes it, kelvo runs on it, and a second init must
// then be refused because it exists.
TEST(InitSystemTest, SampleTreeRunsWithEveryProcess) {
  TempDir dir;
  std::string out;
  ASSERT_EQ(RunShell("cd '" + dir.Path() + "' && '" + BinDir() + "kelvo-data' init bbs", &out), 0)
      << out;
  const std::string root = dir / "bbs/";
  std::string bytes = ReadFileBytes(root + "pelmar.dat");
  // The size has to match before the memcpy below, which reads a whole record out of the string.
  ASSERT_EQ(bytes.size(), sizeof(TSystemConfigRec));
  TSystemConfigRec c;
  std::memcpy(&c, bytes.data(), sizeof c);
  EXPECT_EQ(c.Version.Str(), "1.12 A3");
  // Init was given the relative name "bbs", yet the record holds the full path, closing slash
  // included.
  EXPECT_EQ(c.SystemPath.Str(), root);
  for (const auto* path : {&c.DataPath, &c.LogsPath, &c.MsgsPath, &c.SemaPath, &c.InboundPath,
                           &c.InboundUnsecure, &c.OutboundPath}) {
    std::string p = path->Str();
    EXPECT_EQ(p.substr(0, root.size()), root);
    EXPECT_EQ(p.back(), '/');
    EXPECT_TRUE(DirExists(p)) << p;
  }
  EXPECT_EQ(c.OutboundPath.Str(), root + "fidonet/");
  EXPECT_EQ(c.LogsPath.Str(), root + "logs/");
  EXPECT_EQ(c.NetAddress[0], (TNetAddress{2, 5020, 999, 0}));
  // The last number is the point: this is 2:5020/999.1, point 1 of the node in the first slot.
  EXPECT_EQ(c.NetAddress[1], (TNetAddress{2, 5020, 999, 1}));
  EXPECT_EQ(c.NetAddress[2], (TNetAddress{21, 1, 100, 0}));
  EXPECT_TRUE(c.NetAddress[3].IsZero());
  EXPECT_EQ(c.NetDomain[0].Str(), "fidonet");
  EXPECT_EQ(c.NetDomain[1].Str(), "fidonet");
  EXPECT_EQ(c.NetDomain[2].Str(), "fsxnet");
  EXPECT_EQ(c.NetPrimary[0], 1);
  EXPECT_FALSE(c.Origin.Empty());

  // kelvo runs there from anywhere, on the INI file's own configuration.
  ASSERT_EQ(RunShell("cd / && env -u pelmarbbs '" + BinDir() + "kelvo' '" + root +
                         "kelvo.ini' 2>&1",
                     &out),
            0)
      << out;
  EXPECT_NE(out.find("> Execution of 16 processes complete"), std::string::npos) << out;
  EXPECT_NE(ReadFileBytes(root + "logs/kelvo.log").find("Shutdown Normal (0)"),
            std::string::npos);
  EXPECT_TRUE(DirExists(root + "temputil"));

  // Never over a tree that is there.
  EXPECT_EQ(RunShell("'" + BinDir() + "kelvo-data' init '" + root + "'", &out), 1);
  EXPECT_NE(out.find("exists already"), std::string::npos) << out;
}

TEST(InitSystemTest, PathsLongerThanTheRecordHoldsAreRefused) {
  TempDir dir;
  // With 70 characters here and nine more for "/fidonet/", one is left of the 80 for the temporary
  // directory's own path.
  std::string deep = dir / std::string(70, 'd');
  std::string out;
  EXPECT_EQ(RunShell("'" + BinDir() + "kelvo-data' init '" + deep + "'", &out), 1);
  EXPECT_NE(out.find("80 characters"), std::string::npos) << out;
  // The refusal has to come before the configuration record is written.
  EXPECT_FALSE(FileExist(deep + "/pelmar.dat"));
}

}  // namespace
}  // namespace kelvo
