#include "support/lock_holder.h"

#include <signal.h>

#include <cstdlib>

namespace kelvo::test {

namespace {

std::string ShellQuote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'') {
      q += "'\\''";
    } else {
      q += c;
    }
  }
  return q + "'";
}

}  // namespace

LockHolder::LockHolder(const std::string& file, bool exclusive, int seconds) {
  // The shell prints its own id and then becomes the sleep, so that id is
  // the process to end for an early release.
  std::string cmd = std::string("exec flock ") + (exclusive ? "-x " : "-s ") + ShellQuote(file) +
                    " sh -c 'echo $$; exec sleep " + std::to_string(seconds) + "'";
  pipe_ = popen(cmd.c_str(), "r");
  if (pipe_ == nullptr) return;
  char line[64];
  if (fgets(line, sizeof line, pipe_) != nullptr) pid_ = std::atoi(line);
  if (pid_ <= 0) {
    pclose(pipe_);
    pipe_ = nullptr;
    pid_ = 0;
  }
}

LockHolder::~LockHolder() { Release(); }

void LockHolder::Release() {
  if (pid_ > 0) kill(pid_, SIGKILL);
  Wait();
}

void LockHolder::Wait() {
  if (pipe_ != nullptr) pclose(pipe_);
  pipe_ = nullptr;
  pid_ = 0;
}

}  // namespace kelvo::test
