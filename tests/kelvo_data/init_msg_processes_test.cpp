// kelvo-data init and a whole run of kelvo on the tree: what the message
// base processes make of the sample messages, texts, echo list and bases.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "msgbase/jam_test_util.h"
#include "common/paths.h"
#include "sample_tree.h"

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

class InitMsgProcessesTest : public SampleTreeTest {};

TEST_F(InitMsgProcessesTest, TheRunPurgesPacksPostsLinksAndImports) {
  ASSERT_NO_FATAL_FAILURE(RunKelvo());

  // Two new areas from the echo list, one of them with a "/" in its tag.
  EXPECT_EQ(Last(ProcessLines(log_, "Import FIDONET.NA")), "Results: Created 2 base(s)") << log_;
  const std::string bases = ReadFileBytes(root_ + "data/mbases.dat");
  EXPECT_NE(bases.find("retro.computing"), std::string::npos);
  EXPECT_NE(bases.find("bbs_news"), std::string::npos);
  // The two messages past 90 days go, and the pack takes them and the one
  // the sysop deleted out of FIDOTEST.
  std::vector<std::string> purge = ProcessLines(log_, "Purging Message Bases");
  EXPECT_TRUE(Has(purge, "Results: Purged 2 messages")) << log_;
  EXPECT_TRUE(Has(ProcessLines(log_, "Packing Message Bases"), "      Removed 3 msgs")) << log_;
  EXPECT_TRUE(Has(ProcessLines(log_, "Post Messages"), "Results: Posted 2 Msgs")) << log_;
  EXPECT_TRUE(Has(ProcessLines(log_, "Linking Messages"), "Results: Linked 2 msgs")) << log_;
  EXPECT_EQ(Last(ProcessLines(log_, "Import Message Bases")), "Results: Created 1 base(s)") << log_;
  EXPECT_NE(bases.find("found"), std::string::npos);
  EXPECT_TRUE(FileExist(root_ + "posts/welcome.txt"));
  EXPECT_FALSE(FileExist(root_ + "posts/weekly.txt"));

  // The thread is numbered 1 to 3 and linked (the sysop's local message,
  // exported before the pack, is 4); the users' places and the export mark
  // moved with them.
  auto jam = OpenJamBase(root_ + "msgbase/fidotest");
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
  EXPECT_EQ(ReadFileBytes(root_ + "msgbase/fidotest.xlr"), std::string("\x04\0\0\0", 4));
}

}  // namespace
}  // namespace kelvo::test
