/*
 * Speaks NNTP over one blocking loopback socket. Connect comes first; after it each operation
 * sends through Send and takes its answer from ReadLine, which keeps unread bytes in buffer_ for
 * the next call. A multi-line answer must be drained with ReadBlock before the next command, or
 * its lines would be taken for that command's status.
 */
#include "support/nntp_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace kelvo::test {
namespace {

constexpr int kReadTimeoutMs = 10000;

// The monotonic clock keeps deadlines right when the system time is changed during a test.
long NowMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

sockaddr_in Loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

}  // namespace

NntpClient::~NntpClient() {
  if (fd_ >= 0) close(fd_);
}

bool NntpClient::Connect(int port, int timeout_ms) {
  long deadline = NowMs() + timeout_ms;
  while (NowMs() < deadline) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_in a = Loopback(port);
    // A refused connection is tried again on a new socket after 50 ms. Once one succeeds there are
    // no more tries: the greeting decides, and the prefix "20" accepts both 200 and 201.
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
      fd_ = fd;
      std::string greeting;
      return ReadLine(&greeting) && greeting.rfind("20", 0) == 0;
    }
    close(fd);
    usleep(50000);
  }
  return false;
}

bool NntpClient::Send(const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer into
    // an error return instead of a SIGPIPE that would end the test program.
    ssize_t n = send(fd_, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool NntpClient::ReadLine(std::string* line) {
  // The deadline covers the whole line, so a server that trickles bytes cannot extend it. A line
  // already in buffer_ is returned without touching the socket.
  long deadline = NowMs() + kReadTimeoutMs;
  for (;;) {
    size_t eol = buffer_.find("\r\n");
    if (eol != std::string::npos) {
      *line = buffer_.substr(0, eol);
      buffer_.erase(0, eol + 2);
      return true;
    }
    long left = deadline - NowMs();
    if (fd_ < 0 || left <= 0) return false;
    struct pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) return false;
    char buf[4096];
    ssize_t n = recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) return false;
    buffer_.append(buf, static_cast<size_t>(n));
  }
}

std::string NntpClient::Command(const std::string& line) {
  std::string answer;
  // A failed send or read gives "", which matches no status prefix, so callers treat it as a
  // refusal.
  if (!Send(line + "\r\n") || !ReadLine(&answer)) return "";
  return answer;
}

std::vector<std::string> NntpClient::ReadBlock() {
  std::vector<std::string> lines;
  std::string line;
  while (ReadLine(&line)) {
    // The end test runs before the unstuffing: a lone "." ends the block, while ".." becomes a
    // content line ".". A failed read also ends the loop, with the lines gathered so far.
    if (line == ".") break;
    if (line.rfind("..", 0) == 0) line.erase(0, 1);
    lines.push_back(line);
  }
  return lines;
}

bool NntpClient::Authenticate(const std::string& user, const std::string& pass) {
  if (Command("AUTHINFO USER " + user).rfind("381", 0) != 0) return false;
  return Command("AUTHINFO PASS " + pass).rfind("281", 0) == 0;
}

std::vector<std::string> NntpClient::ListGroups() {
  std::vector<std::string> groups;
  if (Command("LIST").rfind("215", 0) != 0) return groups;
  for (const auto& line : ReadBlock()) groups.push_back(line.substr(0, line.find(' ')));
  return groups;
}

bool NntpClient::SelectGroup(const std::string& group, int* count, int* first, int* last) {
  std::string answer = Command("GROUP " + group);
  if (answer.rfind("211", 0) != 0) return false;
  return std::sscanf(answer.c_str(), "211 %d %d %d", count, first, last) == 3;
}

NntpArticle NntpClient::Article(int number) {
  NntpArticle article;
  std::string answer = Command("ARTICLE " + std::to_string(number));
  // An empty answer gives code 0, since atoi finds no digits.
  article.code = std::atoi(answer.c_str());
  if (article.code != 220) return article;
  bool in_body = false;
  for (const auto& line : ReadBlock()) {
    // Only the first empty line separates headers from body; later ones are body lines.
    if (in_body) {
      article.body.push_back(line);
    } else if (line.empty()) {
      in_body = true;
    } else {
      size_t colon = line.find(':');
      if (colon == std::string::npos) continue;
      // For "Subject: Hi" the colon is at 7 and the value starts at 9. A repeated header name
      // keeps its last value.
      size_t value = line.find_first_not_of(' ', colon + 1);
      article.headers[line.substr(0, colon)] =
          value == std::string::npos ? "" : line.substr(value);
    }
  }
  return article;
}

std::string NntpClient::Post(const std::vector<std::string>& header_lines,
                             const std::vector<std::string>& body) {
  if (Command("POST").rfind("340", 0) != 0) return "";
  std::string text;
  for (const auto& h : header_lines) text += h + "\r\n";
  text += "\r\n";
  // A leading dot is doubled so that a body line "." cannot end the article early.
  for (const auto& b : body) text += (b.rfind(".", 0) == 0 ? "." : "") + b + "\r\n";
  text += ".\r\n";
  std::string answer;
  if (!Send(text) || !ReadLine(&answer)) return "";
  return answer;
}

}  // namespace kelvo::test
