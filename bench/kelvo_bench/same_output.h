// The same-output check of speed work: every case whose Kelvo side names
// the files it writes is run once with an older build of the program and
// once with this one, on the same input, and those files must be equal
// byte for byte, apart from what the clock decides: the creation date of a
// JAM base and the date processed of each message header, the date in a
// packet header, the commit number of the forwarding journal (the bases are
// given back, with a commit, by the clock), and the names of packets (made
// from the time of day), which are matched in the order of their names,
// also inside flow files.
#ifndef KELVO_BENCH_SAME_OUTPUT_H_
#define KELVO_BENCH_SAME_OUTPUT_H_

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_case.h"

namespace kelvo::bench {

// The files under each of paths (a file or a directory), by their path
// below root, with their time fields zeroed and packet names replaced.
std::map<std::string, std::string> MaskedOutputs(const std::string& root,
                                                 const std::vector<std::string>& paths);

// Runs the check on the cases whose name holds only (all when empty);
// prints a line per case and returns the number of cases that differ or
// could not be run.
int RunSameChecks(std::vector<std::unique_ptr<TBenchCase>>& cases, const std::string& only,
                  const std::string& old_exe, const std::string& new_exe);
// The same for the tosses of this build, run with one thread and with
// threads.
int RunSameThreadChecks(std::vector<std::unique_ptr<TBenchCase>>& cases, const std::string& only,
                        const std::string& exe, int threads);

}  // namespace kelvo::bench

#endif  // KELVO_BENCH_SAME_OUTPUT_H_
