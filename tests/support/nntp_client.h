// A small NNTP client for tests that talk to a news server on loopback
// (started with peer_process.h). Every wait is bounded in time.
#ifndef KELVO_TESTS_SUPPORT_NNTP_CLIENT_H_
#define KELVO_TESTS_SUPPORT_NNTP_CLIENT_H_

#include <map>
#include <string>
#include <vector>

namespace kelvo::test {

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
