// kelvo-bench: Kelvo's processes against crashmail and against the disk.
//
//   kelvo-bench [--quick] [--large] [--rounds N] [--only TEXT] [--work DIR]
//               [--kelvo EXE] [--out FILE] [--threads N] [--same-as OLD_EXE]
//               [--same-threads N]
//
// Makes its inputs (seeded, so every run sees the same bytes) under the
// work directory, runs each case's sides as child processes in alternating
// rounds and prints the table of medians. --quick cuts every size to a
// tenth and runs one round; --large adds the cases of 1,000,000 messages
// (toss, pack, link; one round each unless --rounds says); --only runs the cases whose name contains
// TEXT. --same-as runs no benchmark: it runs the Kelvo side of each case
// that can be compared once with OLD_EXE and once with this build's program
// and says whether they wrote the same files (same_output.h); the exit
// status is 1 when any differ. --threads sets the toss's threads (its
// default is one; 0 is one per core); --same-threads runs each toss once
// with one thread and once with N and compares the files the same way.
// "kelvo-bench child ..." is how the driver
// starts its own helpers.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "cases.h"
#include "child_modes.h"
#include "report.h"
#include "same_output.h"

namespace fs = std::filesystem;
using namespace kelvo::bench;

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: kelvo-bench [--quick] [--large] [--rounds N] [--only TEXT] [--work DIR] "
               "[--kelvo EXE] [--out FILE] [--threads N] [--same-as OLD_EXE] [--same-threads N]\n");
  return 2;
}

std::string Absolute(const std::string& p) { return fs::absolute(p).lexically_normal().string(); }

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args[0] == "child") return RunChildMode({args.begin() + 1, args.end()});

  std::string self = Absolute(fs::read_symlink("/proc/self/exe").string());
  TBenchContext ctx;
  ctx.BenchExe = self;
  ctx.KelvoExe = (fs::path(self).parent_path() / "kelvo").string();
  ctx.Work = (fs::path(self).parent_path() / "w").string();
  std::string only, out_file, same_as;
  bool quick = false;
  int rounds = -1, same_threads = -1;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    bool has_value = i + 1 < args.size();
    if (a == "--quick") quick = true;
    else if (a == "--large") ctx.Large = true;
    else if (a == "--rounds" && has_value) rounds = std::atoi(args[++i].c_str());
    else if (a == "--only" && has_value) only = args[++i];
    else if (a == "--work" && has_value) ctx.Work = Absolute(args[++i]);
    else if (a == "--kelvo" && has_value) ctx.KelvoExe = Absolute(args[++i]);
    else if (a == "--out" && has_value) out_file = args[++i];
    else if (a == "--same-as" && has_value) same_as = Absolute(args[++i]);
    else if (a == "--threads" && has_value) ctx.Threads = std::atoi(args[++i].c_str());
    else if (a == "--same-threads" && has_value) same_threads = std::atoi(args[++i].c_str());
    else return Usage();
  }
  if (ctx.Work.back() != '/') ctx.Work += '/';
  // The BBS keeps its paths in fields of 80 characters, and the trees sit
  // two levels below the work directory.
  if (ctx.Work.size() > 48) {
    std::fprintf(stderr, "kelvo-bench: %s is too long a path for the BBS's fields; use --work\n",
                 ctx.Work.c_str());
    return 2;
  }
  std::error_code ec;
  fs::create_directories(ctx.Work + "data/", ec);
  ctx.Scale = quick ? 0.1 : 1.0;
  ctx.Rounds = rounds > 0 ? rounds : quick ? 1 : 3;
  ctx.BigRounds = rounds > 0 ? rounds : quick ? 1 : 3;

  SetMeasuring(ctx.BenchExe, ctx.Work + "run-stats.txt");
  auto cases = MakeCases(ctx);
  if (!same_as.empty()) return RunSameChecks(cases, only, same_as, ctx.KelvoExe) == 0 ? 0 : 1;
  if (same_threads >= 0) return RunSameThreadChecks(cases, only, ctx.KelvoExe, same_threads) == 0 ? 0 : 1;
  auto start = std::chrono::steady_clock::now();
  for (auto& c : cases) {
    if (!only.empty() && (c->Name + " " + c->SizeText).find(only) == std::string::npos) continue;
    std::fprintf(stderr, "== %s %s\n", c->Name.c_str(), c->SizeText.c_str());
    bool big = c->Group == "toss" && c->Size >= 150000 * ctx.Scale;
    bool huge = c->Size >= 1000000 * ctx.Scale;
    RunCase(*c, huge && rounds <= 0 ? 1 : big ? ctx.BigRounds : ctx.Rounds, true);
  }
  double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  std::time_t now = std::time(nullptr);
  char date[64];
  std::strftime(date, sizeof date, "%Y-%m-%d %H:%M", std::localtime(&now));
  char header[512];
  std::snprintf(header, sizeof header,
                "Kelvo benchmarks, %s, %u cores, toss threads %s, %s%d round(s), medians; %.0f s in all.\n"
                "Times are wall-clock seconds of one child process; peak memory is its largest\n"
                "resident set. Reference: crashmail 1.7 on the same inbound, or as named.",
                date, std::thread::hardware_concurrency(),
                ctx.Threads > 0    ? std::to_string(ctx.Threads).c_str()
                : ctx.Threads == 0 ? "one per core"
                                   : "as set by default",
                quick ? "quick sizes (a tenth), " : "",
                ctx.Rounds, total);
  std::string report = FormatReport(cases, header);
  std::fputs(report.c_str(), stdout);
  if (!out_file.empty()) std::ofstream(out_file) << report;
  return 0;
}
