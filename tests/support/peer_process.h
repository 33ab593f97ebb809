// Real FTN peers in tests: free loopback ports found at run time, and peer
// programs run in the background under a time limit and stopped by their
// process id.
#ifndef KELVO_TESTS_SUPPORT_PEER_PROCESS_H_
#define KELVO_TESTS_SUPPORT_PEER_PROCESS_H_

#include <functional>
#include <string>

namespace kelvo::test {

// A TCP port on 127.0.0.1 that nobody listens on at the moment and that no
// other caller, in this process or in any test program on this machine, is
// given while this process lives (0 on error).
int FreeLoopbackPort();

// True when the program is on the PATH.
bool HaveProgram(const std::string& name);

// A command run through /bin/sh under "timeout", its output going to a log
// file, or a function of the test run in a forked copy of the test process
// (a second program with locks of its own, as the BBS would be); stopped
// (and reaped) by its process id when the object goes.
class PeerProcess {
 public:
  PeerProcess() = default;
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;
  ~PeerProcess() { Stop(); }

  bool Start(const std::string& command, const std::string& log_file, int timeout_seconds);
  // body runs in the child, which ends with its result as exit status (at
  // once, without the test program's exit handlers) or is ended after
  // timeout_seconds. The child must not use gtest assertions.
  bool StartFunction(const std::function<int()>& body, int timeout_seconds);
  // Waits up to timeout_ms for the program to end on its own; its exit
  // status, or -1 when it did not end (it is then stopped).
  int Wait(int timeout_ms);
  void Stop();
  int Pid() const { return pid_; }

 private:
  int pid_ = -1;
};

}  // namespace kelvo::test

#endif  // KELVO_TESTS_SUPPORT_PEER_PROCESS_H_
