// The message base processes besides the pack (which has a sweep of its
// own): each run of the real program killed after each of its changes to
// the disk in turn, and each run with its writes failing from each write on
// as on a full disk; then run again. Afterwards the tree reads as one clean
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
      for (const std::string& line : m.lines) view += " [" + line + "]";
      view += "\n";
    }
    for (const TJamMsgHeader& h : t.Headers(b)) {
      if (h.ReplyTo == 0 && h.Reply1st == 0 && h.ReplyNext == 0) continue;
      view += "  header " + std::to_string(h.MsgNum) + " links " + std::to_string(h.ReplyTo) + "/" +
              std::to_string(h.Reply1st) + "/" + std::to_string(h.ReplyNext) + "\n";
    }
  }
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

const ProcessCase kCases[] = {
    {"PurgeMessageBases", PreparePurge, 120, 60},
};

class CrashMsgProcessTest : public ::testing::TestWithParam<ProcessCase> {
 protected:
  void SetUp() override {
    const std::string sections = GetParam().prepare(t);
    run.SetStandingFaults(kClock);
    run.SetRunIni({GetParam().name}, sections);
    run.WriteConfig();
    run.Save();
    KelvoRun clean = run.Run();
    ASSERT_EQ(clean.status, 0) << clean.out;
    want = TreeView(t);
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
  const int64_t total = CountChanges(run);
  ASSERT_GT(total, 0);
  SweepKills(run, KillPoints(total, GetParam().kill_points, 5), [&](int64_t) { ExpectAsClean(); });
}

TEST_P(CrashMsgProcessTest, WritesFailingFromEachWriteOnThenRunAgainEndAsOneCleanRun) {
  const int64_t total = CountWrites(run);
  ASSERT_GT(total, 0);
  SweepWriteFailures(run, KillPoints(total, GetParam().write_points, 3),
                     [&](int64_t) { ExpectAsClean(); });
}

INSTANTIATE_TEST_SUITE_P(Processes, CrashMsgProcessTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ProcessCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace kelvo::test
