// Runs of the kelvo program itself in a BBS tree, for the robustness tests:
// the fixtures are made in this process (a BbsTree or another test tree sets
// the globals the data routines use), pelmar.dat and kelvo.ini are written
// for the program, and the whole tree can be put back as it was before
// every run. On it, the
// fault sweeps put a fault at each point of a run in turn, then run it
// again clean: a kill after each of its changes to the disk
// (KELVO_FAULT=kill_after_changes:N of a test build), or a full disk from
// each of its writes on (disk_full_after_writes:N). SweepFaults counts the
// points, samples them, runs the pairs and calls the test's checks.
#ifndef KELVO_TESTS_ROBUST_RUN_TREE_H_
#define KELVO_TESTS_ROBUST_RUN_TREE_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "data/system_config.h"
#include "runner/globals.h"
#include "support/bbs_tree.h"
#include "support/kelvo_run.h"
#include "support/test_env.h"

namespace kelvo::test {

// The files under dir (recursively), by their path below dir, with their
// bytes; names that contain any of skip are left out.
inline std::map<std::string, std::string> Snapshot(const std::string& dir,
                                                   const std::vector<std::string>& skip = {}) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> files;
  if (!fs::exists(dir)) return files;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    std::string rel = fs::relative(e.path(), dir).string();
    bool skipped = false;
    for (const std::string& s : skip) skipped |= rel.find(s) != std::string::npos;
    if (!skipped) files[rel] = ReadFileBytes(e.path().string());
  }
  return files;
}

// The names on which two snapshots differ, for a readable failure.
inline std::string SnapshotDiff(const std::map<std::string, std::string>& want,
                                const std::map<std::string, std::string>& got) {
  std::string diff;
  for (const auto& [name, bytes] : want) {
    auto it = got.find(name);
    if (it == got.end()) {
      diff += " missing:" + name;
    } else if (it->second != bytes) {
      diff += " differs:" + name;
    }
  }
  for (const auto& [name, bytes] : got) {
    if (!want.count(name)) diff += " extra:" + name;
  }
  return diff;
}

// The tree below root (ending in "/"), made by a BbsTree or another test
// tree; its log directory is root + "logs/".
class RunTree {
 public:
  explicit RunTree(std::string root) : root_(std::move(root)), saved_(saved_dir_.Path() + "tree/") {}
  RunTree(const RunTree&) = delete;
  RunTree& operator=(const RunTree&) = delete;

  const std::string& Root() const { return root_; }

  // kelvo.ini: a log of level 3 in logs/, the processes switched on, and
  // further sections.
  void SetRunIni(const std::vector<std::string>& processes, const std::string& sections = "") {
    std::vector<std::string> general;
    for (const std::string& p : processes) general.push_back(p + "=true");
    WriteFileBytes(root_ + "kelvo.ini", IniWithLog(general) + sections);
  }
  // pelmar.dat in the root, from Config as the fixtures left it.
  void WriteConfig() { test::WriteConfig(Root() + kConfigFileName, Config); }

  // Fault items for every run from now on (a fixed clock, say), besides
  // those that Run is given.
  void SetStandingFaults(const std::string& items) { standing_ = items; }

  // Runs kelvo in the root with the given arguments (shell words).
  KelvoRun Run(const std::string& fault = "", const std::string& args = "kelvo.ini -NOSCREEN") {
    std::string items = fault;
    if (!standing_.empty()) items += (items.empty() ? "" : ",") + standing_;
    return RunKelvo(Root(), args, items.empty() ? "" : "KELVO_FAULT=" + items);
  }
  // Two runs started together in the root, each as Run would start it.
  std::pair<KelvoRun, KelvoRun> RunTogether(const std::string& args = "kelvo.ini -NOSCREEN") {
    const std::string out = saved_dir_.Path() + "together";
    std::string env = standing_.empty() ? "" : "KELVO_FAULT=" + standing_ + " ";
    auto one = [&](const std::string& n) {
      return "{ env -u pelmarbbs " + env + "'" + BinDir() + "kelvo' " + args + " </dev/null >'" +
             out + n + ".out' 2>&1; echo $? >'" + out + n + ".status'; } & ";
    };
    RunShell("cd '" + Root() + "' && { " + one("1") + one("2") + "wait; }");
    std::pair<KelvoRun, KelvoRun> runs;
    for (auto [n, run] : {std::pair{"1", &runs.first}, std::pair{"2", &runs.second}}) {
      run->status = std::stoi("0" + ReadFileBytes(out + n + ".status"));
      run->out = ReadFileBytes(out + n + ".out");
    }
    return runs;
  }
  std::string KelvoLog() { return ReadFileBytes(Root() + "logs/kelvo.log"); }

  // Keeps the tree as it is now; Restore puts it back so.
  void Save() {
    namespace fs = std::filesystem;
    fs::remove_all(saved_);
    fs::copy(Root(), saved_, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  }
  void Restore() {
    namespace fs = std::filesystem;
    for (const auto& e : fs::directory_iterator(Root())) fs::remove_all(e.path());
    fs::copy(saved_, Root(),
             fs::copy_options::recursive | fs::copy_options::copy_symlinks |
                 fs::copy_options::overwrite_existing);
  }

 private:
  std::string root_;
  std::string standing_;
  TempDir saved_dir_;
  std::string saved_;
};

// How many calls a clean run of the saved tree makes of those a kill item
// counts ("kill_after_changes", "kill_after_writes[:TEXT]"): the smallest N
// at which a kill after N of them no longer fires. The tree is restored
// before every run.
inline int64_t CountKillPoints(RunTree& tree, const std::string& item) {
  auto killed = [&](int64_t n) {
    tree.Restore();
    const size_t colon = item.find(':');
    const std::string at = ":" + std::to_string(n);
    return tree.Run(colon == std::string::npos ? item + at
                                               : item.substr(0, colon) + at + item.substr(colon))
               .status == 137;
  };
  int64_t hi = 16;
  while (killed(hi)) hi *= 2;
  int64_t lo = 0;  // killed(lo) holds for lo = 0 unless the run changes nothing
  if (!killed(lo)) return 0;
  while (hi - lo > 1) {
    int64_t mid = (lo + hi) / 2;
    (killed(mid) ? lo : hi) = mid;
  }
  return hi;
}

// Changes to the disk of every kind (writes, truncates, renames, deletes,
// files made) that a clean run makes.
inline int64_t CountChanges(RunTree& tree) { return CountKillPoints(tree, "kill_after_changes"); }

// KELVO_FULL_SWEEPS=1 asks the sweeps for every point instead of a sample.
inline bool FullSweeps() {
  const char* v = std::getenv("KELVO_FULL_SWEEPS");
  return v != nullptr && std::string(v) == "1";
}

// The kill points of a run of `total` changes: every one when there are at
// most `max_points` (or KELVO_FULL_SWEEPS=1), else that many spread evenly
// over the range together with the last `tail` (where a run puts its
// results in place).
inline std::vector<int64_t> KillPoints(int64_t total, int64_t max_points, int64_t tail = 0) {
  std::vector<int64_t> points;
  if (total <= max_points || FullSweeps()) {
    for (int64_t n = 0; n < total; ++n) points.push_back(n);
    return points;
  }
  for (int64_t i = 0; i < max_points; ++i) points.push_back(i * total / max_points);
  for (int64_t n = std::max<int64_t>(0, total - tail); n < total; ++n) points.push_back(n);
  std::sort(points.begin(), points.end());
  points.erase(std::unique(points.begin(), points.end()), points.end());
  return points;
}

// The fault a sweep puts at each point of a run in turn: a kill after the
// nth change to the disk, a disk that fills up at the nth write (half of
// it lands, then it and every later write fail as ENOSPC makes them, with
// code 101), or every write from the nth on failing whole (nothing of it
// lands, code 101).
enum class Fault { kKill, kFullDisk, kWritesFail };

struct FaultSweep {
  Fault fault = Fault::kKill;
  // Only writes to names that contain this fail and count (a full disk
  // under the BBS's data, a log elsewhere); empty: every file. Kills count
  // every change.
  std::string match;
  // At most this many points, spread evenly over the run, with its last
  // `tail` points (where a run puts its results in place); KELVO_FULL_SWEEPS=1
  // takes every point.
  int64_t max_points = 100;
  int64_t tail = 0;
};

// The fault item for point n of the sweep.
inline std::string FaultItem(const FaultSweep& sweep, int64_t n) {
  const std::string at = std::to_string(n);
  if (sweep.fault == Fault::kKill) return "kill_after_changes:" + at;
  if (sweep.fault == Fault::kWritesFail) {
    return "fail_writes_after_calls:" + at + (sweep.match.empty() ? "" : ":101:" + sweep.match);
  }
  return "disk_full_after_writes:" + at + (sweep.match.empty() ? "" : ":" + sweep.match);
}

// How many points a clean run of the saved tree has for the fault (changes,
// or writes to the matching files).
inline int64_t CountFaultPoints(RunTree& tree, const FaultSweep& sweep) {
  if (sweep.fault == Fault::kKill) return CountChanges(tree);
  return CountKillPoints(tree, "kill_after_writes" + (sweep.match.empty() ? "" : ":" + sweep.match));
}

// The sweep itself. For each point n: the saved tree, a run with the fault
// at n, faulted(n, run) on what it left (when given), a clean run again
// (space back), then check(n) on what that left. A killed run must end
// with 137; a run on a full disk with 101 (and, when the log is elsewhere,
// the log's shutdown line says so). Returns the number of points run.
inline int64_t SweepFaults(RunTree& tree, const FaultSweep& sweep,
                           const std::function<void(int64_t)>& check,
                           const std::function<void(int64_t, const KelvoRun&)>& faulted = nullptr) {
  const int64_t total = CountFaultPoints(tree, sweep);
  EXPECT_GT(total, 0) << "the run makes no change that the sweep can fault";
  const std::vector<int64_t> points = KillPoints(total, sweep.max_points, sweep.tail);
  for (int64_t n : points) {
    SCOPED_TRACE(FaultItem(sweep, n));
    tree.Restore();
    KelvoRun run = tree.Run(FaultItem(sweep, n));
    if (sweep.fault == Fault::kKill) {
      EXPECT_EQ(run.status, 137) << run.out;
    } else {
      // The write failed: the run says so, in its status and (when the log
      // is not on the full disk) in its last log line. With the log on the
      // full disk too, the write that failed may be one of its last lines,
      // after the run's end was decided: then its work is whole.
      const bool log_full = (tree.Root() + "logs/kelvo.log").find(sweep.match) != std::string::npos;
      if (log_full && run.status == 0) {
        check(n);
      } else {
        EXPECT_EQ(run.status, 101) << run.out << tree.KelvoLog();
      }
      if (!log_full) {
        EXPECT_NE(tree.KelvoLog().find("Shutdown Disk write error (101)"), std::string::npos)
            << tree.KelvoLog();
      }
    }
    if (faulted) faulted(n, run);
    KelvoRun rerun = tree.Run();
    EXPECT_EQ(rerun.status, 0) << rerun.out << tree.KelvoLog();
    check(n);
    if (::testing::Test::HasFailure()) break;  // one broken point says enough
  }
  return static_cast<int64_t>(points.size());
}

// The kill sweep over given points: the saved tree, a run killed after
// that many changes, killed_at(n) on what the kill left (when given), a
// clean run again, then check(n) on what that left.
inline void SweepKills(RunTree& tree, const std::vector<int64_t>& points,
                       const std::function<void(int64_t)>& check,
                       const std::function<void(int64_t)>& killed_at = nullptr) {
  for (int64_t n : points) {
    SCOPED_TRACE("killed after " + std::to_string(n) + " changes");
    tree.Restore();
    KelvoRun killed = tree.Run("kill_after_changes:" + std::to_string(n));
    ASSERT_EQ(killed.status, 137) << killed.out;
    if (killed_at) killed_at(n);
    KelvoRun rerun = tree.Run();
    ASSERT_EQ(rerun.status, 0) << rerun.out << tree.KelvoLog();
    check(n);
    if (::testing::Test::HasFailure()) return;  // one broken point says enough
  }
}

// Two runs started together on the saved tree, at least `trials` times and
// more (up to 20) until one of them was refused: one run holds the BBS and
// ends with 0; the other ends with 0 too (it started when the first was
// through, and found nothing left to do) or with 1, having said "Another
// run of Kelvo holds <lock>" and done nothing. check() after each trial
// looks at what the two left. The runs have the screen on: with no
// terminal, its plain lines tell what each did.
inline void RunTogetherTrials(RunTree& tree, int trials, const std::function<void()>& check) {
  const std::string held = "Another run of Kelvo holds " + tree.Root() + "kelvo.lck";
  int refused = 0;
  for (int trial = 0; trial < 20 && (trial < trials || refused == 0); ++trial) {
    SCOPED_TRACE("runs started together, trial " + std::to_string(trial));
    tree.Restore();
    auto [first, second] = tree.RunTogether("kelvo.ini");
    for (const KelvoRun* run : {&first, &second}) {
      const KelvoRun& other = run == &first ? second : first;
      if (run->status == 1) {
        ++refused;
        EXPECT_NE(run->out.find(held), std::string::npos) << run->out;
        EXPECT_NE(run->out.find("> Execution of 0 processes complete"), std::string::npos)
            << run->out;
        EXPECT_EQ(other.status, 0) << other.out << tree.KelvoLog();
      } else {
        EXPECT_EQ(run->status, 0) << run->out << tree.KelvoLog();
        EXPECT_EQ(run->out.find(held), std::string::npos) << run->out;
      }
    }
    check();
    if (::testing::Test::HasFailure()) return;  // one broken trial says enough
  }
  // Started together, the two overlap: the lock is what kept them apart.
  EXPECT_GE(refused, 1);
}

}  // namespace kelvo::test

#endif  // KELVO_TESTS_ROBUST_RUN_TREE_H_
