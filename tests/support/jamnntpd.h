// jamnntpd, the NNTP server over JAM bases (Debian's i386 build), serving a
// test's bases on a free loopback port: its groups, allow, users and
// character set files in a directory of the test's, the server run under a
// time limit and stopped by its process id.
#ifndef KELVO_TESTS_SUPPORT_JAMNNTPD_H_
#define KELVO_TESTS_SUPPORT_JAMNNTPD_H_

#include <string>
#include <vector>

#include "support/nntp_client.h"
#include "support/peer_process.h"

namespace kelvo::test {

class Jamnntpd {
 public:
  Jamnntpd() = default;
  Jamnntpd(const Jamnntpd&) = delete;
  Jamnntpd& operator=(const Jamnntpd&) = delete;

  // Starts the server over the groups (lines of its groups file, such as
  // "KELVO.ECHO A 2:500/10 /path/to/base") with its files in dir, and
  // connects client to it. Anyone on 127.0.0.1 may read and post; the user
  // kelvo (password secret) may read the netmail of "Kelvo Sysop" and "Bob
  // Receiver". Characters pass unchanged both ways. False, with the reason
  // in *error, when it does not answer; it stops by itself after `seconds`.
  bool Start(const std::string& dir, const std::vector<std::string>& groups, NntpClient* client,
             std::string* error, int seconds = 60);
  void Stop() { server_.Stop(); }
  int Port() const { return port_; }

 private:
  PeerProcess server_;
  int port_ = 0;
};

}  // namespace kelvo::test

#endif  // KELVO_TESTS_SUPPORT_JAMNNTPD_H_
