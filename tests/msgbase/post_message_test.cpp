#include "msgbase/post_message.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "common/dates.h"
#include "common/strings.h"
#include "data/system_config.h"
#include "common/jam_crc.h"
#include "msgbase/jam_test_util.h"
#include "msgbase/open_base.h"
#include "msgbase/scan_flags.h"
#include "runner/globals.h"
#include "support/bbs_tree.h"
#include "support/fault_env.h"

namespace kelvo {
namespace {

namespace fs = std::filesystem;
using test::ReadAllMessages;
using test::ReadFileBytes;
using test::RecordAt;

class PostMessageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.SetMessageBases();
    Config.NetAddress[0] = {2, 500, 10, 0};
    Config.NetAddress[2] = {21, 3, 4, 5};
    Config.NetCrash = 1;
    Config.NetHold = 0;
    Config.NetKillSent = 1;
    // A clock that stands still, so that two posts share one DOS time step.
    faults.SetClock(1700000000);
    faults.InstantSleep(true);
  }

  TMsgBaseRec Base(const std::string& file, uint8_t net_type) {
    return tree.MsgBase(file, net_type, 3, "The Test Board");
  }
  std::vector<std::string> Flags() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir / "sema")) {
      names.push_back(e.path().filename().string());
      EXPECT_EQ(e.file_size(), 0u);
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  std::vector<test::ReadMsg> Read(const TMsgBaseRec& b) {
    auto jam = test::OpenJamBase(MsgBasePath(b));
    if (!jam) return {};
    return ReadAllMessages(*jam);
  }

  test::BbsTree tree;
  const test::TempDir& dir = tree.RootDir();
  FaultEnv faults;
  test::ScopedEnv use{&faults};
};

TEST_F(PostMessageTest, EachKindOfBaseGetsItsFieldsLinesAndFlag) {
  // The serial: the DOS time of posting, or just past the serial before.
  const std::string msgid_prefix = "\x01MSGID: 21:3/4.5 ";
  const int64_t first_serial = CurrentPackedTime();
  std::string echo_msgid;
  const std::string origin = " * Origin: The Test Board (21:3/4.5)";
  const std::string tear = "--- Pelmar BBS v1.12 A9 (Windows)";
  struct Case {
    const char* file;
    uint8_t net_type;
    uint16_t qwk;
    uint32_t link_id;
    uint32_t flags;
    const char* flag;
    uint32_t attr;
    bool msgid;
  } cases[] = {
      {"local", ntLocal, 0, 0, 0, nullptr, kJamLocal | kJamTypeLocal, false},
      {"priv", ntLocal, 0, 0, mbfPrivate, nullptr, kJamLocal | kJamPrivate | kJamTypeLocal, false},
      {"echo", ntEchoMail, 0, 0, 0, "echomail.out", kJamLocal | kJamTypeEcho, true},
      {"qwk", ntEchoMail, 5, 0, 0, "qwkmail.out", kJamLocal | kJamTypeEcho, true},
      {"news", ntNewsGroup, 0, 0, 0, "newsmail.out", kJamLocal | kJamTypeEcho, true},
      {"linked", ntEchoMail, 0, 7, 0, "echomail.out", kJamLocal | kJamTypeEcho, false},
      {"net", ntNetMail, 0, 0, 0, "netmail.out",
       kJamLocal | kJamTypeNet | kJamCrash | kJamKillSent, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    for (const auto& e : fs::directory_iterator(dir / "sema")) fs::remove(e.path());
    TMsgBaseRec b = Base(c.file, c.net_type);
    b.QwkNetArea = c.qwk;
    b.NetLinkId = c.link_id;
    b.Flags = c.flags;
    ASSERT_TRUE(PostMessage(b, "Sysop", "All", "News", {1, 2, 3, 4},
                            {"First", "\x01""CHRS: CP437 2", "Last"}));
    EXPECT_EQ(Flags(), c.flag ? std::vector<std::string>{c.flag} : std::vector<std::string>{});
    auto msgs = Read(b);
    ASSERT_EQ(msgs.size(), 1u);
    const auto& m = msgs[0];
    EXPECT_EQ(m.attr, c.attr);
    EXPECT_EQ(m.from, "Sysop");
    EXPECT_EQ(m.to, "All");
    EXPECT_EQ(m.subject, "News");
    std::vector<std::string> want;
    if (c.msgid) {
      ASSERT_FALSE(m.lines.empty());
      const std::string& line = m.lines[0];
      ASSERT_EQ(line.size(), msgid_prefix.size() + 8) << line;
      EXPECT_EQ(line.substr(0, msgid_prefix.size()), msgid_prefix);
      EXPECT_GE(HexToInt(line.substr(msgid_prefix.size())), first_serial) << line;
      if (std::string(c.file) == "echo") echo_msgid = line;
      want.push_back(line);
    }
    want.push_back("\x01""CHRS: CP437 2");
    want.insert(want.end(), {"First", "Last"});
    if (c.net_type != ntLocal) want.insert(want.end(), {"", tear, origin});
    EXPECT_EQ(m.lines, want);
    bool net = c.net_type == ntNetMail;
    const TNetAddress dest = net ? TNetAddress{1, 2, 3, 4} : TNetAddress{};
    const TNetAddress orig = c.net_type != ntLocal ? TNetAddress{21, 3, 4, 5} : TNetAddress{};
    EXPECT_EQ(m.dest, dest);
    EXPECT_EQ(m.orig, orig);
  }
  // The stored text of a networked message, byte for byte.
  std::string jdt = ReadFileBytes(dir / "msgs/echo.jdt");
  EXPECT_EQ(jdt, "First\rLast\r\r" + tear + "\r" + origin + "\r");
  // Its header's MSGID CRC is that of the MSGID kludge it was given.
  auto h = RecordAt<TJamMsgHeader>(ReadFileBytes(dir / "msgs/echo.jhr"), 1024);
  EXPECT_EQ(h.MsgIdCrc, JamCrc(echo_msgid.substr(8)));
}

// Other tossers take a second message with the same MSGID as a duplicate:
// posts within one two-second step of the DOS time get the next serials.
TEST_F(PostMessageTest, PostsInOneTimeStepGetDistinctSerialsAndEmptyTextsGetTearAndOrigin) {
  TMsgBaseRec b = Base("echo", ntEchoMail);
  ASSERT_TRUE(PostMessage(b, "A", "B", "one", {}, {}));
  ASSERT_TRUE(PostMessage(b, "A", "B", "two", {}, {}));
  auto msgs = Read(b);
  ASSERT_EQ(msgs.size(), 2u);
  auto serial = [](const std::string& msgid) { return HexToInt(msgid.substr(msgid.rfind(' ') + 1)); };
  EXPECT_GT(serial(msgs[1].lines[0]), serial(msgs[0].lines[0]));
  EXPECT_EQ(msgs[0].lines.size(), 4u);
  EXPECT_EQ(msgs[1].number, 2u);
}

TEST_F(PostMessageTest, FailuresReturnFalseAndRaiseNoFlag) {
  // No directory for the base: it can be neither opened nor created.
  TMsgBaseRec missing = Base("echo", ntEchoMail);
  missing.Path = dir / "nowhere/";
  EXPECT_FALSE(PostMessage(missing, "A", "B", "s", {}, {"x"}));
  EXPECT_TRUE(Flags().empty());

  // The save fails: another program keeps the header lock.
  TMsgBaseRec b = Base("echo", ntEchoMail);
  ASSERT_TRUE(PostMessage(b, "A", "B", "s", {}, {"x"}));
  EXPECT_TRUE(ClearScanFlag(kEchoMailFlag));
  {
    test::OtherProcessLock other(dir / "msgs/echo.jhr");
    ASSERT_TRUE(other.locked());
    EXPECT_FALSE(PostMessage(b, "A", "B", "s", {}, {"x"}));
  }
  EXPECT_TRUE(Flags().empty());
  EXPECT_EQ(Read(b).size(), 1u);
}

TEST_F(PostMessageTest, OpenOrCreateBaseNeverRecreatesABaseWithItsHeaderInfo) {
  TMsgBaseRec b = Base("keep", ntLocal);
  // Missing files: a new base.
  ASSERT_NE(OpenOrCreateBase(b), nullptr);
  ASSERT_TRUE(PostMessage(b, "A", "B", "s", {}, {"x"}));
  // A ".jhr" with its header info but no ".jdx": not re-created.
  fs::rename(dir / "msgs/keep.jdx", dir / "msgs/keep.jdx.away");
  std::string jhr = ReadFileBytes(dir / "msgs/keep.jhr");
  EXPECT_EQ(OpenOrCreateBase(b), nullptr);
  EXPECT_FALSE(PostMessage(b, "A", "B", "s", {}, {"y"}));
  EXPECT_EQ(ReadFileBytes(dir / "msgs/keep.jhr"), jhr);
  fs::rename(dir / "msgs/keep.jdx.away", dir / "msgs/keep.jdx");
  EXPECT_EQ(Read(b).size(), 1u);
  // A ".jhr" shorter than its header info beside texts and an index: a
  // damaged base, left as it is.
  test::WriteFileBytes(dir / "msgs/keep.jhr", "JAM");
  const std::string jdt = ReadFileBytes(dir / "msgs/keep.jdt");
  EXPECT_EQ(OpenOrCreateBase(b), nullptr);
  EXPECT_EQ(ReadFileBytes(dir / "msgs/keep.jdt"), jdt);
  EXPECT_EQ(ReadFileBytes(dir / "msgs/keep.jhr"), "JAM");
  // Without them it is a base whose making stopped: made anew.
  test::WriteFileBytes(dir / "msgs/keep.jdt", "");
  test::WriteFileBytes(dir / "msgs/keep.jdx", "");
  auto jam = OpenOrCreateBase(b);
  ASSERT_NE(jam, nullptr);
  EXPECT_EQ(jam->HighMsgNumber(), 0);
  EXPECT_EQ(ReadFileBytes(dir / "msgs/keep.jhr").size(), 1024u);
}

// A new base whose making stops after any of its steps (a crash, a full
// disk) is made again by the next open, not left as a header info without
// an index that nothing would open or make anew.
TEST_F(PostMessageTest, ABaseWhoseMakingStoppedHalfWayIsMadeAgain) {
  TMsgBaseRec b = Base("new", ntLocal);
  for (int changes = 0; changes < 10; ++changes) {
    SCOPED_TRACE(changes);
    for (const char* ext : {".jhr", ".jdt", ".jdx", ".jlr"}) {
      fs::remove(dir / ("msgs/new" + std::string(ext)));
    }
    faults.KillAfterChanges(changes, [] {});  // the change fails as the crash would stop it
    OpenOrCreateBase(b);
    faults.ClearFaults();
    ASSERT_NE(OpenOrCreateBase(b), nullptr);
    ASSERT_TRUE(PostMessage(b, "A", "B", "s", {}, {"x"}));
    EXPECT_EQ(Read(b).size(), 1u);
  }
}

}  // namespace
}  // namespace kelvo
