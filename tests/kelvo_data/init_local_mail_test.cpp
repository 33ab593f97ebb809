// The sample tree's local mail: a kelvo run exports it into the outbound,
// bundled for the uplink and held for the downlink, and marks it sent.
#include <gtest/gtest.h>

#include <string>

#include "common/paths.h"
#include "msgbase/jam_base.h"
#include "msgbase/jam_records.h"
#include "sample_tree.h"
#include "support/jam_read.h"

namespace kelvo::test {
namespace {

// Local messages of the base (those the export sends; the tossed ones of
// the sample stay as they came), and how many of them carry the sent
// attribute.
int SentCount(const std::string& base, int* total) {
  *total = 0;
  int sent = 0;
  for (const ReadMsg& m : ReadJamBase(base)) {
    if (!(m.attr & kJamLocal)) continue;
    ++*total;
    if (m.attr & kJamSent) ++sent;
  }
  return sent;
}

class InitLocalMailTest : public SampleTreeTest {};

TEST_F(InitLocalMailTest, TheRunExportsTheWaitingMail) {
  EXPECT_TRUE(FileExist(root_ + "semaphore/echomail.out"));
  EXPECT_TRUE(FileExist(root_ + "data/areafixhelp.txt"));
  ASSERT_NO_FATAL_FAILURE(RunKelvo());
  EXPECT_NE(log_.find("Results: 5 echo, 3 net, 0 skipped"), std::string::npos) << log_;
  EXPECT_FALSE(FileExist(root_ + "semaphore/echomail.out"));

  // The uplink (2:5020/1) gets a ZIP bundle, the downlink (2:5020/1234,
  // hold) a 7z one; both are listed in their flow files.
  for (const char* flow : {"fidonet/139c0001.flo", "fidonet/139c04d2.hlo"}) {
    std::string text = ReadFileBytes(root_ + flow);
    ASSERT_FALSE(text.empty()) << flow;
    std::string bundle = text.substr(1, text.find("\r\n") - 1);
    EXPECT_GT(FileSizeOf(bundle), 0) << bundle;
  }
  std::string out;
  ASSERT_EQ(RunShell("unzip -l \"$(cut -c2- '" + root_ + "fidonet/139c0001.flo' | tr -d '\\r')\"", &out), 0);
  EXPECT_NE(out.find(".pkt"), std::string::npos) << out;

  for (const char* base : {"netmail", "fidotest", "linux", "kelvo_support"}) {
    int total = 0;
    EXPECT_EQ(SentCount(root_ + "msgbase/" + base, &total), total) << base;
    EXPECT_GT(total, 0) << base;
  }
}

}  // namespace
}  // namespace kelvo::test
