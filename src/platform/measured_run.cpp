/*
 * Forks, runs the program in the child and collects its exit status and resource usage together
 * with wait4. Wall time runs on the monotonic clock from just before the fork, so it includes
 * starting the program. If the fork or the wait fails, the result keeps its defaults, ExitCode -1
 * among them.
 */
#include "platform/measured_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace kelvo {
namespace {

double Seconds(const struct timeval& tv) {
  return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1e6;
}

double Now() {
  struct timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

}  // namespace

TMeasuredRun RunMeasured(const std::vector<std::string>& argv, const std::string& work_dir,
                         const std::string& output_file, double timeout_seconds) {
  TMeasuredRun run;
  if (argv.empty()) return run;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  // execvp needs the null at the end; the other pointers borrow from argv, which outlives the
  // call.
  args.push_back(nullptr);
  const char* out_name = output_file.empty() ? "/dev/null" : output_file.c_str();

  double start = Now();
  pid_t pid = ::fork();
  if (pid < 0) return run;
  if (pid == 0) {
    ::signal(SIGPIPE, SIG_DFL);
    int in = ::open("/dev/null", O_RDONLY);
    // Opened before chdir, so a relative output name is resolved in the caller's directory, not in
    // work_dir.
    int out = ::open(out_name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0) _exit(127);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(out, 2);
    if (!work_dir.empty() && ::chdir(work_dir.c_str()) != 0) _exit(127);
    ::execvp(args[0], args.data());
    // _exit skips the exit handlers and stdio buffers copied from the parent; the caller sees
    // ExitCode 127.
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  if (timeout_seconds > 0) {
    // Polled, so that the time limit needs no signal handler; the poll's
    // step is far below the times measured.
    for (;;) {
      pid_t done = ::wait4(pid, &status, WNOHANG, &usage);
      if (done == pid) break;
      if (done < 0 && errno != EINTR) return run;
      if (Now() - start > timeout_seconds && !run.TimedOut) {
        ::kill(pid, SIGKILL);
        // Set once so the kill is not repeated; the loop goes on until the child is reaped,
        // normally giving 128 + 9 = 137.
        run.TimedOut = true;
      }
      struct timespec step = {0, 200000};
      ::nanosleep(&step, nullptr);
    }
  } else {
    while (::wait4(pid, &status, 0, &usage) < 0) {
      if (errno != EINTR) return run;
    }
  }
  run.WallSeconds = Now() - start;
  run.UserSeconds = Seconds(usage.ru_utime);
  run.SystemSeconds = Seconds(usage.ru_stime);
  run.PeakKiB = static_cast<int64_t>(usage.ru_maxrss);
  if (WIFEXITED(status)) {
    run.ExitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    run.ExitCode = 128 + WTERMSIG(status);
  }
  return run;
}

void SyncAllFiles() { ::sync(); }

}  // namespace kelvo
