// JAM bases shared with FTN software we did not write: jamnntpd serves the
// bases that posting writes and posts into them; crashmail tosses packets
// that crashwrite made into bases that TJamBase reads.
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
#include "support/nntp_client.h"

namespace kelvo {
namespace {

namespace fs = std::filesystem;
using test::ReadAllMessages;

// The shell's own lookup decides: command -v exits with 0 only when it finds the program, and its
// output is dropped.
bool OnPath(const std::string& program) {
  return test::RunShell("command -v " + program + " >/dev/null") == 0;
}

// Holds what the tests with outside programs share: a board in a temporary directory, jamnntpd as
// a child process and a client for it. Tests post into bases first and then call StartNntp with
// the paths of those bases; CrashmailTest reuses the directory and the address but starts no
// server.
class PeerTest : public ::testing::Test {
 protected:
  void SetUp() override { Config.NetAddress[0] = {2, 500, 10, 0}; }
  TMsgBaseRec Base(const std::string& file, uint8_t net_type) {
    return board.Base(file, net_type, 1, "Kelvo Test Board");
  }

  // Starts jamnntpd on a free port over the groups given as lines of its
  // groups file; it stops by itself after a minute at the latest.
  void StartNntp(const std::vector<std::string>& groups) {
    // Checked first so that a missing program is reported by name and not as a server that never
    // answered. The assertion ends this helper alone; the calling test goes on.
    ASSERT_TRUE(OnPath("jamnntpd")) << "jamnntpd is missing: ./kelvo.sh test installs it";
    std::string text;
    for (const auto& g : groups) text += g + "\n";
    test::WriteFileBytes(dir / "groups", text);
    test::WriteFileBytes(dir / "allow", "127.0.0.1 * *\n");
    // The login is the one Authenticate sends later; the quoted names are those whose netmail it
    // may see, here both the writer and the receiver of the test's private message.
    test::WriteFileBytes(dir / "users", "kelvo secret * * \"Kelvo Sysop,Bob Receiver\"\n");
    // Characters pass unchanged both ways.
    test::WriteFileBytes(dir / "xlat",
                         "defaultread LATIN-1\nread LATIN-1 iso-8859-1\nread ASCII us-ascii\n"
                         "defaultpost iso-8859-1\npost iso-8859-1 LATIN-1\n"
                         "postalias us-ascii iso-8859-1\n");
    // FreeLoopbackPort can only say that the port was free when it looked. Another process may
    // take it before jamnntpd does, so a failed connection leads to a new port, with three tries
    // in all.
    for (int attempt = 0; attempt < 3; ++attempt) {
      port = test::FreeLoopbackPort();
      ASSERT_GT(port, 0);
      ASSERT_TRUE(nntpd.Start({"timeout", "60", "jamnntpd", "-p", std::to_string(port), "-g",
                               dir / "groups", "-a", dir / "allow", "-u", dir / "users", "-x",
                               dir / "xlat", "-l", dir / "nntp.log", "-noecholog",
                               "-def_flowed", "off", "-def_showto", "off"},
                              dir / "nntp.out"));
      if (client.Connect(port, 5000)) return;
      nntpd.Stop();  // the port was taken meanwhile: another one
    }
    FAIL() << "jamnntpd did not answer: " << test::ReadFileBytes(dir / "nntp.out");
  }

  // Declared first because board is built from it; it is also destroyed last, after the client,
  // the server and the board that use its files.
  test::TempDir dir;
  test::TestBoard board{dir};
  test::ChildProcess nntpd;
  test::NntpClient client;
  int port = 0;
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
  // With first 1 and last 3, say, three requests are made; a number whose answer is not 220 is
  // left out, so the result can be shorter than the range. The count test skips the loop for an
  // empty group.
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
    // Copied because operator[] may insert. An absent header reads as an empty string, so the
    // mismatch is reported under the trace of its article.
    auto h = got[i].headers;
    // The sender as jamnntpd took it from the JAM header: name <address>.
    EXPECT_EQ(h["X-JAM-From"].substr(0, h["X-JAM-From"].find(" <")), want[i].from);
    EXPECT_EQ(h["X-JAM-To"], want[i].to);
    EXPECT_EQ(h["Subject"], want[i].subject);
    EXPECT_EQ(got[i].body, want[i].body);
  }
}

TEST_F(PeerTest, JamnntpdServesTheMessagesThatPostingWrites) {
  const std::string tear = kTearLine;
  const std::string origin = " * Origin: Kelvo Test Board (2:500/10)";
  TMsgBaseRec local = Base("local", ntLocal), echo = Base("echo", ntEchoMail),
              net = Base("netmail", ntNetMail);
  std::vector<std::string> long_text;
  // From 38 to 59 characters a line, since i % 20 adds up to 19 stars: together 12,215 characters
  // without line ends.
  for (int i = 0; i < 250; ++i) {
    long_text.push_back("Line " + std::to_string(i) + " of a text long enough to spill " +
                        std::string(i % 20, '*'));
  }
  ASSERT_TRUE(PostMessage(local, "Kelvo Sysop", "All", "Local news", {},
                          {"Welcome to the board.", "", "Second paragraph."}));
  // Three cases in one post: a kludge line that must not show up in the body, a plain line, and
  // one with a leading dot, which NNTP doubles on the wire and the client has to restore. The
  // literal is broken after \x01 because C is a hex digit.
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
  // Sorted, so the test does not depend on the order in which the server lists groups. The $ and !
  // of the groups file are not part of the names.
  std::sort(groups.begin(), groups.end());
  EXPECT_EQ(groups, (std::vector<std::string>{"KELVO.ECHO", "KELVO.LOCAL", "KELVO.NETMAIL"}));

  ExpectArticles(FetchGroup(client, "KELVO.LOCAL"),
                 {{"Kelvo Sysop", "All", "Local news",
                   {"Welcome to the board.", "", "Second paragraph."}}});
  std::vector<std::string> long_body = long_text;
  long_body.insert(long_body.end(), {"", tear, origin});
  auto echo_articles = FetchGroup(client, "KELVO.ECHO");
  ExpectArticles(echo_articles,
                 {{"Kelvo Sysop", "All", "Echo post", {"Hello echo.", ".dot at the start", "", tear, origin}},
                  {"Kelvo Sysop", "All", "Long text", long_body},
                  {"Kelvo Sysop", "(none)", "Nobody in particular", {"To no one.", "", tear, origin}}});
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

TEST_F(PeerTest, APostThroughJamnntpdIsALocalMessageWithItsMsgid) {
  TMsgBaseRec echo = Base("echo", ntEchoMail);
  ASSERT_TRUE(PostMessage(echo, "Kelvo Sysop", "All", "First", {}, {"Kelvo wrote this."}));
  StartNntp({"KELVO.ECHO A 2:500/10 " + MsgBasePath(echo)});
  std::string answer = client.Post(
      {"From: Nntp User <user@example.invalid>", "Newsgroups: KELVO.ECHO",
       "Subject: Posted by news", "Content-Type: text/plain; charset=us-ascii"},
      {"Hello from the newsreader.", "", "A second paragraph."});
  EXPECT_EQ(answer.substr(0, 3), "240") << answer;
  client.Command("QUIT");
  // Stopped before TJamBase opens the files, so that the server cannot be writing while they are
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
  // 1 for \x01, 7 for "MSGID: " and 9 for the address with its space make 17; the remainder of the
  // id is left open.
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
  // The earlier jam was opened before this post, so a new one is opened to count. ModCounter 3
  // stands for three saves, two by PostMessage and one by jamnntpd.
  jam = test::OpenJamBase(MsgBasePath(echo));
  ASSERT_NE(jam, nullptr);
  EXPECT_EQ(ReadAllMessages(*jam).size(), 3u);
  EXPECT_EQ(jam->ActiveMsgCount(), 3u);
  EXPECT_EQ(jam->HeaderInfo().ModCounter, 3u);
}

// crashmail set up as 2:500/1 with one echo area, tossing what crashwrite
// writes as if from 2:500/2.
class CrashmailTest : public PeerTest {
 protected:
  void SetUp() override {
    // The override hides the base version, which still has to set the address.
    PeerTest::SetUp();
    ASSERT_TRUE(OnPath("crashmail") && OnPath("crashwrite"))
        << "crashmail is missing: ./kelvo.sh test installs it";
    // The settings below name in, out, tmp and msg; pkt is not among them, as it only passes
    // packets from Write to Toss.
    for (const char* d : {"cm/in", "cm/out", "cm/tmp", "cm/msg", "cm/pkt"}) test::MakeDirs(dir / d);
    std::string cm = dir / "cm/";
    // TEST.ECHO is the area Write addresses, and its base is the one the test opens. AKA 2:500/1
    // is the address the packets are made out to, NODE 2:500/2 the one they come from.
    test::WriteFileBytes(cm + "crashmail.prefs",
                         "SYSOP \"Test Sysop\"\n"
                         "LOGFILE \"" + cm + "crashmail.log\"\nLOGLEVEL 5\n"
                         "DUPEFILE \"" + cm + "dupes\" 500\nDUPEMODE BAD\nDEFAULTZONE 2\n"
                         "INBOUND \"" + cm + "in\"\nOUTBOUND \"" + cm + "out\"\n"
                         "TEMPDIR \"" + cm + "tmp\"\nCREATEPKTDIR \"" + cm + "tmp\"\n"
                         "PACKETDIR \"" + cm + "out\"\nSTATSFILE \"" + cm + "stats\"\n"
                         "AKA 2:500/1.0\nDOMAIN \"FidoNet\"\n"
                         "NODE 2:500/2.0 \"\" \"\"\n"
                         "NETMAIL \"NETMAIL\" 2:500/1.0 JAM \"" + cm + "msg/netmail\"\n"
                         "AREA \"BAD\" 2:500/1.0 JAM \"" + cm + "msg/bad\"\n"
                         "AREA \"TEST.ECHO\" 2:500/1.0 JAM \"" + cm + "msg/testecho\"\n");
  }
  // One packet with one message, made by crashwrite.
  void Write(const std::string& from, const std::string& subject, const std::string& text) {
    std::string cm = dir / "cm/";
    // Overwritten by each call, while the packets gather in cm/pkt until Toss. The sender and the
    // subject go between single quotes in a shell command, so they must not contain one.
    test::WriteFileBytes(cm + "text.txt", text);
    std::string out;
    ASSERT_EQ(test::RunShell("timeout 20 crashwrite DIR '" + cm + "pkt' FROMNAME '" + from +
                                 "' FROMADDR 2:500/2 TONAME 'All' SUBJECT '" + subject +
                                 "' AREA TEST.ECHO ORIGIN 'Crash Origin' TEXT '" + cm +
                                 "text.txt' PKTTOADDR 2:500/1",
                             &out),
              0)
        << out;
  }
  void Toss() {
    std::string cm = dir / "cm/", out;
    ASSERT_EQ(test::RunShell("timeout 120 crashmail SETTINGS '" + cm + "crashmail.prefs' TOSSDIR '" +
                                 cm + "pkt' NOSECURITY",
                             &out),
              0)
        << out;
  }
};

TEST_F(CrashmailTest, BasesThatCrashmailTossesAreReadByTJamBase) {
  // More messages than an index window holds and than crashmail's counters
  // survive; every tenth one has a line longer than a read line.
  const int kCount = 210;
  for (int i = 1; i <= kCount; ++i) {
    std::string text = "Message " + std::to_string(i) + " says hello.\n\nSecond paragraph.\n";
    // 70 + 1 + 30 = 101 characters; reading wraps it after the space into 71 and 30, as the
    // expectation further down has it.
    if (i % 10 == 0) text += std::string(70, 'w') + " " + std::string(30, 'z') + "\n";
    Write("Writer " + std::to_string(i), "Subject " + std::to_string(i), text);
  }
  Toss();
  auto jam = test::OpenJamBase(dir / "cm/msg/testecho");
  ASSERT_NE(jam, nullptr) << test::ReadFileBytes(dir / "cm/crashmail.log");
  EXPECT_EQ(jam->HighMsgNumber(), kCount);
  auto msgs = ReadAllMessages(*jam);
  ASSERT_EQ(msgs.size(), static_cast<size_t>(kCount));
  std::vector<std::string> msgids;
  // One more than kCount, so that messages can be marked by their own number from 1 and slot 0
  // stays unused.
  std::vector<bool> seen(kCount + 1);
  for (int n = 1; n <= kCount; ++n) {
    const auto& m = msgs[n - 1];
    EXPECT_EQ(m.number, static_cast<uint32_t>(n));
    // crashmail tosses the packets in an order of its own: the subject
    // tells which message this is.
    int i = static_cast<int>(StrToInt(m.subject.substr(m.subject.find(' ') + 1)));
    // The range is tested before seen is indexed. With 210 messages read and none seen twice, all
    // 210 that were written must be there.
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
    if (i % 10 == 0) want.insert(want.end(), {std::string(70, 'w') + " ", std::string(30, 'z')});
    // Leaves room for the tear line and the origin line after the text: at least 3 + 2 = 5 lines,
    // or 5 + 2 = 7 in every tenth message. It also keeps the range below inside text.
    ASSERT_GE(text.size(), want.size() + 2);
    EXPECT_EQ(std::vector<std::string>(text.begin(), text.begin() + want.size()), want);
    EXPECT_EQ(text[text.size() - 2].substr(0, 4), "--- ");
    EXPECT_EQ(text.back(), " * Origin: Crash Origin (2:500/2.0)");
    EXPECT_EQ(m.attr & kJamTypeEcho, kJamTypeEcho);
  }
  std::sort(msgids.begin(), msgids.end());
  // After sorting, equal ids would be neighbours, and unique returns the end only when no two
  // neighbours are equal, so this proves that no id was used twice.
  EXPECT_EQ(std::unique(msgids.begin(), msgids.end()), msgids.end());
  // Kelvo appends after crashmail's messages; its own counters are re-read
  // and only raised by one.
  uint32_t active = jam->HeaderInfo().ActiveMsgs;
  jam->BeginNewMsg();
  jam->SetToName("All");
  jam->PutLine("after crashmail");
  ASSERT_EQ(jam->SaveNewMsg(-1), 0);
  // Compared with the count found before the save, not with 210, so only the step of one is
  // checked. The message number is checked outright: 210 + 1 = 211.
  EXPECT_EQ(jam->HeaderInfo().ActiveMsgs, active + 1);
  EXPECT_EQ(jam->GetMsgNumber(), static_cast<uint32_t>(kCount + 1));
}

}  // namespace
}  // namespace kelvo
