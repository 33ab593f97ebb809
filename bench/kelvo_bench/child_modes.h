// The programs the benchmark driver starts as child processes besides
// Kelvo and crashmail (each its own process, so that its peak memory is
// its own): the floor writer and the stand-ins that time single parts of
// a toss until the process itself is built.
#ifndef KELVO_BENCH_CHILD_MODES_H_
#define KELVO_BENCH_CHILD_MODES_H_

#include <string>
#include <vector>

#include "platform/measured_run.h"

namespace kelvo::bench {

// "kelvo-bench child MODE ARGS...":
//   floor SIZES DIR   writes one file per line of SIZES (a byte count) into
//                     DIR with plain 64 KiB writes
//   ring RING DIR     reads every packet of DIR with TPKTReader and checks
//                     each message against the duplicate ring file RING
//   store ROOT        reads the inbound of a Kelvo tree and stores every new
//                     message into its area's JAM base (kept open), with
//                     the duplicate ring: a toss without the forwarding
//   measure STATS TIMEOUT WORKDIR OUTPUT -- ARGV...
//                     runs ARGV and writes its cost into STATS
int RunChildMode(const std::vector<std::string>& args);

// RunMeasured through "child measure": the measured program is started by
// a small process of its own, so that its peak memory is its own.
TMeasuredRun RunMeasuredApart(const std::string& bench_exe, const std::vector<std::string>& argv,
                              const std::string& work_dir, const std::string& output_file,
                              double timeout_seconds, const std::string& stats_file);

}  // namespace kelvo::bench

#endif  // KELVO_BENCH_CHILD_MODES_H_
