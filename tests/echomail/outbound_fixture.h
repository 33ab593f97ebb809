// The outbound tests' BBS tree: the FTN system 2:500/10 in domain fidonet
// (its home zone 2) of a BbsTree, with "echonode.dat" and "archive.dat"
// written as the tests want them.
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
#include "support/bbs_tree.h"
#include "support/echo_nodes.h"
#include "support/test_env.h"

namespace kelvo::test {

class OutboundTest : public ::testing::Test {
 protected:
  void SetUp() override { tree.SetFtnSystem({{2, 500, 10, 0}}); }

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

  BbsTree tree;
  const TempDir& root = tree.RootDir();
};

}  // namespace kelvo::test

#endif  // KELVO_TESTS_ECHOMAIL_OUTBOUND_FIXTURE_H_
