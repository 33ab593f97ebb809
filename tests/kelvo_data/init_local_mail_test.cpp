// The sample tree's local mail: a kelvo run exports it into the outbound,
// bundled for the uplink and held for the downlink, and marks it sent.
#include <gtest/gtest.h>

#include <string>

#include "common/paths.h"
#include "msgbase/jam_base.h"
#include "msgbase/jam_records.h"
#include "support/test_env.h"

namespace kelvo {
namespace {

using test::BinDir;
using test::ReadFileBytes;
using test::RunShell;
using test::TempDir;

// Local messages of the base (those the export sends; the tossed ones of
// the sample stay as they came), and how many of them carry the sent
// attribute.
int SentCount(const std::string& base, int* total) {
  TJamBase jam;
  jam.SetBasePath(base);
  *total = 0;
  int sent = 0;
  if (!jam.OpenBase()) return 0;
  for (jam.SeekFromNumber(1); jam.HasCurrentMsg(); jam.SeekNextMsg()) {
    jam.LoadCurrentMsg();
    if (!jam.HasLocalFlag()) continue;
    ++*total;
    if (jam.HasSentFlag()) ++sent;
  }
  jam.CloseBase();
  return sent;
}

TEST(InitLocalMailTest, TheRunExportsTheWaitingMail) {
  TempDir dir;
  std::string out;
  const std::string root = dir / "bbs/";
  ASSERT_EQ(RunShell("'" + BinDir() + "kelvo-data' init '" + root + "'", &out), 0) << out;
  EXPECT_TRUE(FileExist(root + "semaphore/echomail.out"));
  EXPECT_TRUE(FileExist(root + "data/areafixhelp.txt"));
  ASSERT_EQ(RunShell("cd '" + root + "' && '" + BinDir() + "kelvo' kelvo.ini -NOSCREEN", &out), 0) << out;
  std::string log = ReadFileBytes(root + "logs/kelvo.log");
  EXPECT_NE(log.find("Results: 5 echo, 3 net, 0 skipped"), std::string::npos) << log;
  EXPECT_FALSE(FileExist(root + "semaphore/echomail.out"));

  // The uplink (2:5020/1) gets a ZIP bundle, the downlink (2:5020/1234,
  // hold) a 7z one; both are listed in their flow files.
  for (const char* flow : {"fidonet/139c0001.flo", "fidonet/139c04d2.hlo"}) {
    std::string text = ReadFileBytes(root + flow);
    ASSERT_FALSE(text.empty()) << flow;
    std::string bundle = text.substr(1, text.find("\r\n") - 1);
    EXPECT_GT(FileSizeOf(bundle), 0) << bundle;
  }
  ASSERT_EQ(RunShell("unzip -l \"$(cut -c2- '" + root + "fidonet/139c0001.flo' | tr -d '\\r')\"", &out), 0);
  EXPECT_NE(out.find(".pkt"), std::string::npos) << out;

  for (const char* base : {"netmail", "fidotest", "linux", "kelvo_support"}) {
    int total = 0;
    EXPECT_EQ(SentCount(root + "msgbase/" + base, &total), total) << base;
    EXPECT_GT(total, 0) << base;
  }
}

}  // namespace
}  // namespace kelvo
