/*
 * Runs binkd as a child process, as a lasting server and as a client for single calls. Configure
 * must come first, since Serve and Poll hand binkd the file it writes. Server and client share
 * that configuration and so one binkd.log, from which Serve learns that the server is ready and
 * Poll cuts out the lines of its call.
 */
#include "support/binkd_mailer.h"

#include <chrono>
#include <thread>

#include "support/test_env.h"

namespace kelvo::test {

namespace {

// An address that names a domain is kept; "2:5/1" becomes "2:5/1@fidonet".
std::string WithDomain(const std::string& address) {
  return address.find('@') == std::string::npos ? address + "@fidonet" : address;
}

std::string NoSlash(const std::string& dir) {
  return !dir.empty() && dir.back() == '/' ? dir.substr(0, dir.size() - 1) : dir;
}

}  // namespace

void BinkdMailer::Configure(const std::string& dir, const std::string& outbound,
                            const std::vector<std::string>& addresses, const std::string& inbound,
                            const std::string& unsecure, int port,
                            const std::vector<BinkdNode>& nodes) {
  dir_ = dir;
  port_ = port;
  config_ = dir + "binkd.cfg";
  MakeDirs(dir + "tmp");
  std::string text = "domain fidonet " + NoSlash(outbound) + " 2\naddress";
  for (const std::string& a : addresses) text += " " + WithDomain(a);
  text += "\nsysname \"test\"\nsysop \"test\"\nlocation \"loopback\"\nnodeinfo 115200,TCP,BINKP\n"
          "inbound " + NoSlash(inbound) + "\ninbound-nonsecure " + NoSlash(unsecure) +
          "\ntemp-inbound " + dir + "tmp\nlog " + dir + "binkd.log\nloglevel 4\n"
          "iport " + std::to_string(port) + "\nbindaddr 127.0.0.1\n"
          // One session at a time: two calls between the same pair of
          // systems race for the address lock and one of them is "busy".
          "maxclients 1\n";
  for (const BinkdNode& n : nodes) {
    std::string host = n.Port ? "127.0.0.1:" + std::to_string(n.Port) : "-";
    text += "node " + WithDomain(n.Address) + " " + (n.Options.empty() ? "" : n.Options + " ") + host +
            " " + n.Password;
    // The box's files are held for the node until it calls.
    if (!n.FileBox.empty()) text += " h " + NoSlash(n.FileBox);
    text += "\n";
  }
  WriteFileBytes(config_, text);
}

bool BinkdMailer::Serve(std::string* error) {
  if (!server_.Start("binkd -s " + config_, dir_ + "server.out", 300)) {
    *error = "binkd could not be started";
    return false;
  }
  // Up to 200 looks at the log, 25 ms apart: about 5 seconds before giving up.
  for (int i = 0; i < 200; ++i) {
    if (LogText().find("servmgr listen") != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  *error = "binkd did not start listening: " + ReadFileBytes(dir_ + "server.out") + LogText();
  // The process may be running without listening, so it is not left behind.
  server_.Stop();
  return false;
}

bool BinkdMailer::Poll(const std::string& address, std::string* log, int timeout_seconds) {
  // The log grows from call to call; what lies beyond this length is new. Lines the server writes
  // meanwhile are included.
  size_t from = LogText().size();
  PeerProcess client;
  // The wait allows 2 seconds beyond the client's own limit (62000 ms for 60 s), so that the limit
  // strikes first.
  bool ok = client.Start("binkd -p -P " + WithDomain(address) + " " + config_, dir_ + "client.out",
                         timeout_seconds) &&
            client.Wait(timeout_seconds * 1000 + 2000) == 0;
  std::string text = LogText();
  if (log) *log = from < text.size() ? text.substr(from) : "";
  return ok;
}

std::string BinkdMailer::LogText() const { return ReadFileBytes(dir_ + "binkd.log"); }

}  // namespace kelvo::test
