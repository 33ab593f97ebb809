// The benchmark cases: toss against crashmail and the floor (grouped and
// interleaved, at several sizes), a full against an empty duplicate ring,
// export against the floor, purge, pack and link on one big base and on
// many small ones, and the stand-ins that time parts of the toss.
#ifndef KELVO_BENCH_CASES_H_
#define KELVO_BENCH_CASES_H_

#include <memory>
#include <string>
#include <vector>

#include "bench_case.h"

namespace kelvo::bench {

struct TBenchContext {
  std::string Work;  // absolute, ending in "/"; short, as BBS paths are
  std::string KelvoExe, BenchExe;
  double Scale = 1;  // every size is multiplied by it
  int Rounds = 3;
  int BigRounds = 3;  // rounds of the largest toss
  bool Large = false;  // the cases of 1,000,000 messages too
  int Threads = -1;    // the toss's threads setting (0: one per core); -1: its default
};

std::vector<std::unique_ptr<TBenchCase>> MakeCases(const TBenchContext& ctx);

}  // namespace kelvo::bench

#endif  // KELVO_BENCH_CASES_H_
