// crashmail as a node of the system under test: a crashmail set-up of its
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
#include "common/strings.h"
#include "export_fixture.h"
#include "support/peer_process.h"
#include "support/test_env.h"

namespace kelvo::test {

class CrashmailNode {
 public:
  // dir: crashmail's own directory (made here). address: crashmail's; us:
  // the system under test, which sends with packet password.
  CrashmailNode(const std::string& dir, const std::string& address, const std::string& us,
                const std::string& password, const std::vector<std::string>& areas)
      : dir_(DirSlash(dir)) {
    for (const char* d : {"in", "out", "tmp", "pkt", "msg"}) MakeDirs(dir_ + d);
    std::string prefs =
        "SYSOP \"Sysop B\"\n"
        "LOGFILE \"" + dir_ + "crashmail.log\"\nLOGLEVEL 3\n"
        "DUPEFILE \"" + dir_ + "dupes\" 200\nDUPEMODE BAD\n"
        "INBOUND \"" + dir_ + "in\"\nOUTBOUND \"" + dir_ + "out\"\nTEMPDIR \"" + dir_ + "tmp\"\n"
        "CREATEPKTDIR \"" + dir_ + "pkt\"\nPACKETDIR \"" + dir_ + "out\"\n"
        "STATSFILE \"" + dir_ + "stats\"\n"
        "IMPORTSEENBY\nCHECKPKTDEST\n"
        "PACKER \"ZIP\" \"zip -j %a %f\" \"unzip -j -o %a\" \"PK\"\n"
        "AKA " + address + "\nDOMAIN \"fidonet\"\n"
        "NODE " + us + " \"ZIP\" \"" + password + "\"\n"
        "NETMAIL \"NETMAIL\" " + address + " JAM \"" + dir_ + "msg/netmail\"\n"
        "AREA \"BAD\" " + address + " JAM \"" + dir_ + "msg/bad\"\n";
    for (const std::string& area : areas)
      prefs += "AREA \"" + area + "\" " + address + " JAM \"" + dir_ + "msg/" + LowerCase(area) +
               "\"\nEXPORT " + us + "\n";
    WriteFileBytes(dir_ + "crashmail.prefs", prefs);
  }

  static bool Installed() { return HaveProgram("crashmail") && HaveProgram("crashwrite"); }

  // Plays the mailer for a node's outbound directory: the mail packet (of
  // normal flavour) and every file of the flow file go to crashmail's
  // inbound; returns how many files went.
  int Deliver(const std::string& outbound, const std::string& base_name) {
    int files = 0;
    std::string mail = outbound + base_name + ".out";
    if (FileExist(mail)) {
      EXPECT_TRUE(MoveFile(mail, dir_ + "in/" + base_name + ".pkt"));
      ++files;
    }
    std::string flow = outbound + base_name + ".flo";
    for (const std::string& line : TextLines(flow)) {
      if (line.size() < 2) continue;
      std::string file = line.substr(1);
      EXPECT_TRUE(MoveFile(file, dir_ + "in/" + JustFile(file))) << file;
      ++files;
    }
    DeleteFile(flow);
    return files;
  }

  void Toss() {
    std::string out;
    ASSERT_EQ(RunShell("cd " + dir_ + " && timeout 60 crashmail SETTINGS " + dir_ + "crashmail.prefs TOSS", &out),
              0)
        << out;
    EXPECT_NE(RunShell("ls " + dir_ + "in | grep -q .", nullptr), 0) << "crashmail left files: " << out
                                                                     << Log();
  }

  // One packet with one message, written by crashwrite into dir; the
  // packet's file name. args: crashwrite's keywords (FROMNAME ... ).
  std::string Write(const std::string& dir, const std::string& text, const std::string& args) {
    WriteFileBytes(dir_ + "text.txt", text);
    std::string out, before;
    RunShell("ls " + dir + " 2>/dev/null", &before);
    EXPECT_EQ(RunShell("cd " + dir_ + " && timeout 30 crashwrite DIR " + dir + " TEXT " + dir_ + "text.txt " + args,
                       &out),
              0)
        << out;
    std::string after;
    RunShell("ls -t " + dir + " | grep '\\.pkt$' | head -1", &after);
    return DirSlash(dir) + after.substr(0, after.find('\n'));
  }

  std::vector<BaseMsg> Area(const std::string& name) { return ReadJamBase(dir_ + "msg/" + LowerCase(name)); }
  std::string Log() { return ReadFileBytes(dir_ + "crashmail.log"); }

 private:
  std::string dir_;
};

}  // namespace kelvo::test

#endif  // KELVO_TESTS_ECHOMAIL_CRASHMAIL_NODE_H_
