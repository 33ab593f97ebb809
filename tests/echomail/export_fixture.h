// A BBS tree for the export and AreaFix tests: the FTN system of a
// BbsTree, 2:500/10 in domain fidonet (its home zone 2), with message
// bases, nodes and link files, and what lands in the outbound and in the
// bases read back (support/pkt_read.h, support/jam_read.h).
#ifndef KELVO_TESTS_ECHOMAIL_EXPORT_FIXTURE_H_
#define KELVO_TESTS_ECHOMAIL_EXPORT_FIXTURE_H_

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/paths.h"
#include "data/echo_node.h"
#include "data/link_file.h"
#include "data/msg_base.h"
#include "data/record_file.h"
#include "data/system_config.h"
#include "echomail/busy_flag.h"
#include "echomail/outbound_names.h"
#include "msgbase/jam_base.h"
#include "msgbase/jam_test_util.h"
#include "msgbase/open_base.h"
#include "msgbase/post_message.h"
#include "support/bbs_tree.h"
#include "support/echo_nodes.h"
#include "support/jam_read.h"
#include "support/pkt_read.h"

namespace kelvo::test {

// The line is one of lines.
inline bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
  for (const std::string& l : lines)
    if (l == line) return true;
  return false;
}
// The first of lines that begins with prefix, "" when none does.
inline std::string LineStarting(const std::vector<std::string>& lines, const std::string& prefix) {
  for (const std::string& l : lines)
    if (l.rfind(prefix, 0) == 0) return l;
  return "";
}

// The lines of a text file without their CR LF ends.
inline std::vector<std::string> TextLines(const std::string& file) {
  std::vector<std::string> lines;
  std::string text = ReadFileBytes(file);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

class ExportTest : public ::testing::Test {
 protected:
  void SetUp() override { tree.SetFtnSystem({{2, 500, 10, 0}}); }

  static TEchoNodeRec Node(int32_t index, TNetAddress addr, const char* fix_password = "",
                           const char* pkt_password = "") {
    TEchoNodeRec n = LinkNode(index, addr);
    n.FixPassword = fix_password;
    n.PktPassword = pkt_password;
    return n;
  }
  void AddNode(const TEchoNodeRec& n) { ASSERT_TRUE(AppendRecord(EchoNodesFileName(), &n, sizeof n)); }
  TEchoNodeRec ReadNode(int32_t index) {
    TEchoNodeRec n{};
    FindNodeByIndex(index, n);
    return n;
  }

  // A base appended to mbases.dat with its links.
  TMsgBaseRec AddBase(const std::string& file, uint8_t net_type, const std::string& tag,
                      const std::vector<int32_t>& links = {}, uint8_t addr_index = 1) {
    TMsgBaseRec b{};
    b.Index = static_cast<uint16_t>(NextMsgBaseIndex());
    b.Name = "|15" + file;
    b.FileName = file;
    b.Path = Config.MsgsPath.Str();
    b.NetType = net_type;
    b.NetAddrIndex = net_type == ntLocal ? 0 : addr_index;
    b.Origin = "Test BBS";
    b.EchoTag = tag;
    EXPECT_TRUE(AppendMsgBase(b));
    for (int32_t node : links) EXPECT_TRUE(AddLink(b, node));
    return b;
  }

  // A message written on this system.
  void Post(const TMsgBaseRec& base, const std::string& from, const std::string& subject,
            const std::vector<std::string>& lines = {"Hello."}, const TNetAddress& dest = {},
            const std::string& to = "All") {
    ASSERT_TRUE(PostMessage(base, from, to, subject, dest, lines));
  }

  // A message tossed in from elsewhere (not local), with its kludges.
  void StoreTossed(const TMsgBaseRec& base, const TNetAddress& orig, const std::string& subject,
                   const std::vector<std::string>& kludges, const std::vector<std::string>& text = {"Hi."}) {
    auto jam = OpenOrCreateBase(base);
    ASSERT_NE(jam, nullptr);
    jam->BeginNewMsg();
    jam->SetMailKind(1);
    jam->SetOrigAddr(orig);
    jam->SetFromName("Far User");
    jam->SetToName("All");
    jam->SetSubject(subject);
    for (const std::string& k : kludges) jam->PutKludge(k);
    for (const std::string& t : text) jam->PutLine(t);
    ASSERT_EQ(jam->SaveNewMsg(-1), 0);
    jam->CloseBase();
  }

  std::vector<ReadMsg> Messages(const TMsgBaseRec& base) { return ReadJamBase(MsgBasePath(base)); }

  // Every message in the raw packets that the node's flow file lists.
  std::vector<PacketMsg> Outbound(const TEchoNodeRec& node) {
    return ReadFlowPackets(NodeOutboundDir(node) + OutboundBaseName(node.Address) + ".flo");
  }
  // The messages of the node's mail packet (direct netmail, AreaFix replies).
  std::vector<PacketMsg> MailPacket(const TEchoNodeRec& node) {
    return ReadPacket(NodeOutboundDir(node) + OutboundBaseName(node.Address) + ".out");
  }

  std::string Root() const { return tree.Root(); }

  BbsTree tree;
};

}  // namespace kelvo::test

#endif  // KELVO_TESTS_ECHOMAIL_EXPORT_FIXTURE_H_
