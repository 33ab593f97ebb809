#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/paths.h"
#include "msgbase/msg_tree.h"
#include "app/processes.h"
#include "support/fault_env.h"

namespace kelvo::test {
namespace {

class PostTextFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The base of Index 7 is the second record.
    other = t.AddBase("other", ntLocal, [](TMsgBaseRec& b) { b.Index = 3; });
    local = t.AddBase("local", ntLocal, [](TMsgBaseRec& b) { b.Index = 7; });
    net = t.AddBase("net", ntNetMail, [](TMsgBaseRec& b) { b.Index = 9; });
    Config.NetAddress[0] = {2, 5020, 999, 0};
  }
  std::string File(const std::string& name, const std::string& text) {
    WriteFileBytes(t.Root() + name, text);
    return t.Root() + name;
  }

  MsgTree t;
  TMsgBaseRec other, local, net;
};

TEST_F(PostTextFilesTest, PostsEachFileIntoItsBaseAndLogsEveryProblem) {
  std::string big;
  big += std::string(100, 'x') + "\r\n";
  for (int i = 2; i <= 10500; ++i) big += "Line " + std::to_string(i) + "\r\n";
  const std::string news = File("news.txt", big);
  const std::string empty = File("empty.txt", "");
  const std::string memo = File("memo.txt", "To the hub\r\n");
  t.Tree.SetIni(
      "[PostTextFiles]\r\ntotalfiles=6\r\n"
      "file1_name=" + news + "\r\nfile1_baseidx=7\r\nfile1_from=Sysop\r\nfile1_to=All\r\n"
      "file1_subj=Weekly news\r\nfile1_delfile=1\r\n"
      "file2_name=" + t.Root() + "missing.txt\r\nfile2_baseidx=7\r\n"
      "file3_name=" + memo + "\r\nfile3_baseidx=99\r\n"
      "file4_name=" + memo + "\r\nfile4_baseidx=7\r\nfile4_from=Sysop\r\n"
      "file5_name=" + empty + "\r\nfile5_baseidx=7\r\nfile5_from=Sysop\r\nfile5_to=All\r\n"
      "file5_delfile=true\r\n"
      "file6_name=" + memo + "\r\nfile6_baseidx=9\r\nfile6_from=Sysop\r\nfile6_to=Hub\r\n"
      "file6_subj=Memo\r\nfile6_addr=2:5020/1\r\n");

  PostTextFiles();

  EXPECT_EQ(t.Tree.ProcessLog(), (std::vector<std::string>{
                                     "Process: Post Messages",
                                     "   Post: 7 Subj: Weekly news",
                                     "   File " + t.Root() + "missing.txt not found",
                                     "   Invalid BaseIdx: 99",
                                     "   Invalid From to To: Sysop/",
                                     "   Post: 9 Subj: Memo",
                                     "Results: Posted 2 Msgs",
                                 }));
  std::vector<ReadMsg> msgs = t.Read(local);
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].from, "Sysop");
  EXPECT_EQ(msgs[0].subject, "Weekly news");
  // The file is the message's text: every line, each whole.
  ASSERT_EQ(msgs[0].lines.size(), 10500u);
  EXPECT_EQ(msgs[0].lines[0], std::string(100, 'x'));
  EXPECT_EQ(msgs[0].lines.back(), "Line 10500");
  EXPECT_TRUE(t.Read(other).empty());
  std::vector<ReadMsg> mail = t.Read(net);
  ASSERT_EQ(mail.size(), 1u);
  EXPECT_EQ(mail[0].dest, (TNetAddress{2, 5020, 1, 0}));
  EXPECT_FALSE(FileExist(news));
  EXPECT_FALSE(FileExist(empty));
  EXPECT_TRUE(FileExist(memo));
}

// A file that holds a MSGID line of its own gets one MSGID, the one that
// names this system: JAM readers refuse an area with two in a message.
TEST_F(PostTextFilesTest, AFileWithAMsgIdLineGetsOneMsgId) {
  TMsgBaseRec echo = t.AddBase("echo", ntEchoMail, [](TMsgBaseRec& b) {
    b.Index = 11;
    b.EchoTag = "ECHO";
  });
  const std::string saved = File("saved.txt", "\x01MSGID: 1:2/3 0badcafe\r\n\x01" "CHRS: CP866 2\r\nText\r\n");
  t.Tree.SetIni("[PostTextFiles]\r\ntotalfiles=1\r\nfile1_name=" + saved +
                "\r\nfile1_baseidx=11\r\nfile1_from=Sysop\r\nfile1_to=All\r\nfile1_subj=Saved\r\n");
  PostTextFiles();
  std::vector<ReadMsg> msgs = t.Read(echo);
  ASSERT_EQ(msgs.size(), 1u);
  std::vector<std::string> msgids;
  for (const std::string& l : msgs[0].lines)
    if (l.rfind("\x01MSGID", 0) == 0) msgids.push_back(l);
  ASSERT_EQ(msgids.size(), 1u);
  EXPECT_EQ(msgids[0].substr(0, 19), "\x01MSGID: 2:5020/999 ");
  EXPECT_TRUE(msgs[0].HasLine("\x01" "CHRS: CP866 2"));
  EXPECT_TRUE(msgs[0].HasLine("Text"));
}

TEST_F(PostTextFilesTest, AFileIsDeletedOnlyOnceItsMessageIsSaved) {
  const std::string memo = File("memo.txt", "Keep me\r\n");
  t.Tree.SetIni("[PostTextFiles]\r\ntotalfiles=1\r\nfile1_name=" + memo +
                "\r\nfile1_baseidx=7\r\nfile1_from=Sysop\r\nfile1_to=All\r\nfile1_delfile=1\r\n");
  {
    FaultEnv faults;
    ScopedEnv use(&faults);
    faults.FailWritesAfterBytes(0, kIoDiskWrite, ".jdt");
    PostTextFiles();
  }
  EXPECT_TRUE(t.Tree.LogHas("   Error posting"));
  EXPECT_EQ(t.Tree.ResultLine(), "Results: Posted 0 Msgs");
  EXPECT_EQ(ReadFileBytes(memo), "Keep me\r\n");
}

// A run that stopped after a post, before it could delete the file (and
// before the base's header info counted the message): the next run deletes
// the file without posting it again and counts the base again. A file that
// is posted on every run is posted again.
TEST_F(PostTextFilesTest, ARunAfterOneThatStoppedPostsNoFileTwice) {
  const std::string once = File("once.txt", "Posted once\r\n");
  const std::string every = File("every.txt", "Posted every run\r\n");
  t.Tree.SetIni("[PostTextFiles]\r\ntotalfiles=2\r\n"
                "file1_name=" + once + "\r\nfile1_baseidx=7\r\nfile1_from=Sysop\r\nfile1_to=All\r\n"
                "file1_subj=Once\r\nfile1_delfile=1\r\n"
                "file2_name=" + every + "\r\nfile2_baseidx=7\r\nfile2_from=Sysop\r\nfile2_to=All\r\n"
                "file2_subj=Every\r\n");
  {
    // Nothing can be deleted: the text file and the journal stay, as a
    // kill right after the saves leaves them.
    FaultEnv faults;
    ScopedEnv use(&faults);
    faults.FailDeletes("", kIoAccessDenied);
    PostTextFiles();
  }
  EXPECT_EQ(t.Tree.ResultLine(), "Results: Posted 2 Msgs");
  ASSERT_TRUE(FileExist(once));
  const std::string jhr_name = MsgBasePath(local) + ".jhr";
  std::string jhr = ReadFileBytes(jhr_name);
  const uint32_t short_count = 1;
  std::memcpy(&jhr[12], &short_count, 4);
  WriteFileBytes(jhr_name, jhr);

  PostTextFiles();
  EXPECT_EQ(t.Tree.ProcessLog(),
            (std::vector<std::string>{
                "Process: Post Messages",
                "   Header info of " + MsgBasePath(local) + " counts 1 active messages, the index 2: corrected",
                "   File " + once + " was posted by the run that stopped",
                "   Post: 7 Subj: Every",
                "Results: Posted 1 Msgs",
            }));
  EXPECT_FALSE(FileExist(once));
  std::vector<std::string> subjects;
  for (const ReadMsg& m : t.Read(local)) subjects.push_back(m.subject);
  EXPECT_EQ(subjects, (std::vector<std::string>{"Once", "Every", "Every"}));
  auto jam = OpenJamBase(MsgBasePath(local));
  ASSERT_TRUE(jam);
  EXPECT_EQ(jam->ActiveMsgCount(), 3u);
  EXPECT_FALSE(FileExist(t.Tree.DataDir() + "posttext.dat"));
}

// The nightly run purges and packs before it posts: after a run that
// stopped once its posts were saved, the pack moves them to lower numbers
// before the next PostTextFiles looks for them. They are found there, each
// for its own file, and nothing is posted twice.
TEST_F(PostTextFilesTest, AStoppedPostIsFoundAfterAPackRenumberedItsBase) {
  t.Save(local, {TestMsg{}, TestMsg{}, TestMsg{}});
  t.Delete(local, {1, 2});
  const std::string one = File("one.txt", "The first file\r\n");
  const std::string two = File("two.txt", "The second file\r\n");
  std::string ini = "[PostTextFiles]\r\ntotalfiles=2\r\n";
  for (const std::string n : {"1", "2"}) {
    // One subject for both: posted in one second, only the order tells
    // which message is whose.
    ini += "file" + n + "_name=" + (n == "1" ? one : two) + "\r\nfile" + n +
           "_baseidx=7\r\nfile" + n + "_from=Sysop\r\nfile" + n + "_to=All\r\nfile" + n +
           "_subj=News\r\nfile" + n + "_delfile=1\r\n";
  }
  t.Tree.SetIni(ini);
  {
    FaultEnv faults;
    ScopedEnv use(&faults);
    faults.SetClock(1780000000);
    faults.FailDeletes("", kIoAccessDenied);
    PostTextFiles();
  }
  ASSERT_EQ(t.Tree.ResultLine(), "Results: Posted 2 Msgs");
  ASSERT_TRUE(FileExist(one) && FileExist(two));
  // Messages 4 and 5 become 2 and 3.
  PackMessageBases();

  PostTextFiles();
  EXPECT_TRUE(t.Tree.LogHas("   File " + one + " was posted by the run that stopped"));
  EXPECT_TRUE(t.Tree.LogHas("   File " + two + " was posted by the run that stopped"));
  EXPECT_EQ(t.Tree.ResultLine(), "Results: Posted 0 Msgs");
  EXPECT_FALSE(FileExist(one));
  EXPECT_FALSE(FileExist(two));
  std::vector<std::string> texts;
  for (const ReadMsg& m : t.Read(local)) texts.push_back(m.subject + ": " + m.lines.at(0));
  EXPECT_EQ(texts, (std::vector<std::string>{"Hello: Some text.", "News: The first file",
                                             "News: The second file"}));
  EXPECT_FALSE(FileExist(t.Tree.DataDir() + "posttext.dat"));
}

TEST_F(PostTextFilesTest, NoFilesNoPosts) {
  PostTextFiles();
  EXPECT_EQ(t.Tree.ProcessLog(),
            (std::vector<std::string>{"Process: Post Messages", "Results: Posted 0 Msgs"}));
}

}  // namespace
}  // namespace kelvo::test
