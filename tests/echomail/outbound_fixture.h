// A small BBS tree for the outbound tests: a system directory with its
// scratch directory, a data directory with "echonode.dat" and
// "archive.dat", and an outbound named after its domain (as binkd wants
// it). The system is 2:500/10 in domain fidonet, whose home zone is 2.
#ifndef KELVO_TESTS_ECHOMAIL_OUTBOUND_FIXTURE_H_
#define KELVO_TESTS_ECHOMAIL_OUTBOUND_FIXTURE_H_

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "data/archive.h"
#include "data/echo_node.h"
#include "data/system_config.h"
#include "echomail/busy_flag.h"
#include "common/net_address.h"
#include "runner/globals.h"
#include "support/echo_nodes.h"
#include "support/test_env.h"

namespace kelvo::test {

class OutboundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_config_ = Config;
    saved_temp_ = TempPath;
    Config = TSystemConfigRec{};
    Config.SystemPath = root.Path();
    Config.DataPath = root / "data/";
    Config.OutboundPath = root / "fidonet/";
    Config.NetAddress[0] = {2, 500, 10, 0};
    Config.NetDomain[0] = "fidonet";
    Config.NetPrimary[0] = 1;
    SetAkaTable(Config.NetAddress);
    TempPath = root / "temputil/";
    MakeDirs(root / "data");
    MakeDirs(root / "fidonet");
    MakeDirs(TempPath);
    ResetBusyNodes();
    SetBusyWaitMillis(0);
  }
  void TearDown() override {
    Config = saved_config_;
    TempPath = saved_temp_;
    SetBusyWaitMillis(kDefaultBusyWaitMillis);
    ResetBusyNodes();
  }

  static TEchoNodeRec Node(int32_t index, TNetAddress addr, const char* arc = "",
                           const char* password = "", uint8_t flavour = 0) {
    TEchoNodeRec n = LinkNode(index, addr);
    n.ArcType = arc;
    n.PktPassword = password;
    n.Flavour = flavour;
    return n;
  }
  void WriteNodes(const std::vector<TEchoNodeRec>& nodes) { WriteNodeFile(root / "data/echonode.dat", nodes); }
  TEchoNodeRec ReadNode(int32_t index) {
    std::string bytes = ReadFileBytes(root / "data/echonode.dat");
    TEchoNodeRec n{};
    for (size_t at = 0; at + sizeof n <= bytes.size(); at += sizeof n) {
      std::memcpy(&n, bytes.data() + at, sizeof n);
      if (n.Index == index) break;
    }
    return n;
  }
  // "archive.dat" with one ZIP entry packing with the given template.
  void WriteZipArchiver(const char* pack = "zip -q -j %1 %2") {
    TArchiveRec a{};
    a.Active = 1;
    a.Ext = "ZIP";
    a.PackCmd = pack;
    a.UnpackCmd = "unzip -o -j -qq %1 %2 -d %3";
    WriteFileBytes(root / "data/archive.dat", std::string(reinterpret_cast<const char*>(&a), sizeof a));
  }
  std::string Outbound() const { return root / "fidonet/"; }
  // The names in a directory, sorted ("" when it is missing).
  std::vector<std::string> Names(const std::string& dir) {
    std::string out;
    RunShell("ls -A " + dir + " 2>/dev/null", &out);
    std::vector<std::string> names;
    size_t start = 0;
    while (start < out.size()) {
      size_t end = out.find('\n', start);
      if (end == std::string::npos) end = out.size();
      if (end > start) names.push_back(out.substr(start, end - start));
      start = end + 1;
    }
    return names;
  }

  TempDir root;
  TSystemConfigRec saved_config_;
  std::string saved_temp_;
};

}  // namespace kelvo::test

#endif  // KELVO_TESTS_ECHOMAIL_OUTBOUND_FIXTURE_H_
