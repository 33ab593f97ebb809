// A BBS tree for the echomail import tests: the FTN system of a BbsTree,
// 2:500/10 (and its point 2:500/10.1) in domain fidonet, with message
// bases, nodes with link files, and packets dropped into the
// inbound with the time stamps a test wants. Messages come back out of the
// JAM bases as plain lines (support/jam_read.h).
#ifndef KELVO_TESTS_ECHOMAIL_IMPORT_FIXTURE_H_
#define KELVO_TESTS_ECHOMAIL_IMPORT_FIXTURE_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/paths.h"
#include "data/data_files.h"
#include "data/echo_node.h"
#include "data/link_file.h"
#include "data/msg_base.h"
#include "data/record_file.h"
#include "data/system_config.h"
#include "echomail/busy_flag.h"
#include "common/net_address.h"
#include "echomail/pkt_writer.h"
#include "msgbase/jam_base.h"
#include "pkt_fixture.h"
#include "runner/globals.h"
#include "app/processes.h"
#include "support/bbs_tree.h"
#include "support/jam_read.h"
#include "support/test_env.h"

namespace kelvo::test {

class ImportTest : public ::testing::Test {
 protected:
  static constexpr TNetAddress kUs{2, 500, 10, 0};
  static constexpr TNetAddress kUplink{2, 500, 1, 0};
  static constexpr TNetAddress kDownlink{2, 500, 20, 0};

  void SetUp() override { tree.SetFtnSystem({kUs, {2, 500, 10, 1}}); }

  std::string Root() const { return tree.Root(); }
  std::string Inbound() const { return Root() + "inbound/"; }

  TMsgBaseRec AddBase(const std::string& tag, const std::string& file,
                      uint8_t net_type = ntEchoMail) {
    TMsgBaseRec b{};
    b.Index = static_cast<uint16_t>(NextMsgBaseIndex());
    b.Name = tag.empty() ? file : tag;
    b.FileName = file;
    b.Path = Root() + "msgs/";
    b.EchoTag = tag;
    b.NetType = net_type;
    b.NetAddrIndex = 1;
    EXPECT_TRUE(AppendMsgBase(b));
    return b;
  }
  TEchoNodeRec AddNode(int32_t index, TNetAddress addr, const char* password = "",
                       uint8_t active = 1, const char* arc = "", const char* routes = "") {
    TEchoNodeRec n{};
    n.Index = index;
    n.Active = active;
    n.Address = addr;
    n.Domain = "fidonet";
    n.PktPassword = password;
    n.ArcType = arc;
    n.RouteMasks = routes;
    n.LastBundleSeq = '0';
    std::string bytes = ReadFileBytes(EchoNodesFileName());
    bytes.append(reinterpret_cast<const char*>(&n), sizeof n);
    WriteFileBytes(EchoNodesFileName(), bytes);
    return n;
  }
  void Link(const TMsgBaseRec& base, std::initializer_list<int32_t> nodes) {
    for (int32_t n : nodes) ASSERT_TRUE(AddLink(base, n));
  }

  static FixtureMsg Echo(const std::string& tag, const std::string& body,
                         const std::string& from = "Joe User", const std::string& to = "All") {
    FixtureMsg m;
    m.from = from;
    m.to = to;
    m.subject = "About " + body;
    m.header.OrigNet = 500;
    m.header.OrigNode = 1;
    m.text = "AREA:" + tag + "\r\x01MSGID: 2:500/1 " + std::to_string(body.size() * 7919 + 12345) +
             "\r" + body + "\r--- test\r * Origin: Uplink (2:500/1)\rSEEN-BY: 500/1 10\r\x01PATH: 500/1\r";
    return m;
  }
  static FixtureMsg Netmail(TNetAddress dest, const std::string& to, const std::string& body,
                            const std::string& from = "Joe User") {
    FixtureMsg m;
    m.from = from;
    m.to = to;
    m.subject = "Netmail " + body;
    m.text = "\x01INTL " + AddrToStr({dest.Zone, dest.Net, dest.Node, 0}) + " 2:500/1\r";
    if (dest.Point != 0) m.text += "\x01TOPT " + std::to_string(dest.Point) + "\r";
    m.text += body + "\r";
    return m;
  }
  static TPktHeader From(TNetAddress orig, const char* password = "", TNetAddress dest = kUs) {
    return MakePktHeader(orig, dest, password, {2026, 3, 5, 13, 4, 59});
  }
  // A packet in the inbound (or dir) whose time stamp is age seconds ago.
  std::string Drop(const std::string& name, const std::vector<FixtureMsg>& msgs,
                   const TPktHeader& header, int age = 0, const std::string& dir = "") {
    return Drop(name, msgs, std::string(reinterpret_cast<const char*>(&header), sizeof header), age,
                dir);
  }
  // The same with the header's bytes as they are (RawHeaderBytes).
  std::string Drop(const std::string& name, const std::vector<FixtureMsg>& msgs,
                   const std::string& header, int age = 0, const std::string& dir = "") {
    std::string file = (dir.empty() ? Inbound() : dir) + name;
    WriteFileBytes(file, PacketBytes(msgs, header));
    EXPECT_EQ(CurrentEnv()->SetFileTime(file, CurrentEnv()->UnixNow() - 1000 - age), kIoOk);
    return file;
  }

  void Run() { ImportEchoMail(); }
  // Every message the index holds (those with an empty To too).
  std::vector<ReadMsg> Messages(const TMsgBaseRec& base) {
    return ReadJamBase(MsgBasePath(base), JamWalk::kEveryNumber);
  }
  // The subjects of a base's messages, sorted.
  std::vector<std::string> Subjects(const TMsgBaseRec& base) {
    std::vector<std::string> s;
    for (const ReadMsg& m : Messages(base)) s.push_back(m.subject);
    std::sort(s.begin(), s.end());
    return s;
  }
  std::vector<std::string> InboundNames() {
    std::vector<std::string> names;
    for (const DirEntry& e : ListDirectory(Inbound())) names.push_back(e.name);
    return names;
  }

  BbsTree tree;
};

}  // namespace kelvo::test

#endif  // KELVO_TESTS_ECHOMAIL_IMPORT_FIXTURE_H_
