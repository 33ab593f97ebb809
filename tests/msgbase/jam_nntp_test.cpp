// JAM bases shared with software we did not write: jamnntpd serves the
// bases that posting writes, over NNTP on loopback, and posts into them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "common/strings.h"
#include "data/msg_base.h"
#include "data/system_config.h"
#include "msgbase/jam_test_util.h"
#include "msgbase/post_message.h"
#include "runner/globals.h"
#include "support/bbs_tree.h"
#include "support/jamnntpd.h"
#include "support/nntp_client.h"

namespace kelvo {
namespace {

namespace fs = std::filesystem;
using test::ReadAllMessages;

// Gives each test its own board tree, jamnntpd server and NNTP client. Posting writes the bases
// first, StartNntp then serves those same files, and the client shows what another program makes
// of them.
class JamnntpdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.SetMessageBases();
    // The origin lines, message ids and sender addresses the tests expect, such as 2:500/10, come
    // from this global address.
    Config.NetAddress[0] = {2, 500, 10, 0};
  }
  TMsgBaseRec Base(const std::string& file, uint8_t net_type) {
    return tree.MsgBase(file, net_type, 1, "Kelvo Test Board");
  }

  // Starts jamnntpd on a free port over the groups given as lines of its
  // groups file; it stops by itself after a minute at the latest.
  void StartNntp(const std::vector<std::string>& groups) {
    std::string error;
    // A fatal assertion in a helper leaves only the helper, so the test body runs on after a
    // failed start.
    ASSERT_TRUE(nntpd.Start(dir.Path(), groups, &client, &error)) << error;
  }

  test::BbsTree tree;
  // Refers into tree, so tree has to be declared before it. Members are destroyed in reverse,
  // which ends the client and the server before the tree they work in.
  const test::TempDir& dir = tree.RootDir();
  test::Jamnntpd nntpd;
  test::NntpClient client;
};

struct Expected {
  std::string from, to, subject;
  std::vector<std::string> body;
};

// Every article of the group, in number order, as the server shows it.
std::vector<test::NntpArticle> FetchGroup(test::NntpClient& client, const std::string& group) {
  std::vector<test::NntpArticle> out;
  int count = 0, first = 0, last = 0;
  if (!client.SelectGroup(group, &count, &first, &last)) return out;
  // Numbers with no article to show answer with a code other than 220 and are passed over. The
  // count test keeps an empty group from being walked, whatever first and last say.
  for (int n = first; n <= last && count > 0; ++n) {
    test::NntpArticle a = client.Article(n);
    if (a.code == 220) out.push_back(a);
  }
  return out;
}

void ExpectArticles(const std::vector<test::NntpArticle>& got, const std::vector<Expected>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE("article " + std::to_string(i + 1) + ": " + want[i].subject);
    // A copy, because operator[] needs a map it may change; a header the server left out then
    // reads as empty and fails the comparison instead of stopping the test.
    auto h = got[i].headers;
    // The sender as jamnntpd took it from the JAM header: name <address>.
    EXPECT_EQ(h["X-JAM-From"].substr(0, h["X-JAM-From"].find(" <")), want[i].from);
    EXPECT_EQ(h["X-JAM-To"], want[i].to);
    EXPECT_EQ(h["Subject"], want[i].subject);
    EXPECT_EQ(got[i].body, want[i].body);
  }
}

TEST_F(JamnntpdTest, JamnntpdServesTheMessagesThatPostingWrites) {
  const std::string tear = kTearLine;
  const std::string origin = " * Origin: Kelvo Test Board (2:500/10)";
  TMsgBaseRec local = Base("local", ntLocal), echo = Base("echo", ntEchoMail),
              net = Base("netmail", ntNetMail);
  std::vector<std::string> long_text;
  // The lines are 38 to 59 characters long, about 12 KB together. Where i is a multiple of 20 no
  // stars follow, so the line ends in a space, which has to survive the trip too.
  for (int i = 0; i < 250; ++i) {
    long_text.push_back("Line " + std::to_string(i) + " of a text long enough to spill " +
                        std::string(i % 20, '*'));
  }
  ASSERT_TRUE(PostMessage(local, "Kelvo Sysop", "All", "Local news", {},
                          {"Welcome to the board.", "", "Second paragraph."}));
  // The literal is split after \x01 because the C of CHRS would otherwise be read as one more hex
  // digit. The kludge line is not expected in the body, and the leading dot, which NNTP doubles in
  // transit, has to come back single.
  ASSERT_TRUE(PostMessage(echo, "Kelvo Sysop", "All", "Echo post", {},
                          {"\x01""CHRS: ASCII 1", "Hello echo.", ".dot at the start"}));
  ASSERT_TRUE(PostMessage(echo, "Kelvo Sysop", "All", "Long text", {}, long_text));
  ASSERT_TRUE(PostMessage(echo, "Kelvo Sysop", "", "Nobody in particular", {}, {"To no one."}));
  ASSERT_TRUE(PostMessage(net, "Kelvo Sysop", "Bob Receiver", "Private word", {2, 500, 20, 0},
                          {"Hi Bob."}));

  StartNntp({"$KELVO.LOCAL A 2:500/10 " + MsgBasePath(local),
             "KELVO.ECHO A 2:500/10 " + MsgBasePath(echo),
             "!KELVO.NETMAIL A 2:500/10 " + MsgBasePath(net)});
  auto groups = client.ListGroups();
  std::sort(groups.begin(), groups.end());
  EXPECT_EQ(groups, (std::vector<std::string>{"KELVO.ECHO", "KELVO.LOCAL", "KELVO.NETMAIL"}));

  ExpectArticles(FetchGroup(client, "KELVO.LOCAL"),
                 {{"Kelvo Sysop", "All", "Local news",
                   {"Welcome to the board.", "", "Second paragraph."}}});
  std::vector<std::string> long_body = long_text;
  // Echo and netmail bodies end in an empty line, the tear line and the origin line; the local
  // message above is expected without them.
  long_body.insert(long_body.end(), {"", tear, origin});
  auto echo_articles = FetchGroup(client, "KELVO.ECHO");
  ExpectArticles(echo_articles,
                 {{"Kelvo Sysop", "All", "Echo post", {"Hello echo.", ".dot at the start", "", tear, origin}},
                  {"Kelvo Sysop", "All", "Long text", long_body},
                  {"Kelvo Sysop", "(none)", "Nobody in particular", {"To no one.", "", tear, origin}}});
  // ExpectArticles returns here even when the count was wrong, so the first article may not exist.
  if (!echo_articles.empty()) {
    EXPECT_EQ(echo_articles[0].headers["X-JAM-MSGID"].substr(0, 9), "2:500/10 ");
    EXPECT_EQ(echo_articles[0].headers["X-JAM-From"], "Kelvo Sysop <2:500/10>");
  }

  // Netmail is shown only to a user whose names it is from or to.
  ASSERT_TRUE(client.Authenticate("kelvo", "secret"));
  auto net_articles = FetchGroup(client, "KELVO.NETMAIL");
  ExpectArticles(net_articles, {{"Kelvo Sysop", "Bob Receiver <2:500/20>", "Private word",
                                 {"Hi Bob.", "", tear, origin}}});
  client.Command("QUIT");
}

TEST_F(JamnntpdTest, APostThroughJamnntpdIsALocalMessageWithItsMsgid) {
  TMsgBaseRec echo = Base("echo", ntEchoMail);
  ASSERT_TRUE(PostMessage(echo, "Kelvo Sysop", "All", "First", {}, {"Kelvo wrote this."}));
  StartNntp({"KELVO.ECHO A 2:500/10 " + MsgBasePath(echo)});
  std::string answer = client.Post(
      {"From: Nntp User <user@example.invalid>", "Newsgroups: KELVO.ECHO",
       "Subject: Posted by news", "Content-Type: text/plain; charset=us-ascii"},
      {"Hello from the newsreader.", "", "A second paragraph."});
  EXPECT_EQ(answer.substr(0, 3), "240") << answer;
  client.Command("QUIT");
  // The server is down before the base is opened here, so nothing it does can still change what is
  // read.
  nntpd.Stop();

  auto jam = test::OpenJamBase(MsgBasePath(echo));
  ASSERT_NE(jam, nullptr);
  auto msgs = ReadAllMessages(*jam);
  ASSERT_EQ(msgs.size(), 2u);
  const auto& m = msgs[1];
  EXPECT_EQ(m.number, 2u);
  EXPECT_EQ(m.from, "Nntp User");
  EXPECT_EQ(m.subject, "Posted by news");
  EXPECT_EQ(m.attr & kJamLocal, kJamLocal);
  EXPECT_EQ(m.attr & kJamTypeEcho, kJamTypeEcho);
  auto msgid = std::find_if(m.lines.begin(), m.lines.end(),
                            [](const std::string& l) { return l.rfind("\x01MSGID: ", 0) == 0; });
  ASSERT_NE(msgid, m.lines.end());
  // 17 characters: the \x01, seven of "MSGID: " and nine of "2:500/10 "; the rest of the id is not
  // fixed.
  EXPECT_EQ(msgid->substr(0, 17), "\x01MSGID: 2:500/10 ");
  EXPECT_NE(jam->MsgHeader().MsgIdCrc, kJamNoCrc);
  std::vector<std::string> text;
  for (const auto& l : m.lines) {
    if (l.rfind("\x01", 0) != 0) text.push_back(l);
  }
  ASSERT_GE(text.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(text.begin(), text.begin() + 3),
            (std::vector<std::string>{"Hello from the newsreader.", "", "A second paragraph."}));
  auto tear = std::find_if(text.begin(), text.end(),
                           [](const std::string& l) { return l.rfind("---", 0) == 0; });
  EXPECT_NE(tear, text.end());
  EXPECT_EQ(text.back().substr(0, 11), " * Origin: ");
  // The base stays ours to write: the next post follows jamnntpd's.
  ASSERT_TRUE(PostMessage(echo, "Kelvo Sysop", "All", "Third", {}, {"After the news post."}));
  // Opened anew, so the counts come from the files as the third post left them: one modification
  // for each of the three saves, jamnntpd's included.
  jam = test::OpenJamBase(MsgBasePath(echo));
  ASSERT_NE(jam, nullptr);
  EXPECT_EQ(ReadAllMessages(*jam).size(), 3u);
  EXPECT_EQ(jam->ActiveMsgCount(), 3u);
  EXPECT_EQ(jam->HeaderInfo().ModCounter, 3u);
}

}  // namespace
}  // namespace kelvo
