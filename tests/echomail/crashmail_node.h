// crashmail as a node of the system under test: a crashmail system of its
// own (an address, the system under test as its one node with the packet
// password, a netmail area and echo areas in JAM bases), a mailer that
// hands it what the outbound holds for it, and crashwrite to write packets
// as that node.
#ifndef KELVO_TESTS_ECHOMAIL_CRASHMAIL_NODE_H_
#define KELVO_TESTS_ECHOMAIL_CRASHMAIL_NODE_H_

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/paths.h"
#include "export_fixture.h"
#include "support/crashmail_system.h"
#include "support/peer_process.h"
#include "support/pkt_read.h"
#include "support/test_env.h"

namespace kelvo::test {

class CrashmailNode {
 public:
  // dir: crashmail's own directory (made here). address: crashmail's; us:
  // the system under test, which sends with packet password.
  CrashmailNode(const std::string& dir, const std::string& address, const std::string& us,
                const std::string& password, const std::vector<std::string>& areas) {
    system_.Configure(DirSlash(dir), {address}, us, password, areas);
  }

  static bool Installed() { return HaveProgram("crashmail") && HaveProgram("crashwrite"); }

  // Plays the mailer for a node's outbound directory: the mail packet (of
  // normal flavour) and every file of the flow file go to crashmail's
  // inbound; returns how many files went.
  int Deliver(const std::string& outbound, const std::string& base_name) {
    int files = 0;
    std::string mail = outbound + base_name + ".out";
    if (FileExist(mail)) {
      EXPECT_TRUE(MoveFile(mail, system_.Inbound() + base_name + ".pkt"));
      ++files;
    }
    std::string flow = outbound + base_name + ".flo";
    for (const std::string& file : FlowFileEntries(flow)) {
      if (file.empty()) continue;
      EXPECT_TRUE(MoveFile(file, system_.Inbound() + JustFile(file))) << file;
      ++files;
    }
    (void)DeleteFile(flow);
    return files;
  }

  // Tosses what was delivered; every file of the inbound is taken.
  void Toss() {
    std::string out;
    ASSERT_TRUE(system_.Toss(&out)) << out;
    EXPECT_NE(RunShell("ls " + system_.Inbound() + " | grep -q .", nullptr), 0)
        << "crashmail left files: " << out << Log();
  }

  // One packet with one message, written by crashwrite into dir; the
  // packet's file name. args: crashwrite's keywords (FROMNAME ... ).
  std::string Write(const std::string& dir, const std::string& text, const std::string& args) {
    WriteFileBytes(system_.Dir() + "text.txt", text);
    std::string out, before;
    RunShell("ls " + dir + " 2>/dev/null", &before);
    EXPECT_EQ(RunShell("cd " + system_.Dir() + " && timeout 30 crashwrite DIR " + dir + " TEXT " +
                           system_.Dir() + "text.txt " + args,
                       &out),
              0)
        << out;
    std::string after;
    RunShell("ls -t " + dir + " | grep '\\.pkt$' | head -1", &after);
    return DirSlash(dir) + after.substr(0, after.find('\n'));
  }

  std::vector<ReadMsg> Area(const std::string& name) { return system_.Messages(name); }
  std::string Log() { return system_.LogText(); }
  CrashmailSystem& System() { return system_; }

 private:
  CrashmailSystem system_;
};

}  // namespace kelvo::test

#endif  // KELVO_TESTS_ECHOMAIL_CRASHMAIL_NODE_H_
