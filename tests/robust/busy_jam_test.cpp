// One JAM base written by three programs at once: Kelvo storing messages
// into it, the BBS appending its own (under the JAM header lock, as every
// JAM writer here does) and jamnntpd taking NNTP posts into it, while the
// BBS also holds the base list exclusively for a while. Kelvo waits and
// retries, finishes, and every writer's messages are in the base once,
// readable, with header counters that count them all.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/paths.h"
#include "common/strings.h"
#include "data/echo_node.h"
#include "data/link_file.h"
#include "data/msg_base.h"
#include "data/record_file.h"
#include "echomail/pkt_fixture.h"
#include "echomail/pkt_writer.h"
#include "msgbase/jam_base.h"
#include "msgbase/jam_test_util.h"
#include "robust/run_tree.h"
#include "support/jamnntpd.h"
#include "support/lock_holder.h"
#include "support/nntp_client.h"
#include "support/jam_check.h"
#include "support/peer_process.h"

namespace kelvo::test {
namespace {

constexpr int kKelvoMessages = 40;

// The process through which Kelvo stores its messages.
struct KelvoWriter {
  const char* name;
  const char* needs;  // a process main does not have yet: the row waits
};

// The BBS's own store: one message, the base opened and closed around it,
// the save taking the header lock (and retrying it while others hold it).
bool BbsStore(const std::string& base_path, int n) {
  TJamBase jam;
  jam.SetBasePath(base_path);
  jam.SetSpillFile(base_path + ".bbs.tmp");
  if (!jam.OpenBase()) return false;
  jam.BeginNewMsg();
  jam.SetMailKind(1);
  jam.SetLocalFlag(true);
  jam.SetFromName("Bbs User");
  jam.SetToName("All");
  jam.SetSubject("BBS " + std::to_string(n));
  jam.SetWritten({2026, 1, 10, 12, 0, 0});
  jam.PutLine("Written on the board, message " + std::to_string(n));
  bool ok = jam.SaveNewMsg(-1) == 0;
  jam.CloseBase();
  return ok;
}

// A reader on the board marking message n read: the header rewritten
// under the header lock, as the BBS does.
bool BbsMarkRead(const std::string& base_path, int64_t n) {
  TJamBase jam;
  jam.SetBasePath(base_path);
  if (!jam.OpenBase()) return false;
  bool ok = jam.LockHeader() && jam.SeekExactNumber(n) && jam.LoadCurrentHeader();
  if (ok) {
    jam.SetReadFlag(true);
    ok = jam.SaveFixedHeader().ok();
  }
  ok = jam.UnlockHeader() && ok;
  jam.CloseBase();
  return ok;
}

class BusyJamFixture : public ::testing::Test {
 protected:
 protected:
  void SetUp() override {
    MakeDirs(tree.Root() + "msgs");
    MakeDirs(tree.Root() + "sema");
    MakeDirs(tree.Root() + "nntp");
    Config.MsgsPath = tree.Root() + "msgs/";
    Config.SemaPath = tree.Root() + "sema/";
    Config.NetAddress[0] = {2, 500, 10, 0};
    Config.Origin = "A busy board";
    std::memset(&area, 0, sizeof area);
    area.Index = 1;
    area.Name = "Busy area";
    area.FileName = "busy";
    area.Path = Config.MsgsPath;
    area.EchoTag = "BUSY";
    area.NetType = ntEchoMail;
    area.NetAddrIndex = 1;
    EXPECT_TRUE(AppendMsgBase(area));
    ASSERT_NE(NewJamBase(Config.MsgsPath.Str(), "busy"), nullptr);
    run.WriteConfig();
  }

  // Kelvo tosses kKelvoMessages messages, "Kelvo 1" and on, from four
  // packets of the uplink.
  void PrepareImport() {
    for (const char* d : {"inbound", "unsecure", "outbound"}) MakeDirs(tree.Root() + d);
    Config.InboundPath = tree.Root() + "inbound/";
    Config.InboundUnsecure = tree.Root() + "unsecure/";
    Config.OutboundPath = tree.Root() + "outbound/";
    run.WriteConfig();
    TEchoNodeRec uplink{};
    uplink.Index = 1;
    uplink.Active = 1;
    uplink.Address = {2, 500, 1, 0};
    uplink.Domain = "fidonet";
    EXPECT_TRUE(AppendRecord(EchoNodesFileName(), &uplink, sizeof uplink));
    EXPECT_TRUE(AddLink(area, 1));
    int n = 0;
    for (int p = 0; p < 4; ++p) {
      std::vector<FixtureMsg> msgs;
      for (int i = 0; i < kKelvoMessages / 4; ++i) {
        FixtureMsg m;
        m.subject = "Kelvo " + std::to_string(++n);
        m.text = "AREA:BUSY\rPosted by Kelvo, file " + std::to_string(n) + "\r";
        msgs.push_back(m);
      }
      const std::string name = Config.InboundPath.Str() + "p" + std::to_string(p) + ".pkt";
      WriteFileBytes(name, PacketBytes(msgs, MakePktHeader({2, 500, 1, 0}, {2, 500, 10, 0}, "",
                                                           {2026, 3, 5, 13, 4, 59})));
      EXPECT_EQ(CurrentEnv()->SetFileTime(name, CurrentEnv()->UnixNow() - 100 + p), kIoOk);  // in this order
    }
    run.SetRunIni({"ImportEchoMail"});
  }

  // Kelvo posts kKelvoMessages text files, "Kelvo 1" and on, into the base.
  void PreparePostTextFiles() {
    std::string section =
        "[PostTextFiles]\r\ntotalfiles=" + std::to_string(kKelvoMessages) + "\r\n";
    for (int i = 1; i <= kKelvoMessages; ++i) {
      const std::string n = "file" + std::to_string(i);
      const std::string text = tree.Root() + "post" + std::to_string(i) + ".txt";
      WriteFileBytes(text, "Posted by Kelvo, file " + std::to_string(i) + "\r\n");
      section += n + "_name=" + text + "\r\n" + n + "_baseidx=1\r\n" + n + "_from=Kelvo\r\n" + n +
                 "_to=All\r\n" + n + "_subj=Kelvo " + std::to_string(i) + "\r\n";
    }
    run.SetRunIni({"PostTextFiles"}, section);
  }

  // Starts a writer in a child process that stores messages "<prefix> 1"
  // and on through write(n) until the file "stop" appears, at least
  // `least` of them, and leaves how many in the file "<prefix>.count". The
  // child's exit status is 0, or 1 when a store failed.
  void StartWriter(PeerProcess& child, const std::string& prefix, int least,
                   const std::function<bool(int)>& write) {
    const std::string stop = tree.Root() + "stop", count = tree.Root() + prefix + ".count";
    child.StartFunction(
        [=]() {
          int n = 0;
          while (n < least || !FileExist(stop)) {
            if (!write(++n)) return 1;
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
          }
          WriteFileBytes(count, std::to_string(n));
          return 0;
        },
        90);
  }
  int Count(const std::string& prefix) {
    const std::string s = ReadFileBytes(tree.Root() + prefix + ".count");
    return s.empty() ? -1 : std::stoi(s);
  }

  // jamnntpd serving the base, a BBS writer storing "BBS 1" and on into it
  // and a news reader posting "NNTP 1" and on through jamnntpd.
  void StartBbsAndNews(const std::string& base_path) {
    NntpClient probe;
    std::string error;
    ASSERT_TRUE(nntpd.Start(tree.Root() + "nntp/", {"KELVO.BUSY A 2:500/10 " + base_path}, &probe,
                            &error, 90))
        << error;
    probe.Command("QUIT");
    const int port = nntpd.Port();
    StartWriter(bbs, "BBS", 20, [base_path](int n) { return BbsStore(base_path, n); });
    StartWriter(news, "NNTP", 10, [port](int n) {
      static NntpClient* client = nullptr;  // one connection for the child's life
      if (client == nullptr) {
        client = new NntpClient;
        if (!client->Connect(port, 5000)) return false;
      }
      std::string answer = client->Post(
          {"From: News Reader <reader@example.invalid>", "Newsgroups: KELVO.BUSY",
           "Subject: NNTP " + std::to_string(n), "Content-Type: text/plain; charset=us-ascii"},
          {"Posted through the news server, article " + std::to_string(n)});
      return answer.rfind("240", 0) == 0;
    });
  }
  // Stops the writers; each must have ended well.
  void StopWriters() {
    WriteFileBytes(tree.Root() + "stop", "");
    EXPECT_EQ(bbs.Wait(30000), 0);
    EXPECT_EQ(news.Wait(30000), 0);
  }

  // Every message of the writers once, each writer's in its own order and
  // with its text, and every one of them there.
  void ExpectWritersWhole(const std::vector<ReadMsg>& msgs, const std::set<std::string>& writers,
                          const std::map<std::string, int>& counts) {
    std::map<std::string, int> last;  // the last number seen of each writer
    std::set<std::string> subjects;
    for (const ReadMsg& m : msgs) {
      const std::string writer = m.subject.substr(0, m.subject.find(' '));
      if (!writers.count(writer)) continue;
      EXPECT_TRUE(subjects.insert(m.subject).second) << "twice: " << m.subject;
      const int n = std::stoi(m.subject.substr(m.subject.find(' ') + 1));
      EXPECT_EQ(n, last[writer] + 1) << m.subject;
      last[writer] = n;
      std::string body;
      for (const std::string& line : m.lines) body += line + "|";
      EXPECT_NE(body.find(writer == "BBS" ? "Written on the board, message " + std::to_string(n)
                          : writer == "NNTP"
                              ? "Posted through the news server, article " + std::to_string(n)
                              : "Posted by Kelvo, file " + std::to_string(n)),
                std::string::npos)
          << m.subject << ": " << body;
    }
    for (const auto& [writer, count] : counts) EXPECT_EQ(last[writer], count) << writer;
  }

  BbsTree tree;
  RunTree run{tree.Root()};
  TMsgBaseRec area;
  Jamnntpd nntpd;
  PeerProcess bbs, news;
};

class BusyJamTest : public BusyJamFixture, public ::testing::WithParamInterface<KelvoWriter> {};

TEST_P(BusyJamTest, EveryWritersMessagesAreInTheBaseOnce) {
  if (GetParam().needs != nullptr) GTEST_SKIP() << GetParam().needs << " is not built yet";
  const bool toss = std::string(GetParam().name) == "ImportEchoMail";
  if (toss) {
    PrepareImport();
  } else {
    PreparePostTextFiles();
  }
  const std::string base_path = MsgBasePath(area);

  StartBbsAndNews(base_path);
  {
    // The BBS edits its base list meanwhile.
    LockHolder bases(MsgBasesFileName(), true, 1);
    ASSERT_TRUE(bases.Held());
    KelvoRun r = run.Run();
    EXPECT_EQ(r.status, 0) << r.out;
  }
  StopWriters();
  const std::string log = run.KelvoLog();
  const std::string result = toss ? "Results: " + std::to_string(kKelvoMessages) + " echo,"
                                  : "Posted " + std::to_string(kKelvoMessages) + " Msgs";
  EXPECT_NE(log.find(result), std::string::npos) << log;

  // Every message once, each writer's in its own order.
  const int bbs_count = Count("BBS"), news_count = Count("NNTP");
  ASSERT_GT(bbs_count, 0);
  ASSERT_GT(news_count, 0);
  auto jam = OpenJamBase(base_path);
  ASSERT_NE(jam, nullptr);
  std::vector<ReadMsg> msgs = ReadAllMessages(*jam);
  for (size_t i = 0; i < msgs.size(); ++i) EXPECT_EQ(msgs[i].number, i + 1);
  ExpectWritersWhole(msgs, {"BBS", "NNTP", "Kelvo"},
                     {{"BBS", bbs_count}, {"NNTP", news_count}, {"Kelvo", kKelvoMessages}});
  const uint32_t total = static_cast<uint32_t>(bbs_count + news_count + kKelvoMessages);
  EXPECT_EQ(msgs.size(), total);
  EXPECT_EQ(jam->HeaderInfo().ActiveMsgs, total);
  EXPECT_EQ(jam->HeaderInfo().ModCounter, total);
  EXPECT_EQ(jam->HighMsgNumber(), static_cast<int64_t>(total));
  jam->CloseBase();

  // jamnntpd reads the same base: every article is there for it too.
  NntpClient reader;
  ASSERT_TRUE(reader.Connect(nntpd.Port(), 5000));
  int count = 0, first = 0, high = 0;
  ASSERT_TRUE(reader.SelectGroup("KELVO.BUSY", &count, &first, &high));
  EXPECT_EQ(count, static_cast<int>(total));
  EXPECT_EQ(high, static_cast<int>(total));
  reader.Command("QUIT");
}

const KelvoWriter kWriters[] = {
    {"PostTextFiles", nullptr},
    {"ImportEchoMail", nullptr},
};

INSTANTIATE_TEST_SUITE_P(Writers, BusyJamTest, ::testing::ValuesIn(kWriters),
                         [](const ::testing::TestParamInfo<KelvoWriter>& info) {
                           return std::string(info.param.name);
                         });

// Kelvo maintaining the base (purge, pack, link) several times while the
// BBS and jamnntpd keep writing into it and, during the link, a reader on
// the board marks messages read. Nothing any of them wrote is lost or
// reverted, and what Kelvo did is there.
class BusyJamMaintenanceTest : public BusyJamFixture,
                               public ::testing::WithParamInterface<const char*> {
 protected:
  static constexpr int kOld = 600;  // messages "Old 1" and on, there before

  // The messages there before: for the purge the odd ones written long
  // ago (it keeps ten years), for the pack every third deleted, for the link
  // each even one answering the one before it.
  void PrepareBase(const std::string& process) {
    const std::string path = MsgBasePath(area);
    TJamBase jam;
    jam.SetBasePath(path);
    jam.SetSpillFile(tree.Root() + "msgbuf.test");
    ASSERT_TRUE(jam.OpenBase());
    for (int i = 1; i <= kOld; ++i) {
      jam.BeginNewMsg();
      jam.SetMailKind(1);
      jam.SetFromName("Old Writer");
      jam.SetToName("All");
      jam.SetSubject("Old " + std::to_string(i));
      jam.SetWritten(process == "PurgeMessageBases" && i % 2 == 1 ? TDateTimeRec{2000, 1, 1, 8, 0, 0}
                                                                  : TDateTimeRec{2026, 1, 2, 8, 0, 0});
      jam.PutKludge("\x01MSGID: 2:500/10 " + IntToHex(static_cast<uint32_t>(i), 8));
      if (process == "LinkMessages" && i % 2 == 0) {
        jam.PutKludge("\x01REPLY: 2:500/10 " + IntToHex(static_cast<uint32_t>(i - 1), 8));
      }
      jam.PutLine("Written before, message " + std::to_string(i));
      ASSERT_EQ(jam.SaveNewMsg(-1), 0);
    }
    if (process == "PackMessageBases") {
      for (int i = 3; i <= kOld; i += 3) {
        ASSERT_TRUE(jam.SeekExactNumber(i) && jam.LoadCurrentHeader() && jam.DeleteCurrent());
      }
    }
    jam.CloseBase();
    if (process == "PurgeMessageBases") {
      area.MaxMsgsAge = 3650;
      WriteFileBytes(MsgBasesFileName(), std::string(reinterpret_cast<const char*>(&area), sizeof area));
    }
    run.SetRunIni({process});
  }
};

TEST_P(BusyJamMaintenanceTest, NothingTheOthersWriteIsLost) {
  const std::string process = GetParam();
  PrepareBase(process);
  if (HasFatalFailure()) return;
  const std::string base_path = MsgBasePath(area);
  StartBbsAndNews(base_path);
  PeerProcess reader;
  const std::string marked = tree.Root() + "marked";
  if (process == "LinkMessages") {
    // Marks "Old 1" and on read, one after the other, and lists each.
    reader.StartFunction(
        [base_path, marked, this]() {
          for (int n = 1; n <= kOld && !FileExist(tree.Root() + "stop"); ++n) {
            if (!BbsMarkRead(base_path, n)) return 1;
            std::ofstream(marked, std::ios::app) << n << "\n";
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
          }
          return 0;
        },
        90);
  }
  for (int i = 0; i < 4; ++i) {
    KelvoRun r = run.Run();
    EXPECT_EQ(r.status, 0) << r.out << run.KelvoLog();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  StopWriters();
  if (process == "LinkMessages") {
    EXPECT_EQ(reader.Wait(30000), 0);
  }

  EXPECT_EQ(JamBaseFaults(base_path, true), "");
  auto jam = OpenJamBase(base_path);
  ASSERT_NE(jam, nullptr);
  std::vector<ReadMsg> msgs = ReadAllMessages(*jam);
  ExpectWritersWhole(msgs, {"BBS", "NNTP"}, {{"BBS", Count("BBS")}, {"NNTP", Count("NNTP")}});
  // The messages there before, as the process leaves them.
  std::vector<int> old;
  for (const ReadMsg& m : msgs) {
    if (m.subject.rfind("Old ", 0) == 0) old.push_back(std::stoi(m.subject.substr(4)));
  }
  std::vector<int> want;
  for (int i = 1; i <= kOld; ++i) {
    if (process == "PurgeMessageBases" && i % 2 == 1) continue;
    if (process == "PackMessageBases" && i % 3 == 0) continue;
    want.push_back(i);
  }
  EXPECT_EQ(old, want);
  if (process == "PackMessageBases") {
    for (size_t i = 0; i < msgs.size(); ++i) EXPECT_EQ(msgs[i].number, i + 1);
  }
  if (process == "LinkMessages") {
    std::set<int64_t> read;
    std::istringstream lines(ReadFileBytes(marked));
    for (int64_t n = 0; lines >> n;) read.insert(n);
    EXPECT_FALSE(read.empty());
    for (int i = 1; i <= kOld; ++i) {
      ASSERT_TRUE(jam->SeekExactNumber(i) && jam->LoadCurrentHeader());
      EXPECT_EQ(jam->HasReadFlag(), read.count(i) > 0) << "Old " << i;
      EXPECT_EQ(jam->GetReplyTo(), i % 2 == 0 ? static_cast<uint32_t>(i - 1) : 0u) << "Old " << i;
      EXPECT_EQ(jam->GetFirstReply(), i % 2 == 1 ? static_cast<uint32_t>(i + 1) : 0u) << "Old " << i;
    }
  }
  jam->CloseBase();
}

INSTANTIATE_TEST_SUITE_P(Processes, BusyJamMaintenanceTest,
                         ::testing::Values("PurgeMessageBases", "PackMessageBases", "LinkMessages"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param);
                         });

}  // namespace
}  // namespace kelvo::test
