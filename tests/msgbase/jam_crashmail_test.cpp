// Bases that crashmail writes when it tosses packets that crashwrite made
// are read by TJamBase as crashmail stored them.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/strings.h"
#include "msgbase/jam_test_util.h"
#include "support/crashmail_system.h"
#include "support/peer_process.h"

namespace kelvo {
namespace {

using test::ReadAllMessages;

// crashmail set up as 2:500/1 with one echo area, tossing what crashwrite
// writes as if from 2:500/2.
class CrashmailTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test::HaveProgram("crashmail") && test::HaveProgram("crashwrite"))
        << "crashmail is missing: ./kelvo.sh test installs it";
    crashmail.Configure(dir / "cm/", {"2:500/1"}, "2:500/2", "", {"TEST.ECHO"});
  }
  // One packet with one message, made by crashwrite, waiting to be posted.
  void Write(const std::string& from, const std::string& subject, const std::string& text) {
    std::string cm = crashmail.Dir();
    test::WriteFileBytes(cm + "text.txt", text);
    std::string out;
    ASSERT_EQ(test::RunShell("timeout 20 crashwrite DIR '" + cm + "written' FROMNAME '" + from +
                                 "' FROMADDR 2:500/2 TONAME 'All' SUBJECT '" + subject +
                                 "' AREA TEST.ECHO ORIGIN 'Crash Origin' TEXT '" + cm +
                                 "text.txt' PKTTOADDR 2:500/1",
                             &out),
              0)
        << out;
  }
  void Toss() {
    std::string out;
    ASSERT_TRUE(crashmail.PostWritten(&out)) << out;
  }

  test::TempDir dir;
  test::CrashmailSystem crashmail;
};

TEST_F(CrashmailTest, BasesThatCrashmailTossesAreReadByTJamBase) {
  // More messages than an index window holds and than crashmail's counters
  // survive; every tenth one has a line longer than a read line.
  const int kCount = 210;
  for (int i = 1; i <= kCount; ++i) {
    std::string text = "Message " + std::to_string(i) + " says hello.\n\nSecond paragraph.\n";
    if (i % 10 == 0) text += std::string(70, 'w') + " " + std::string(30, 'z') + "\n";
    Write("Writer " + std::to_string(i), "Subject " + std::to_string(i), text);
  }
  Toss();
  auto jam = test::OpenJamBase(crashmail.BasePath("TEST.ECHO"));
  ASSERT_NE(jam, nullptr) << crashmail.LogText();
  EXPECT_EQ(jam->HighMsgNumber(), kCount);
  auto msgs = ReadAllMessages(*jam);
  ASSERT_EQ(msgs.size(), static_cast<size_t>(kCount));
  std::vector<std::string> msgids;
  std::vector<bool> seen(kCount + 1);
  for (int n = 1; n <= kCount; ++n) {
    const auto& m = msgs[n - 1];
    EXPECT_EQ(m.number, static_cast<uint32_t>(n));
    // crashmail tosses the packets in an order of its own: the subject
    // tells which message this is.
    int i = static_cast<int>(StrToInt(m.subject.substr(m.subject.find(' ') + 1)));
    ASSERT_TRUE(i >= 1 && i <= kCount && !seen[i]) << m.subject;
    seen[i] = true;
    SCOPED_TRACE("message " + std::to_string(i));
    EXPECT_EQ(m.from, "Writer " + std::to_string(i));
    EXPECT_EQ(m.to, "All");
    EXPECT_EQ(m.subject, "Subject " + std::to_string(i));
    EXPECT_EQ(m.orig, (TNetAddress{2, 500, 2, 0}));
    std::vector<std::string> kludges, text;
    for (const auto& l : m.lines) (l.rfind("\x01", 0) == 0 ? kludges : text).push_back(l);
    ASSERT_FALSE(kludges.empty());
    EXPECT_EQ(kludges[0].substr(0, 18), "\x01MSGID: 2:500/2.0 ");
    msgids.push_back(kludges[0]);
    EXPECT_NE(std::find(kludges.begin(), kludges.end(), "\x01PATH: 500/1"), kludges.end());
    std::vector<std::string> want = {"Message " + std::to_string(i) + " says hello.", "",
                                     "Second paragraph."};
    if (i % 10 == 0) want.push_back(std::string(70, 'w') + " " + std::string(30, 'z'));
    ASSERT_GE(text.size(), want.size() + 2);
    EXPECT_EQ(std::vector<std::string>(text.begin(), text.begin() + want.size()), want);
    EXPECT_EQ(text[text.size() - 2].substr(0, 4), "--- ");
    EXPECT_EQ(text.back(), " * Origin: Crash Origin (2:500/2.0)");
    EXPECT_EQ(m.attr & kJamTypeEcho, kJamTypeEcho);
  }
  std::sort(msgids.begin(), msgids.end());
  EXPECT_EQ(std::unique(msgids.begin(), msgids.end()), msgids.end());
  // Kelvo appends after crashmail's messages; its own counters are re-read
  // and only raised by one.
  uint32_t active = jam->HeaderInfo().ActiveMsgs;
  jam->BeginNewMsg();
  jam->SetToName("All");
  jam->PutLine("after crashmail");
  ASSERT_EQ(jam->SaveNewMsg(-1), 0);
  EXPECT_EQ(jam->HeaderInfo().ActiveMsgs, active + 1);
  EXPECT_EQ(jam->GetMsgNumber(), static_cast<uint32_t>(kCount + 1));
}

}  // namespace
}  // namespace kelvo
