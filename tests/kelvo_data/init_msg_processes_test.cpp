// kelvo-data init and a whole run of kelvo on the tree: what the message
// base processes make of the sample messages, texts, echo list and bases.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "msgbase/jam_test_util.h"
#include "common/paths.h"
#include "support/test_env.h"

namespace kelvo::test {
namespace {

// The log texts (after mark and stamp) of the process titled title.
std::vector<std::string> ProcessLines(const std::string& log, const std::string& title) {
  std::vector<std::string> lines;
  std::istringstream in(log);
  std::string line;
  bool inside = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A mark, a blank, the stamp ("Dec 20 21:45:42") and two blanks.
    if (line.size() < 19) continue;
    std::string text = line.substr(19);
    if (text.rfind("Process: ", 0) == 0) inside = text == "Process: " + title;
    if (inside) lines.push_back(text.rfind("Results: ", 0) == 0 ? text.substr(0, text.rfind(" in ")) : text);
  }
  return lines;
}

std::string Last(const std::vector<std::string>& lines) { return lines.empty() ? "" : lines.back(); }

bool Has(const std::vector<std::string>& lines, const std::string& line) {
  for (const std::string& l : lines) {
    if (l == line) return true;
  }
  return false;
}

TEST(InitMsgProcessesTest, TheRunPurgesPacksPostsLinksAndImports) {
  TempDir dir;
  const std::string root = dir / "bbs/";
  std::string out;
  ASSERT_EQ(RunShell("'" + BinDir() + "kelvo-data' init '" + root + "'", &out), 0) << out;
  ASSERT_EQ(RunShell("cd '" + root + "' && '" + BinDir() + "kelvo' kelvo.ini -NOSCREEN", &out), 0)
      << out;
  const std::string log = ReadFileBytes(root + "logs/kelvo.log");

  // Two new areas from the echo list, one of them with a "/" in its tag.
  EXPECT_EQ(Last(ProcessLines(log, "Import FIDONET.NA")), "Results: Created 2 base(s)") << log;
  const std::string bases = ReadFileBytes(root + "data/mbases.dat");
  EXPECT_NE(bases.find("retro.computing"), std::string::npos);
  EXPECT_NE(bases.find("bbs_news"), std::string::npos);
  // The two messages past 90 days go, and the pack takes them and the one
  // the sysop deleted out of FIDOTEST.
  std::vector<std::string> purge = ProcessLines(log, "Purging Message Bases");
  EXPECT_TRUE(Has(purge, "Results: Purged 2 messages")) << log;
  EXPECT_TRUE(Has(ProcessLines(log, "Packing Message Bases"), "      Removed 3 msgs")) << log;
  EXPECT_TRUE(Has(ProcessLines(log, "Post Messages"), "Results: Posted 2 Msgs")) << log;
  EXPECT_TRUE(Has(ProcessLines(log, "Linking Messages"), "Results: Linked 2 msgs")) << log;
  EXPECT_EQ(Last(ProcessLines(log, "Import Message Bases")), "Results: Created 1 base(s)") << log;
  EXPECT_NE(bases.find("found"), std::string::npos);
  EXPECT_TRUE(FileExist(root + "posts/welcome.txt"));
  EXPECT_FALSE(FileExist(root + "posts/weekly.txt"));

  // The thread is numbered 1 to 3 and linked (the sysop's local message,
  // exported before the pack, is 4); the users' places and the export mark
  // moved with them.
  auto jam = OpenJamBase(root + "msgbase/fidotest");
  ASSERT_TRUE(jam);
  std::vector<ReadMsg> msgs = ReadAllMessages(*jam);
  ASSERT_EQ(msgs.size(), 4u);
  EXPECT_EQ(msgs[0].subject, "Meeting on Friday?");
  ASSERT_TRUE(jam->SeekExactNumber(1) && jam->LoadCurrentHeader());
  EXPECT_EQ(jam->GetFirstReply(), 2u);
  ASSERT_TRUE(jam->SeekExactNumber(2) && jam->LoadCurrentHeader());
  EXPECT_EQ(jam->GetReplyTo(), 1u);
  EXPECT_EQ(jam->GetNextReply(), 3u);
  EXPECT_EQ(jam->ReadLastRead(2), 0u);  // read up to the deleted 3: nothing kept below
  EXPECT_EQ(jam->ReadLastRead(3), 3u);
  EXPECT_EQ(jam->ReadLastRead(4), 1u);
  jam->CloseBase();
  EXPECT_EQ(ReadFileBytes(root + "msgbase/fidotest.xlr"), std::string("\x04\0\0\0", 4));
}

}  // namespace
}  // namespace kelvo::test
