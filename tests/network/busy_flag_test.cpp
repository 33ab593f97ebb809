// Busy flags between Kelvo and the mailer: while binkd is in session with
// a node (its "<node>.bsy" in the node's outbound) Kelvo bundles more mail
// and writes a netmail for the node. Kelvo must leave the files binkd is
// sending alone and hold its mail outside the scratch directory until the
// next run; at the far side every message arrives exactly once.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <thread>

#include "common/paths.h"
#include "common/string_list.h"
#include "common/strings.h"
#include "echomail/bundle_outbound.h"
#include "echomail/busy_flag.h"
#include "echomail/direct_netmail.h"
#include "echomail/link_packets.h"
#include "echomail/outbound_files.h"
#include "echomail/outbound_names.h"
#include "echomail/pkt_reader.h"
#include "echomail/pkt_writer.h"
#include "msgbase/post_message.h"
#include "runner/globals.h"
#include "support/binkd_mailer.h"
#include "support/ftn_network.h"
#include "support/kelvo_system.h"
#include "support/peer_process.h"
#include "support/pkt_read.h"
#include "support/test_env.h"

namespace kelvo {
namespace {

using test::BinkdMailer;

class BusyFlagTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test::HaveProgram("binkd")) << "binkd is not installed (./kelvo.sh test installs it)";
    std::string error;
    ASSERT_TRUE(hub.Init(dir / "a/", &error)) << error;
    hub.ClearSampleTraffic();
    hub.Use();
    for (const TEchoNodeRec& n : hub.Nodes())
      if (AddrToStr(n.Address) == test::kUplinkB) uplink = n;
    ASSERT_EQ(uplink.Index, 1);
    far_in = dir / "far/in/";
    test::MakeDirs(far_in);
    test::MakeDirs(dir / "far/unsecure");
    int far_port = test::FreeLoopbackPort(), hub_port = test::FreeLoopbackPort();
    ASSERT_NE(far_port, 0);
    ASSERT_NE(hub_port, 0);
    far.Configure(dir / "binkd-far/", dir / "far/fidonet/", {test::kUplinkB}, far_in,
                  dir / "far/unsecure/", far_port, {{test::kHubA, "UPPKT", 0, "", ""}});
    // A slow line, so that the session lasts while Kelvo works.
    mailer.Configure(dir / "binkd-a/", hub.Outbound(), {test::kHubA}, hub.Inbound(), hub.Unsecure(),
                     hub_port, {{test::kUplinkB, "UPPKT", far_port, "", "-bw 4k"}});
    ASSERT_TRUE(far.Serve(&error)) << error;
    SetBusyWaitMillis(300);
  }

  void TearDown() override {
    SetBusyWaitMillis(kDefaultBusyWaitMillis);
    ResetBusyNodes();
  }

  // Echomail messages first..last for the uplink, bundled as the end of an
  // import or export does it (a run of its own: busy nodes are asked anew).
  void WriteAndBundle(int first, int last) {
    hub.Use();
    TEchoMailLinks links;
    LoadLinks(links, UniquePktName());
    TEchoMailLinkRec* link = nullptr;
    for (TEchoMailLinkRec& l : links)
      if (l.Node.Index == uplink.Index) link = &l;
    ASSERT_NE(link, nullptr);
    int32_t net = 0, echo = 0;
    for (int n = first; n <= last; ++n) {
      TLinkMessage m;
      m.EchoTag = "FIDOTEST";
      m.BaseAddress = Config.NetAddress[0];
      m.Orig = Config.NetAddress[0];
      m.Number = n;
      m.Written = GetNow();
      TPDKStringList lines;
      for (const std::string& s : {std::string("All"), std::string("Sysop"), Subject(n),
                                   std::string("AREA:FIDOTEST")})
        lines.Add(s);
      for (const std::string& text : Noise(n)) lines.Add(text);
      ASSERT_EQ(WriteLinkMessage(m, *link, lines, net, echo), lwWritten);
    }
    ASSERT_TRUE(CloseLinkPackets(links));
    ResetBusyNodes();
    BundleOutbound();
  }

  static std::string Subject(int n) { return "Busy line #" + std::to_string(n); }

  // Text lines that do not pack small, so that a bundle takes a while.
  static std::vector<std::string> Noise(int n) {
    std::vector<std::string> lines;
    uint32_t noise = 12345u + static_cast<uint32_t>(n);
    for (int l = 0; l < 4; ++l) {
      std::string text;
      for (int i = 0; i < 9; ++i) {
        noise = noise * 1103515245u + 12345u;
        text += IntToHex(noise, 8);
      }
      lines.push_back(text);
    }
    return lines;
  }

  // Messages first..last written by a user of the hub into FIDOTEST, which
  // the uplink (and the downlink) carry.
  void Post(int first, int last) {
    hub.Use();
    TMsgBaseRec base = hub.MsgBase("FIDOTEST");
    ASSERT_NE(base.Index, 0);
    for (int n = first; n <= last; ++n)
      ASSERT_TRUE(PostMessage(base, "Joe User", "All", Subject(n), {}, Noise(n)));
  }

  // Starts a session with the uplink and waits until binkd holds its flag.
  void StartSession(test::PeerProcess& session) {
    ASSERT_TRUE(session.Start("binkd -p -P 2:5020/1@fidonet " + dir / "binkd-a/binkd.cfg",
                              dir / "binkd-a/poll.out", 90));
    for (int i = 0; i < 400; ++i) {
      if (FileExist(FlagName())) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    FAIL() << "binkd took no busy flag\n" << mailer.LogText();
  }

  // A netmail for the uplink, as the import routes it.
  bool RouteNetmail() {
    hub.Use();
    TPKTReader r;
    r.PktHeader = MakePktHeader(Config.NetAddress[0], uplink.Address, "UPPKT", GetNow());
    r.MsgHeader = MakePktMsgHeader(Config.NetAddress[0], uplink.Address, 0x0101, GetNow());
    r.ToName = "Sysop B";
    r.FromName = "Sysop A";
    r.Subject = "Netmail while busy";
    r.AddLine("\x01INTL 2:5020/1 2:5020/999");
    r.AddLine("Routed while the mailer was in session.");
    return static_cast<bool>(WriteDirectNetmail(uplink, r, true));
  }

  // Every message in the far side's inbound (packets, and packets inside
  // ZIP bundles), by subject.
  std::map<std::string, int> FarSide() {
    std::map<std::string, int> seen;
    std::string unpack = dir / "unpack/";
    for (const std::string& f : test::FtnNetwork::Files(far_in)) {
      std::vector<std::string> packets;
      if (LowerCase(JustExt(f)) == "pkt") {
        packets.push_back(far_in + f);
      } else {
        test::RunShell("rm -rf " + unpack + " && mkdir -p " + unpack + " && unzip -qq -o " + far_in + f +
                       " -d " + unpack);
        for (const std::string& p : test::FtnNetwork::Files(unpack)) packets.push_back(unpack + p);
      }
      for (const std::string& p : packets) {
        const test::PacketFile packet = test::ReadPacketFile(p);
        EXPECT_TRUE(packet.opened) << f;
        for (const test::PacketMsg& m : packet.msgs) ++seen[m.subject];
      }
    }
    return seen;
  }

  std::string FlagName() const { return hub.Outbound() + OutboundBaseName(uplink.Address) + ".bsy"; }

  test::TempDir dir;
  test::KelvoSystem hub;
  TEchoNodeRec uplink{};
  std::string far_in;
  BinkdMailer far, mailer;
};

TEST_F(BusyFlagTest, MailWrittenDuringASessionArrivesOnceWithTheNext) {
  WriteAndBundle(1, 120);
  ASSERT_FALSE(test::FtnNetwork::Files(hub.Outbound()).empty());

  test::PeerProcess session;
  StartSession(session);
  if (HasFatalFailure()) return;

  // Kelvo at work while binkd sends: more echomail and a routed netmail.
  WriteAndBundle(121, 160);
  ASSERT_TRUE(RouteNetmail());
  bool still_busy = FileExist(FlagName());
  std::vector<std::string> held = test::FtnNetwork::Files(HeldMailPath());
  ASSERT_EQ(session.Wait(90000), 0) << mailer.LogText();
  // The session outlasted Kelvo's wait: Kelvo held its mail back.
  ASSERT_TRUE(still_busy) << "the session ended before Kelvo was done; the line is too fast";
  EXPECT_EQ(held.size(), 2u) << "Kelvo did not hold back its mail for the busy node";
  EXPECT_TRUE(test::FtnNetwork::Files(TempPath).empty());

  // The next run sends what was held; the next session takes it.
  hub.Use();
  ResetBusyNodes();
  BundleOutbound();
  EXPECT_TRUE(test::FtnNetwork::Files(HeldMailPath()).empty());
  std::string log;
  ASSERT_TRUE(mailer.Poll(test::kUplinkB, &log, 90)) << log;
  EXPECT_TRUE(test::FtnNetwork::Files(hub.Outbound()).empty()) << log;

  std::map<std::string, int> want;
  for (int n = 1; n <= 160; ++n) want[Subject(n)] = 1;
  want["Netmail while busy"] = 1;
  EXPECT_EQ(test::FtnNetwork::CountDiff(want, FarSide()), "") << "at the far side";
}

}  // namespace
}  // namespace kelvo

namespace kelvo {
namespace {

// The same through the program: the export of a run during the session
// holds the node's bundle back, the next run's export sends it, although
// every run empties the scratch directory first.
TEST_F(BusyFlagTest, TheExportOfARunDuringASessionSendsWithTheNextRun) {
  hub.SetProcesses({"ExportEchoMail"});
  hub.SetSection("ExportEchoMail", {"skip_online=false"});
  Post(1, 120);
  test::KelvoRun r = hub.Run();
  ASSERT_EQ(r.status, 0) << r.log;

  test::PeerProcess session;
  StartSession(session);
  if (HasFatalFailure()) return;
  Post(121, 160);
  r = hub.Run();
  bool still_busy = FileExist(FlagName());
  ASSERT_EQ(r.status, 0) << r.log;
  ASSERT_EQ(session.Wait(90000), 0) << mailer.LogText();
  ASSERT_TRUE(still_busy) << "the session ended before Kelvo was done; the line is too fast";
  EXPECT_NE(r.log.find(std::string(test::kUplinkB) + " is busy; "), std::string::npos) << r.log;

  r = hub.Run();
  ASSERT_EQ(r.status, 0) << r.log;
  std::string log;
  ASSERT_TRUE(mailer.Poll(test::kUplinkB, &log, 90)) << log;
  EXPECT_TRUE(test::FtnNetwork::Files(HeldMailPath()).empty()) << r.log;
  std::map<std::string, int> want;
  for (int n = 1; n <= 160; ++n) want[Subject(n)] = 1;
  EXPECT_EQ(test::FtnNetwork::CountDiff(want, FarSide()), "") << "at the far side";
}

}  // namespace
}  // namespace kelvo
