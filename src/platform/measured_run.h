// RunMeasured starts a program as a child process, waits for it and tells
// what it cost: the wall-clock time, the processor time and the peak
// resident memory of that child alone (from the kernel's accounting of the
// child, so each run is measured apart from the program that started it).
// The benchmarks use it; the product itself starts other programs only
// through Env::RunCommand.
#ifndef KELVO_PLATFORM_MEASURED_RUN_H_
#define KELVO_PLATFORM_MEASURED_RUN_H_

#include <cstdint>
#include <string>
#include <vector>

namespace kelvo {

struct TMeasuredRun {
  int ExitCode = -1;     // 128 + signal when killed; -1 when it could not start
  double WallSeconds = 0;
  double UserSeconds = 0;
  double SystemSeconds = 0;
  int64_t PeakKiB = 0;   // the child's largest resident set
  bool TimedOut = false;
};

// Runs argv[0] (searched in PATH when it has no "/") with its arguments in
// work_dir (empty: the current directory); standard input is /dev/null and
// standard output and error go to output_file (empty: /dev/null), which is
// created or emptied. A child still running after timeout_seconds (0: no
// limit) is killed, and TimedOut says so.
TMeasuredRun RunMeasured(const std::vector<std::string>& argv, const std::string& work_dir,
                         const std::string& output_file, double timeout_seconds = 0);

// Writes the dirty pages of every file system out, so that one measured
// run does not pay for the writes of the run before it.
void SyncAllFiles();

}  // namespace kelvo

#endif  // KELVO_PLATFORM_MEASURED_RUN_H_
