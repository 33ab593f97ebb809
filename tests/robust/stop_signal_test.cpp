// SIGTERM, SIGINT and SIGHUP sent to the real program in the middle of a
// pack of message bases and of an echomail toss: the run ends through its
// shutdown (the log's "Shutdown" line names the signal, the exit status is
// 128 + its number, the scratch directory is empty, no busy flag is left),
// and a run after it leaves every message as an uninterrupted run does.
//
// The run is paused at a chosen change to the disk (the fault item
// pause_after_changes of a test build), and the signal comes from this
// process once it has paused, as an administrator's kill would.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "common/strings.h"
#include "data/archive.h"
#include "echomail/import_fixture.h"
#include "msgbase/msg_tree.h"
#include "msgbase/pack_fixture.h"
#include "platform/stop_signals.h"
#include "robust/run_tree.h"
#include "support/tic_tree.h"

namespace kelvo::test {
namespace {

constexpr int kSignals[3] = {SIGTERM, SIGINT, SIGHUP};

struct StoppedRun {
  bool paused = false;
  int status = -1;
  std::vector<std::string> scratch;  // the scratch files when it paused
  std::string log;                   // the log when it paused
};

std::vector<std::string> PlainFiles(const std::string& dir) {
  std::vector<std::string> names;
  if (!std::filesystem::exists(dir)) return names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    if (e.is_regular_file()) names.push_back(e.path().filename().string());
  }
  return names;
}

// Runs kelvo in the tree with a pause before change n; once it has paused,
// sends it signal. A run with fewer changes ends without pausing.
StoppedRun RunAndStop(RunTree& run, const std::string& flag_dir, int64_t n, int signal) {
  StoppedRun r;
  const std::string flag = flag_dir + "paused";
  std::filesystem::remove(flag);
  const std::string fault = "KELVO_FAULT=pause_after_changes:" + std::to_string(n) + ":" + flag +
                            ",clock:1767225600";
  const std::string kelvo = BinDir() + "kelvo";
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(run.Root().c_str()) != 0) _exit(126);
    unsetenv("pelmarbbs");
    putenv(const_cast<char*>(fault.c_str()));
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    execl(kelvo.c_str(), "kelvo", "kelvo.ini", "-NOSCREEN", static_cast<char*>(nullptr));
    _exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int status = 0;
  for (;;) {
    if (!r.paused && std::filesystem::exists(flag)) {
      r.paused = true;
      r.scratch = PlainFiles(run.Root() + "temputil/");
      r.log = run.KelvoLog();
      kill(pid, signal);
    }
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      ADD_FAILURE() << "the run did not end";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 256 + WTERMSIG(status);
  return r;
}

std::string LastLogLine(const std::string& log) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = log.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(log.substr(start, end - start));
  }
  if (lines.empty()) return "";
  // Without the mark and the stamp.
  return lines.back().size() > 19 ? lines.back().substr(19) : lines.back();
}

std::vector<std::string> BusyFlags(const std::string& dir) {
  std::vector<std::string> flags;
  if (!std::filesystem::exists(dir)) return flags;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    if (JustExt(e.path().filename().string()) == "bsy") flags.push_back(e.path().string());
  }
  return flags;
}

// For points spread over the run, each signal in turn: the stop, what it
// left, a run after it, and check() on what that left. Returns the logs
// of the runs at the moment they paused.
std::vector<StoppedRun> StopAndRunAgain(RunTree& run, const std::string& outbound,
                                        const std::function<void()>& check) {
  TempDir flags;
  run.Restore();
  const int64_t total = CountChanges(run);
  EXPECT_GT(total, 10);
  std::vector<StoppedRun> stops;
  const std::vector<int64_t> points = KillPoints(total, 12);
  for (size_t i = 0; i < points.size(); ++i) {
    const int signal = kSignals[i % 3];
    SCOPED_TRACE(StopSignalName(signal) + " after " + std::to_string(points[i]) + " changes");
    run.Restore();
    StoppedRun stopped = RunAndStop(run, flags.Path(), points[i], signal);
    EXPECT_TRUE(stopped.paused);
    EXPECT_EQ(stopped.status, 128 + signal);
    const std::string log = run.KelvoLog();
    if (stopped.log.find("KELVO") != std::string::npos) {
      EXPECT_EQ(LastLogLine(log), "Shutdown Stopped by " + StopSignalName(signal) + " (" +
                                      std::to_string(128 + signal) + ")");
    }
    EXPECT_EQ(PlainFiles(run.Root() + "temputil/"), std::vector<std::string>{});
    EXPECT_EQ(BusyFlags(outbound), std::vector<std::string>{});
    KelvoRun again = run.Run();
    EXPECT_EQ(again.status, 0) << again.out << run.KelvoLog();
    check();
    stops.push_back(stopped);
    if (::testing::Test::HasFailure()) break;  // one broken point says enough
  }
  return stops;
}

bool InTheProcess(const StoppedRun& s, const std::string& process) {
  size_t at = s.log.find("Process: " + process);
  return at != std::string::npos && s.log.find("Results: ", at) == std::string::npos;
}

TEST(StopSignalTest, InTheMiddleOfAPack) {
  MsgTree t;
  TMsgBaseRec fido = MakeFiveMessageBase(t);
  AddFiveUsers(t);
  TMsgBaseRec local = t.AddBase("local", ntLocal);
  std::vector<TestMsg> msgs(8);
  for (size_t i = 0; i < msgs.size(); ++i) msgs[i].Subject = "Local " + std::to_string(i + 1);
  t.Save(local, msgs);
  t.Delete(local, {1, 4, 8});
  RunTree run(t.Tree.Root());
  run.SetStandingFaults("clock:1767225600");
  run.SetRunIni({"PackMessageBases"});
  run.WriteConfig();
  run.Save();

  run.Restore();
  ASSERT_EQ(run.Run().status, 0);
  const std::string packed_fido = Snapshot(t, fido), packed_local = Snapshot(t, local);
  // The clean pack: the messages that were not deleted.
  ASSERT_EQ(t.Read(local).size(), 5u);
  ASSERT_EQ(t.Read(fido).size(), 3u);

  std::vector<StoppedRun> stops = StopAndRunAgain(run, t.Root() + "fidonet/", [&] {
    EXPECT_EQ(Snapshot(t, fido), packed_fido);
    EXPECT_EQ(Snapshot(t, local), packed_local);
  });
  // Some stops came while the new base was being written in the scratch
  // directory: its files went with the shutdown.
  bool mid_pack = false;
  for (const StoppedRun& s : stops) {
    for (const std::string& f : s.scratch) mid_pack |= f.rfind("msgpacktemp.", 0) == 0;
  }
  EXPECT_TRUE(mid_pack);
}

// A stop that comes while a pack writes its new files into a base's own
// files waits until the base is whole: stopped there, the base would stay
// part old and part new until the next run, and the BBS, writing into it
// meanwhile, would lose what it wrote when that run finishes the pack.
TEST(StopSignalTest, AStopWhileAPackWritesABaseInWaitsUntilTheBaseIsWhole) {
  MsgTree t;
  TMsgBaseRec fido = MakeFiveMessageBase(t);
  AddFiveUsers(t);
  RunTree run(t.Tree.Root());
  run.SetStandingFaults("clock:1767225600");
  run.SetRunIni({"PackMessageBases"});
  run.WriteConfig();
  run.Save();
  const std::string path = MsgBasePath(fido);
  auto files = [&] {
    std::map<std::string, std::string> bytes;
    for (const char* ext : kReplaceExts) bytes[ext] = ReadFileBytes(path + ext);
    return bytes;
  };
  run.Restore();
  ASSERT_EQ(run.Run().status, 0);
  const std::map<std::string, std::string> packed = files();

  // The changes at which a kill leaves the marker: from `first` (the
  // marker's own write) to `last` (its removal).
  enum { kOld, kCommitted, kPacked };
  auto killed_at = [&](int64_t n) {
    run.Restore();
    EXPECT_EQ(run.Run("kill_after_changes:" + std::to_string(n)).status, 137);
    if (FileExist(CommitMarkerName(path))) return kCommitted;
    return files() == packed ? kPacked : kOld;
  };
  run.Restore();
  const int64_t total = CountChanges(run);  // a kill after as many does not fire
  int64_t lo = 0, hi = total;
  while (hi - lo > 1) {
    const int64_t mid = (lo + hi) / 2;
    (killed_at(mid) == kOld ? lo : hi) = mid;
  }
  const int64_t first = hi;
  ASSERT_EQ(killed_at(first), kCommitted);
  for (lo = first, hi = total; hi - lo > 1;) {
    const int64_t mid = (lo + hi) / 2;
    (killed_at(mid) == kCommitted ? lo : hi) = mid;
  }
  const int64_t last = hi;
  ASSERT_GT(last - first, 3);

  TempDir flags;
  for (int64_t n = first; n < last; ++n) {
    SCOPED_TRACE("SIGTERM after " + std::to_string(n) + " changes");
    run.Restore();
    StoppedRun stopped = RunAndStop(run, flags.Path(), n, SIGTERM);
    EXPECT_TRUE(stopped.paused);
    EXPECT_EQ(stopped.status, 128 + SIGTERM);
    EXPECT_FALSE(FileExist(CommitMarkerName(path)));
    EXPECT_EQ(SnapshotDiff(packed, files()), "");
  }
}

class StopSignalTossTest : public ImportTest {};

TEST_F(StopSignalTossTest, InTheMiddleOfAToss) {
  TMsgBaseRec area = AddBase("TEST.AREA", "testarea");
  AddNode(1, kUplink);
  AddNode(2, kDownlink);
  AddNode(3, {2, 500, 30, 0}, "", 1, "ZIP");
  Link(area, {1, 2, 3});
  TArchiveRec zip{};
  zip.Active = 1;
  zip.Ext = "ZIP";
  zip.UnpackCmd = "unzip -o -j -qq -C %1 %2 -d %3";
  zip.PackCmd = "zip -q -j %1 %2";
  WriteFileBytes(ArchiversFileName(), std::string(reinterpret_cast<const char*>(&zip), sizeof zip));
  const std::string work = Root() + "work/";
  MakeDirs(work);
  std::vector<FixtureMsg> first, second;
  for (int i = 0; i < 6; ++i) first.push_back(Echo("TEST.AREA", "Bundled " + std::to_string(i)));
  for (int i = 0; i < 6; ++i) second.push_back(Echo("TEST.AREA", "Loose " + std::to_string(i)));
  WriteFileBytes(work + "b1.pkt", PacketBytes(first, From(kUplink)));
  ASSERT_EQ(RunShell("cd '" + work + "' && zip -q -j '" + Inbound() + "0000fff7.mo0' b1.pkt"), 0);
  std::filesystem::remove_all(work);
  Drop("a.pkt", second, From(kUplink));
  RunTree run(Root());
  run.SetRunIni({"ImportEchoMail"});
  run.WriteConfig();
  run.Save();

  auto subjects = [&] {
    std::vector<std::string> s;
    for (const ReadMsg& m : Messages(area)) s.push_back(m.subject);
    std::sort(s.begin(), s.end());
    return s;
  };
  run.Restore();
  ASSERT_EQ(run.Run().status, 0);
  const std::vector<std::string> tossed = subjects();
  ASSERT_EQ(tossed.size(), 12u);

  std::vector<StoppedRun> stops = StopAndRunAgain(run, Config.OutboundPath.Str(), [&] {
    EXPECT_EQ(subjects(), tossed);  // every message once
    EXPECT_TRUE(InboundNames().empty());
  });
  bool mid_toss = false;
  for (const StoppedRun& s : stops) mid_toss |= InTheProcess(s, "Importing EchoMail");
  EXPECT_TRUE(mid_toss);
}

// A stop while FileToss copies a file echo's file into its base: the hidden
// copy it was writing is there after the stop, and the next run removes it
// and tosses the pair, so that the base's directory holds the files and
// nothing else. (The copy once stayed for good, and MassUpload listed it.)
TEST(StopSignalFileTossTest, AStopDuringTheCopyIntoTheBase) {
  TicTree tic;
  RunTree run{tic.root.Path()};
  tic.WriteNumberedPairs(2);
  run.SetRunIni({"FileToss", "MassUpload"},
                "[FileToss]\r\nbad_dir=" + tic.bad + "\r\ndir_prefix=" + tic.files +
                    "\r\n[MassUpload]\r\nimport_fileid=0\r\n");
  run.WriteConfig();
  run.Save();
  const std::string dir = tic.base.Path.Str();
  const std::string copy = dir + ".FILE1.TXT.tmp";
  // The change after which the copy is made but not yet written.
  int64_t n = 0;
  for (; n < 100; ++n) {
    run.Restore();
    ASSERT_EQ(run.Run("kill_after_changes:" + std::to_string(n)).status, 137);
    if (FileExist(copy)) break;
  }
  ASSERT_LT(n, 100) << "no kill found the copy";
  TempDir flags;
  for (int signal : kSignals) {
    SCOPED_TRACE(StopSignalName(signal));
    run.Restore();
    StoppedRun stopped = RunAndStop(run, flags.Path(), n, signal);
    EXPECT_TRUE(stopped.paused);
    EXPECT_EQ(stopped.status, 128 + signal);
    EXPECT_TRUE(FileExist(copy));
    KelvoRun again = run.Run();
    EXPECT_EQ(again.status, 0) << again.out << run.KelvoLog();
    std::vector<std::string> names;
    for (const DirEntry& e : ListDirectory(dir)) names.push_back(e.name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"FILE1.TXT", "FILE2.TXT"}));
    std::vector<std::string> listed;
    for (const TFileListRec& e : tic.Listed(tic.base)) listed.push_back(e.FileName.Str());
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"FILE1.TXT", "FILE2.TXT"}));
    EXPECT_TRUE(ListDirectory(tic.in).empty());
  }
}

}  // namespace
}  // namespace kelvo::test
