#include "support/peer_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace kelvo::test {

namespace {

// Whether port can be bound on the loopback address now.
bool CanBind(int port, int* bound) {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  socklen_t len = sizeof addr;
  bool ok = bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
            getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) == 0;
  if (ok) *bound = ntohs(addr.sin_port);
  close(s);
  return ok;
}

// The lock of port, taken for the rest of this process: true when it is
// ours now. Every test program of every checkout on this machine takes its
// ports this way, so no two tests (of one run or of runs side by side) are
// ever given the same one between its pick and its server's bind. The lock
// goes with the process (or with the fork that copies it).
bool ReservePort(int port) {
  static const char* const kDir = "/tmp/kelvo-test-ports";
  static std::vector<int> held;
  if (mkdir(kDir, 01777) == 0) chmod(kDir, 01777);  // shared by every user
  const std::string name = std::string(kDir) + "/" + std::to_string(port);
  int fd = open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return false;
  }
  held.push_back(fd);
  return true;
}

}  // namespace

// A port below the kernel's range for outgoing connections (from 32768 on):
// a port the kernel picks from that range can be taken as the local port
// of some test's outgoing connection before the server that was to listen
// on it binds it. The kernel's own pick is the last resort. Each port
// given is reserved (ReservePort) before it is checked.
int FreeLoopbackPort() {
  static std::mt19937 pick(std::random_device{}() ^ static_cast<unsigned>(getpid()));
  std::uniform_int_distribution<int> range(20000, 32000);
  int port = 0;
  for (int i = 0; i < 500; ++i) {
    const int candidate = range(pick);
    if (ReservePort(candidate) && CanBind(candidate, &port)) return port;
  }
  for (int i = 0; i < 20; ++i) {
    if (CanBind(0, &port) && ReservePort(port)) return port;
  }
  return 0;
}

bool HaveProgram(const std::string& name) {
  std::string cmd = "command -v " + name + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

bool PeerProcess::Start(const std::string& command, const std::string& log_file,
                        int timeout_seconds) {
  Stop();
  std::string line = "exec timeout " + std::to_string(timeout_seconds) + " " + command;
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    int fd = open(log_file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd >= 0) {
      dup2(fd, 1);
      dup2(fd, 2);
      close(fd);
    }
    int null = open("/dev/null", O_RDONLY);
    if (null >= 0) dup2(null, 0);
    execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  pid_ = pid;
  return true;
}

bool PeerProcess::StartFunction(const std::function<int()>& body, int timeout_seconds) {
  Stop();
  std::fflush(nullptr);  // nothing buffered is written twice
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    alarm(static_cast<unsigned>(timeout_seconds));
    _exit(body());
  }
  pid_ = pid;
  return true;
}

int PeerProcess::Wait(int timeout_ms) {
  if (pid_ < 0) return -1;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    int status = 0;
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      pid_ = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    if (r < 0 || std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  Stop();
  return -1;
}

void PeerProcess::Stop() {
  if (pid_ < 0) return;
  // "timeout" passes the signal on to the program it runs.
  kill(pid_, SIGTERM);
  for (int i = 0; i < 100; ++i) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

}  // namespace kelvo::test
