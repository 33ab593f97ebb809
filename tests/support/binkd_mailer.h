// BinkdMailer: the binkd mailer of one system of a test network on
// loopback. It writes the system's binkd configuration (one FTN domain
// whose outbound is the system's, the system's addresses, the secure and
// unsecure inbound, the nodes it talks to), serves on a port of its own and
// polls a node once. Every binkd runs under a time limit and is stopped by
// its process id.
#ifndef KELVO_TESTS_SUPPORT_BINKD_MAILER_H_
#define KELVO_TESTS_SUPPORT_BINKD_MAILER_H_

#include <string>
#include <vector>

#include "support/peer_process.h"

namespace kelvo::test {

// A node the mailer knows: its address, the session password, the port it
// listens on (0: the node only calls us), an outbound file box whose files
// binkd sends to the node (and deletes) when the node calls us, and further
// options of its node line ("-bw 4k" limits the rate).
struct BinkdNode {
  std::string Address;
  std::string Password;
  int Port = 0;
  std::string FileBox;
  std::string Options;
};

class BinkdMailer {
 public:
  BinkdMailer() = default;
  BinkdMailer(const BinkdMailer&) = delete;
  BinkdMailer& operator=(const BinkdMailer&) = delete;
  ~BinkdMailer() { Stop(); }

  // dir: the mailer's own directory (configuration, log, temporary inbound);
  // outbound: the home zone's outbound directory, named after its domain
  // "fidonet"; addresses: the system's, the first being its main one.
  void Configure(const std::string& dir, const std::string& outbound,
                 const std::vector<std::string>& addresses, const std::string& inbound,
                 const std::string& unsecure, int port, const std::vector<BinkdNode>& nodes);

  // Starts the server and waits until it listens; false (with the reason in
  // *error) when it does not.
  bool Serve(std::string* error);
  // One session with the node (binkd -p -P), bounded in time; true when
  // binkd ended normally. The lines the session logged go into *log.
  bool Poll(const std::string& address, std::string* log, int timeout_seconds = 60);
  void Stop() { server_.Stop(); }

  int Port() const { return port_; }
  std::string LogText() const;

 private:
  std::string dir_;
  std::string config_;
  int port_ = 0;
  PeerProcess server_;
};

}  // namespace kelvo::test

#endif  // KELVO_TESTS_SUPPORT_BINKD_MAILER_H_
