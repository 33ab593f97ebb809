// A small NNTP client for tests that talk to a news server on loopback,
// and a way to start such a server as a child process and stop it again by
// its process id. Every wait is bounded in time.
#ifndef KELVO_TESTS_SUPPORT_NNTP_CLIENT_H_
#define KELVO_TESTS_SUPPORT_NNTP_CLIENT_H_

#include <map>
#include <string>
#include <vector>

namespace kelvo::test {

// A loopback TCP port that was free a moment ago.
int FreeLoopbackPort();

// A program run in the background; stopped (SIGTERM, then SIGKILL) and
// reaped when the object goes.
class ChildProcess {
 public:
  ChildProcess() = default;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess() { Stop(); }
  // argv[0] is looked up on PATH; output goes to log_file.
  bool Start(const std::vector<std::string>& argv, const std::string& log_file);
  void Stop();
  int pid() const { return pid_; }

 private:
  int pid_ = -1;
};

struct NntpArticle {
  int code = 0;  // 220 when found
  std::map<std::string, std::string> headers;  // name as sent
  std::vector<std::string> body;               // dot-stuffing undone
};

class NntpClient {
 public:
  NntpClient() = default;
  NntpClient(const NntpClient&) = delete;
  NntpClient& operator=(const NntpClient&) = delete;
  ~NntpClient();

  // Connects to 127.0.0.1:port, retrying until the server answers or
  // timeout_ms passed; reads the greeting.
  bool Connect(int port, int timeout_ms);
  // Sends one command line; returns the status line.
  std::string Command(const std::string& line);
  // The lines of a multi-line answer up to the lone ".".
  std::vector<std::string> ReadBlock();
  bool Authenticate(const std::string& user, const std::string& pass);
  // LIST: the group names.
  std::vector<std::string> ListGroups();
  // GROUP: count, first and last article numbers; false when refused.
  bool SelectGroup(const std::string& group, int* count, int* first, int* last);
  NntpArticle Article(int number);
  // POST of a whole article (headers, blank line, body); the final status.
  std::string Post(const std::vector<std::string>& header_lines,
                   const std::vector<std::string>& body);

 private:
  bool ReadLine(std::string* line);
  bool Send(const std::string& data);

  int fd_ = -1;
  std::string buffer_;
};

}  // namespace kelvo::test

#endif  // KELVO_TESTS_SUPPORT_NNTP_CLIENT_H_
