// The message base processes besides the pack (which has a sweep of its
// own): each run of the real program killed after each of its changes to
// the disk in turn, and each run on a disk that fills up at each of its
// writes in turn; then run again. Afterwards the tree reads as one clean
// run leaves it: no message lost or stored twice, no base record missing or
// made twice, every base whole for a reader of its raw bytes. Long sweeps
// are sampled (KELVO_FULL_SWEEPS=1 takes every point).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "data/msg_base.h"
#include "common/strings.h"
#include "data/record_file.h"
#include "msgbase/msg_tree.h"
#include "robust/run_tree.h"
#include "support/jam_check.h"

namespace kelvo::test {
namespace {

// Today, 2026-01-01, for every run: ages and dates come out alike.
constexpr const char* kClock = "clock:1767225600";

TestMsg Msg(const std::string& subject, const TDateTimeRec& written = {2025, 12, 20, 10, 0, 0}) {
  TestMsg m;
  m.Subject = subject;
  m.Written = written;
  m.Lines = {"Text of " + subject};
  return m;
}

// One process and the tree it runs on.
struct ProcessCase {
  const char* name;
  // Makes the bases and files; returns the sections of kelvo.ini.
  std::function<std::string(MsgTree&)> prepare;
  int64_t kill_points;   // sampled kill points
  int64_t write_points;  // sampled write-failure points
};

void PrintTo(const ProcessCase& c, std::ostream* os) { *os << c.name; }

// What a reader finds in the tree: every base record, and for each base
// with files its faults, its active count and its messages.
std::string TreeView(MsgTree& t) {
  std::string view;
  std::vector<TMsgBaseRec> records;
  ReadAllRecords(MsgBasesFileName(), &records);
  for (const TMsgBaseRec& b : records) {
    view += "record " + std::to_string(b.Index) + " " + b.FileName.Str() + " tag " + b.EchoTag.Str() + " type " + std::to_string(b.NetType) + "\n";
    const std::string path = MsgBasePath(b);
    if (!FileExist(path + ".jhr")) continue;
    view += "  faults [" + JamBaseFaults(path) + "]\n";
    for (const ReadMsg& m : t.Read(b)) {
      view += "  " + std::to_string(m.number) + " " + m.subject + " from " + m.from + " attr " +
              std::to_string(m.attr) + ":";
      for (std::string line : m.lines) {
        // A MSGID's serial counts the posts of one run: a run after a kill
        // starts it afresh.
        if (line.rfind("\x01MSGID: ", 0) == 0) line = line.substr(0, line.rfind(' '));
        view += " [" + line + "]";
      }
      view += "\n";
    }
    for (const TJamMsgHeader& h : t.Headers(b)) {
      if (h.ReplyTo == 0 && h.Reply1st == 0 && h.ReplyNext == 0) continue;
      view += "  header " + std::to_string(h.MsgNum) + " links " + std::to_string(h.ReplyTo) + "/" +
              std::to_string(h.Reply1st) + "/" + std::to_string(h.ReplyNext) + "\n";
    }
  }
  for (const DirEntry& e : ListDirectory(t.Root() + "posts/")) view += "file " + e.name + "\n";
  return view;
}

// Purge: by age and by count in one base, by count alone in another.
std::string PreparePurge(MsgTree& t) {
  TMsgBaseRec both = t.AddBase("both", ntEchoMail, [](TMsgBaseRec& b) {
    b.MaxMsgsAge = 30;
    b.MaxMsgs = 12;
  });
  std::vector<TestMsg> msgs;
  for (int i = 1; i <= 20; ++i) {
    msgs.push_back(Msg("Both " + std::to_string(i), i % 5 == 0 ? TDateTimeRec{2020, 6, 1, 8, 0, 0}
                                                                 : TDateTimeRec{2025, 12, 20, 8, 0, 0}));
  }
  t.Save(both, msgs);
  TMsgBaseRec count = t.AddBase("count", ntLocal, [](TMsgBaseRec& b) { b.MaxMsgs = 4; });
  msgs.clear();
  for (int i = 1; i <= 10; ++i) msgs.push_back(Msg("Count " + std::to_string(i)));
  t.Save(count, msgs);
  return "";
}

// Link: threads in an echomail base larger than a 32 KiB window of
// headers, each answer far from the message it answers (the first half
// starts threads, the second half answers them, every third answer also
// answered again), and a small newsgroup base.
std::string PrepareLink(MsgTree& t) {
  auto threads = [](const std::string& prefix, int count) {
    std::vector<TestMsg> msgs;
    const int half = count / 2;
    for (int i = 1; i <= count; ++i) {
      TestMsg m = Msg(prefix + " " + std::to_string(i));
      const int parent = i <= half ? 0 : i % 3 == 0 ? i - half - 1 : i - half;
      m.Lines = {"\x01MSGID: 2:5020/999 " + IntToHex(static_cast<uint32_t>(i), 8)};
      if (parent > 0) {
        m.Lines.push_back("\x01REPLY: 2:5020/999 " + IntToHex(static_cast<uint32_t>(parent), 8));
      }
      m.Lines.push_back("Text of " + m.Subject);
      msgs.push_back(m);
    }
    return msgs;
  };
  t.Save(t.AddBase("echo", ntEchoMail), threads("Echo", 400));
  t.Save(t.AddBase("news", ntNewsGroup), threads("News", 6));
  return "";
}

// Post: text files deleted once posted, into an echomail and a local base.
std::string PreparePost(MsgTree& t) {
  Config.NetAddress[0] = {2, 5020, 999, 0};
  TMsgBaseRec echo = t.AddBase("echo", ntEchoMail);
  TMsgBaseRec local = t.AddBase("local", ntLocal);
  t.Save(echo, {Msg("Already there")});
  MakeDirs(t.Root() + "posts");
  std::string ini = "[PostTextFiles]\r\ntotalfiles=6\r\n";
  for (int i = 1; i <= 6; ++i) {
    const std::string n = "file" + std::to_string(i);
    const std::string name = t.Root() + "posts/post" + std::to_string(i) + ".txt";
    std::string text;
    for (int l = 1; l <= 3 * i; ++l) text += "Line " + std::to_string(l) + " of file " + std::to_string(i) + "\r\n";
    WriteFileBytes(name, text);
    ini += n + "_name=" + name + "\r\n" + n + "_baseidx=" +
           std::to_string(i % 3 == 0 ? local.Index : echo.Index) + "\r\n" + n +
           "_from=Sysop\r\n" + n + "_to=All\r\n" + n + "_subj=Post " + std::to_string(i) +
           "\r\n" + n + "_delfile=1\r\n";
  }
  return ini;
}

// Import_MessageBase: JAM bases on disk without records, one of them with
// a record already, and more in a subdirectory.
std::string PrepareImportBases(MsgTree& t) {
  t.Save(t.AddBase("known"), {Msg("Known")});
  MakeDirs(t.MsgsDir() + "sub");
  for (const std::string name : {"alpha", "beta", "gamma", "sub/delta", "sub/epsilon"}) {
    auto jam = NewJamBase(t.MsgsDir(), name);
    if (jam) jam->CloseBase();
    else ADD_FAILURE() << "cannot make " << name;
  }
  return "[Import_MessageBase]\r\nsearch_subdir=1\r\nnet_type=1\r\n";
}

// Import_FIDONET.NA: an echo list with comments and a tag that has a base.
std::string PrepareImportNa(MsgTree& t) {
  t.AddBase("known", ntEchoMail, [](TMsgBaseRec& b) { b.EchoTag = "KNOWN"; });
  std::string na = "; the echoes of this node\r\n\r\nKNOWN Known already\r\n";
  for (int i = 1; i <= 8; ++i) na += "ECHO." + std::to_string(i) + "   Echo number " + std::to_string(i) + "\r\n";
  WriteFileBytes(t.Root() + "fidonet.na", na);
  return "[Import_FIDONET.NA]\r\nfilename=" + t.Root() + "fidonet.na\r\n";
}

const ProcessCase kCases[] = {
    {"Import_MessageBase", PrepareImportBases, 30, 20},
    {"Import_FIDONET.NA", PrepareImportNa, 30, 20},
    {"PostTextFiles", PreparePost, 60, 40},
    {"PurgeMessageBases", PreparePurge, 60, 40},
    {"LinkMessages", PrepareLink, 40, 20},
};

class CrashMsgProcessTest : public ::testing::TestWithParam<ProcessCase> {
 protected:
  void SetUp() override {
    const std::string sections = GetParam().prepare(t);
    run.SetStandingFaults(kClock);
    run.SetRunIni({GetParam().name}, sections);
    run.WriteConfig();
    run.Save();
    const std::string before = TreeView(t);
    KelvoRun clean = run.Run();
    ASSERT_EQ(clean.status, 0) << clean.out;
    want = TreeView(t);
    ASSERT_NE(want, before) << "the process changed nothing";
    ASSERT_EQ(want.find("faults [ "), std::string::npos);
  }
  void ExpectAsClean() {
    const std::string got = TreeView(t);
    EXPECT_EQ(got, want);
    EXPECT_EQ(got.find("faults []"), got.find("faults ["));
  }

  MsgTree t;
  RunTree run{t.Tree.Root()};
  std::string want;  // the tree after one clean run
};

TEST_P(CrashMsgProcessTest, KilledAtEachChangeThenRunAgainEndsAsOneCleanRun) {
  SweepFaults(run, {Fault::kKill, "", GetParam().kill_points, 5}, [&](int64_t) { ExpectAsClean(); });
}

TEST_P(CrashMsgProcessTest, DiskFullAtEachWriteThenRunAgainEndsAsOneCleanRun) {
  SweepFaults(run, {Fault::kFullDisk, "", GetParam().write_points, 3},
              [&](int64_t) { ExpectAsClean(); });
}

INSTANTIATE_TEST_SUITE_P(Processes, CrashMsgProcessTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ProcessCase>& info) {
                           std::string name = info.param.name;
                           for (char& c : name) if (c == '.') c = '_';
                           return name;
                         });

}  // namespace
}  // namespace kelvo::test
