// A benchmark case: Kelvo's side and its reference, and for the cases that
// write a lot the floor (the same bytes into the same number of files with
// plain writes). Each side is one child process; the driver prepares its
// input (untimed), writes the dirty pages out, runs it and checks what it
// did, alternating the sides over several rounds and taking medians.
#ifndef KELVO_BENCH_BENCH_CASE_H_
#define KELVO_BENCH_BENCH_CASE_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/measured_run.h"

namespace kelvo::bench {

enum class TOutcome { kOk, kNotBuilt, kFailed, kNone };

struct TSide {
  std::string Label;  // "crashmail", "floor", "empty ring", "half size"
  // Untimed: lays out the input. False (with a note) when it cannot.
  std::function<bool(std::string* note)> Prepare;
  std::vector<std::string> Argv;
  std::string WorkDir;
  std::string OutputFile;  // what the child printed
  double TimeoutSeconds = 300;
  // After each run: kOk, or why not (the note says more).
  std::function<TOutcome(const TMeasuredRun& run, std::string* note)> Check;
  // The files and directories (under WorkDir) whose bytes the run writes,
  // for the same-output check of a Kelvo side; empty for the others.
  std::vector<std::string> Outputs;
  // The INI file of a toss side, whose thread count the same-output check
  // of threads sets (SetTossThreads); empty for the others.
  std::string TossIni;
};

// Sets threads=n in the [ImportEchoMail] section of ini.
bool SetTossThreads(const std::string& ini, int n);

struct TSideResult {
  TOutcome Outcome = TOutcome::kNone;
  std::string Note;
  std::vector<TMeasuredRun> Runs;
  double MedianSeconds() const;
  int64_t PeakKiB() const;  // the largest of the rounds
};

// A target line of the report: the cases it was measured on, and those it
// does not hold for, with their figures.
struct TTarget {
  TTarget(std::string text = "") : Text(std::move(text)) {}
  std::string Text;
  int Holds = 0, Fails = 0;
  std::string Detail;
  void Add(bool holds, const std::string& what) {
    (holds ? Holds : Fails)++;
    if (!holds) Detail += (Detail.empty() ? "" : "; ") + what;
  }
};

// A case whose own target is its time against its reference's.
struct TCaseTarget {
  TTarget Line;
  double MaxRatio = 1;
};

struct TBenchCase {
  std::string Group;  // "toss", "dupes", "export", "maintenance", "stand-in"
  std::string Name;
  int64_t Size = 0;   // messages, for the size column and messages per second
  std::string SizeText;
  // Untimed, once before the rounds: makes the inputs and the trees.
  std::function<bool(std::string* note)> Setup;
  std::unique_ptr<TSide> Kelvo, Ref, Floor;
  TSideResult KelvoResult, RefResult, FloorResult;
  // For the scaling table: the case this one is twice (or n times) the size of.
  std::string ScalesFrom;
  // A toss's copies written into link packets (its result line's "tossed").
  std::shared_ptr<int64_t> Copies;
  std::unique_ptr<TCaseTarget> Target;
};

// Every side runs under bench_exe's "child measure", which leaves its
// figures in stats_file.
void SetMeasuring(const std::string& bench_exe, const std::string& stats_file);

// Runs every side of c for the given rounds (Kelvo and the reference
// alternate which goes first; the floor goes last, as it takes its sizes
// from what a side wrote).
void RunCase(TBenchCase& c, int rounds, bool verbose);

}  // namespace kelvo::bench

#endif  // KELVO_BENCH_BENCH_CASE_H_
