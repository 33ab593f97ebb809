// A file echo that Import_FILEBONE.NA creates works like any other: through
// the real program, the uplink orders it by a FileFix request (a packet
// that crashmail's crashwrite writes), and the uplink's TIC for it is
// tossed into it.
#include <gtest/gtest.h>

#include "data/link_file.h"
#include "support/kelvo_system.h"
#include "support/peer_process.h"
#include "support/test_env.h"
#include "support/tic_tree.h"

namespace kelvo {
namespace {

TEST(FileboneFileEchoTest, TheUplinkOrdersTheNewAreaAndItsTicsAreTossedIntoIt) {
  ASSERT_TRUE(test::HaveProgram("crashwrite")) << "crashmail is not installed (./kelvo.sh test installs it)";
  test::TempDir dir;
  test::KelvoSystem hub;
  std::string error;
  ASSERT_TRUE(hub.Init(dir / "a/", &error)) << error;
  hub.ClearSampleTraffic();
  hub.Use();
  test::WriteFileBytes(hub.Root() + "filebone.na", "Area NEWFILES 0 ! New files from the uplink\r\n");
  test::WriteFileBytes(dir / "request.txt", "%LIST\n+NEWFILES\n");
  std::string out;
  // The cd lets crashwrite find request.txt by its bare name, and timeout ends a hung call after
  // 30 seconds with a nonzero status, which stops the test here. By FidoNet custom a FileFix
  // request carries its password in the subject, apart from the packet password given as PASSWORD.
  ASSERT_EQ(test::RunShell("cd " + dir.Path() + " && timeout 30 crashwrite DIR " + hub.Inbound() +
                               " TEXT request.txt FROMNAME 'Sysop One' FROMADDR 2:5020/1 TONAME FileFix"
                               " TOADDR 2:5020/999 SUBJECT UPFIX PKTFROMADDR 2:5020/1 PKTTOADDR 2:5020/999"
                               " PASSWORD UPPKT",
                           &out),
            0)
      << out;
  // The import stands first so that the base exists when the request for +NEWFILES is handled
  // later in the same run.
  hub.SetProcesses({"Import_FILEBONE.NA", "ImportEchoMail"});
  test::KelvoRun r = hub.Run();
  ASSERT_EQ(r.status, 0) << r.log;

  TFileBaseRec base = hub.FileBase("NEWFILES");
  ASSERT_EQ(base.EchoTag.Str(), "NEWFILES") << r.log;
  // Address indexes count from 1, so this is the system's first address.
  EXPECT_EQ(+base.NetAddrIndex, 1);
  EXPECT_TRUE(IsLinked(base, 1)) << r.log;

  // Size (29 here) and Crc in the TIC are computed from this string, so editing the text cannot
  // leave them out of step.
  std::string bytes = "A new file from the uplink.\r\n";
  test::WriteFileBytes(hub.Inbound() + "NEW.TXT", bytes);
  test::WriteFileBytes(hub.Inbound() + "new00001.tic",
                       "Area NEWFILES\r\nFile NEW.TXT\r\nDesc A new file\r\nFrom 2:5020/1\r\n"
                       "To 2:5020/999\r\nPw UPTIC\r\nSize " +
                           std::to_string(bytes.size()) + "\r\nCrc " + test::Crc32Hex(bytes) + "\r\n");
  // This run relies on the base made by the first one, because the TIC names its target only by
  // the Area tag.
  hub.SetProcesses({"FileToss"});
  r = hub.Run();
  ASSERT_EQ(r.status, 0) << r.log;
  std::vector<TFileListRec> listed = hub.Listing(hub.FileBase("NEWFILES"));
  ASSERT_EQ(listed.size(), 1u) << r.log;
  EXPECT_EQ(listed[0].FileName.Str(), "NEW.TXT");
  EXPECT_EQ(test::ReadFileBytes(base.Path.Str() + "NEW.TXT"), bytes);
}

}  // namespace
}  // namespace kelvo
