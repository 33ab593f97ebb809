// Packets that crashmail's crashwrite makes are read with the right fields.
#include <gtest/gtest.h>

#include "echomail/pkt_reader.h"
#include "support/peer_process.h"
#include "support/test_env.h"

namespace kelvo {
namespace {

// Each test gets its own temporary directory, which holds the message text and receives the
// packet. Write() is meant to be called once per test: it opens the first .pkt name that ls lists,
// so a second packet in the directory could be taken for the new one.
class CrashwriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test::HaveProgram("crashwrite")) << "crashmail is not installed (./kelvo.sh test installs it)";
    test::WriteFileBytes(dir / "text.txt", "Line one\nLine two\n");
  }
  // Runs crashwrite with the arguments and opens the one packet it made.
  void Write(const std::string& args) {
    std::string out;
    // The cd lets the relative name text.txt resolve, and timeout turns a hanging crashwrite into
    // a non-zero status after 30 seconds.
    ASSERT_EQ(test::RunShell("cd " + dir.Path() + " && timeout 30 crashwrite DIR " + dir.Path() +
                                 " TEXT text.txt " + args, &out), 0) << out;
    std::string name;
    ASSERT_EQ(test::RunShell("ls " + dir.Path() + " | grep '\\.pkt$'", &name), 0);
    ASSERT_TRUE(reader.OpenPacket(dir / name.substr(0, name.find('\n'))));
  }
  test::TempDir dir;
  TPKTReader reader;
};

TEST_F(CrashwriteTest, Echomail) {
  Write("FROMNAME 'Joe User' FROMADDR 2:500/1.3 TONAME All TOADDR 2:500/10 "
        "SUBJECT 'Test subject' AREA testarea ORIGIN 'Test origin' "
        "PKTFROMADDR 2:500/1 PKTTOADDR 2:500/10 PASSWORD SECRET");
  // The packet header carries PKTFROMADDR, so point 3 of FROMADDR must not appear here; it shows
  // up only in MsgOrig below.
  EXPECT_EQ(reader.PktOrig, (TNetAddress{2, 500, 1, 0}));
  EXPECT_EQ(reader.PktDest, (TNetAddress{2, 500, 10, 0}));
  EXPECT_EQ(reader.PktPass, "SECRET");
  ASSERT_TRUE(reader.ReadMessage());
  EXPECT_EQ(reader.AreaTag, "TESTAREA");
  EXPECT_EQ(reader.FromName, "Joe User");
  EXPECT_EQ(reader.ToName, "All");
  EXPECT_EQ(reader.Subject, "Test subject");
  EXPECT_EQ(reader.MsgOrig, (TNetAddress{2, 500, 1, 3}));  // from the MSGID
  // crashwrite stamps the current time, so only the shape can be checked: eight characters with a
  // slash at index 2, and a five-character time.
  EXPECT_EQ(reader.DateText.size(), 8u);
  EXPECT_EQ(reader.DateText[2], '/');
  EXPECT_EQ(reader.TimeText.size(), 5u);
  // Five lines are the MSGID, two text lines, tear line and origin. The area is reported in
  // AreaTag and is not counted among them.
  ASSERT_EQ(reader.LineCount(), 5);
  EXPECT_EQ(reader.Lines[0].rfind("\x01MSGID: 2:500/1.3 ", 0), 0u);
  EXPECT_EQ(reader.Lines[1], "Line one");
  EXPECT_EQ(reader.Lines[2], "Line two");
  EXPECT_EQ(reader.Lines[3].rfind("--- ", 0), 0u);
  EXPECT_EQ(reader.Lines[4], " * Origin: Test origin (2:500/1.3)");
  EXPECT_FALSE(reader.ReadMessage());
}

TEST_F(CrashwriteTest, NetmailToAPointInAnotherZone) {
  Write("FROMNAME 'Joe User' FROMADDR 2:500/1.3 TONAME Jane TOADDR 1:100/5.7 "
        "SUBJECT Netmail PKTFROMADDR 2:500/1 PKTTOADDR 2:500/10");
  // Without PASSWORD the field reads as empty, and without AREA the message counts as NETMAIL.
  EXPECT_EQ(reader.PktPass, "");
  ASSERT_TRUE(reader.ReadMessage());
  EXPECT_EQ(reader.AreaTag, "NETMAIL");
  EXPECT_EQ(reader.ToName, "Jane");
  // crashwrite puts FMPT and TOPT before INTL.
  EXPECT_EQ(reader.MsgDest, (TNetAddress{1, 100, 5, 7}));
  EXPECT_EQ(reader.MsgOrig, (TNetAddress{2, 500, 1, 3}));
  EXPECT_EQ(reader.Lines.back(), "Line two");
  EXPECT_FALSE(reader.ReadMessage());
}

}  // namespace
}  // namespace kelvo
