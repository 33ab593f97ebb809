/*
 * Runs the sides of a benchmark case as child processes and gathers their figures. RunCase does
 * the case's setup once and then hands its sides to RunSide in every round; RunSide prepares the
 * input, syncs, measures the child, lets the side's Check judge it and appends a good run to the
 * TSideResult that MedianSeconds and PeakKiB read. SetMeasuring has to come before RunCase, as its
 * two paths are kept in file-level variables that RunSide passes on.
 */
#include "bench_case.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "child_modes.h"

namespace kelvo::bench {
namespace {

std::string BenchExe, StatsFile;

void RunSide(TSide* side, TSideResult& result, bool verbose, const std::string& name) {
  // A side that has failed or proved not built is skipped in the later rounds. kNone, the state
  // before the first run, lets it through.
  if (!side || result.Outcome == TOutcome::kNotBuilt || result.Outcome == TOutcome::kFailed) return;
  std::string note;
  if (side->Prepare && !side->Prepare(&note)) {
    result.Outcome = TOutcome::kFailed;
    result.Note = note.empty() ? "could not prepare its input" : note;
    return;
  }
  // What earlier runs (and the preparing) left dirty goes to the disk now,
  // not during the run.
  SyncAllFiles();
  TMeasuredRun run = RunMeasuredApart(BenchExe, side->Argv, side->WorkDir, side->OutputFile,
                                      side->TimeoutSeconds, StatsFile);
  TOutcome outcome = run.ExitCode == 0 ? TOutcome::kOk : TOutcome::kFailed;
  if (run.TimedOut) {
    note = "stopped after " + std::to_string(static_cast<int>(side->TimeoutSeconds)) + " s";
  } else if (run.ExitCode != 0) {
    note = "exit code " + std::to_string(run.ExitCode);
  }
  if (side->Check) {
    std::string check_note;
    TOutcome checked = side->Check(run, &check_note);
    // Any verdict of the check other than kOk replaces the one from the exit code, so exit code 1
    // with kNotBuilt ends as kNotBuilt. A kOk from the check does not undo the failure of a
    // non-zero exit code.
    if (checked != TOutcome::kOk || outcome == TOutcome::kOk) outcome = checked;
    if (!check_note.empty()) note = note.empty() ? check_note : note + "; " + check_note;
  }
  if (verbose) {
    std::fprintf(stderr, "   %-34s %-12s %8.3f s %7.1f MB %s\n", name.c_str(), side->Label.c_str(),
                 run.WallSeconds, run.PeakKiB / 1024.0, note.c_str());
  }
  result.Outcome = outcome;
  // A run without a note leaves the note of an earlier round standing.
  if (!note.empty()) result.Note = note;
  if (outcome == TOutcome::kOk) result.Runs.push_back(run);
}

}  // namespace

bool SetTossThreads(const std::string& ini, int n) {
  std::ifstream in(ini, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::string s = text.str(), out;
  const std::string section = "[ImportEchoMail]\r\n";
  size_t at = 0;
  // Every threads line goes; one with n follows the section's head.
  while (at < s.size()) {
    // Lines keep their line ends, so the section's head matches below when it ends in CR LF.
    size_t end = s.find('\n', at);
    end = end == std::string::npos ? s.size() : end + 1;
    std::string line = s.substr(at, end - at);
    if (line.rfind("threads=", 0) != 0) out += line;
    if (line == section) out += "threads=" + std::to_string(n) + "\r\n";
    at = end;
  }
  if (out.find(section) == std::string::npos) out += section + "threads=" + std::to_string(n) + "\r\n";
  std::ofstream(ini, std::ios::binary | std::ios::trunc) << out;
  return true;
}

double TSideResult::MedianSeconds() const {
  if (Runs.empty()) return 0;
  std::vector<double> t;
  for (const TMeasuredRun& r : Runs) t.push_back(r.WallSeconds);
  std::sort(t.begin(), t.end());
  size_t n = t.size();
  // An even count averages the two middle values: 1, 2, 4 and 9 s give (2 + 4) / 2 = 3 s.
  return n % 2 ? t[n / 2] : (t[n / 2 - 1] + t[n / 2]) / 2;
}

int64_t TSideResult::PeakKiB() const {
  int64_t peak = 0;
  for (const TMeasuredRun& r : Runs) peak = std::max(peak, r.PeakKiB);
  return peak;
}

void SetMeasuring(const std::string& bench_exe, const std::string& stats_file) {
  BenchExe = bench_exe;
  StatsFile = stats_file;
}

void RunCase(TBenchCase& c, int rounds, bool verbose) {
  std::string name = c.Name + " " + c.SizeText;
  std::string note;
  if (c.Setup && !c.Setup(&note)) {
    // All three results are marked, also for a side that the case does not have.
    for (TSideResult* r : {&c.KelvoResult, &c.RefResult, &c.FloorResult}) {
      r->Outcome = TOutcome::kFailed;
      r->Note = note.empty() ? "setup failed" : note;
    }
    return;
  }
  for (int r = 0; r < rounds; ++r) {
    if (r % 2 == 0) {
      RunSide(c.Kelvo.get(), c.KelvoResult, verbose, name);
      RunSide(c.Ref.get(), c.RefResult, verbose, name);
    } else {
      RunSide(c.Ref.get(), c.RefResult, verbose, name);
      RunSide(c.Kelvo.get(), c.KelvoResult, verbose, name);
    }
    RunSide(c.Floor.get(), c.FloorResult, verbose, name);
  }
}

}  // namespace kelvo::bench
