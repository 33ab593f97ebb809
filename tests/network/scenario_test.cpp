// A working FTN network on one machine: hub A (Kelvo with binkd), uplink B
// (crashmail with binkd) and downlink C (Kelvo with binkd) exchange
// echomail, netmail, an AreaFix request and a file echo over binkd on
// loopback. After every step every message and file is counted at every
// system from the files the programs leave: nothing lost, nothing doubled.
//
// KELVO_NETWORK_VERBOSE=1 tells what happens step by step (./kelvo.sh
// network); KELVO_NETWORK_DIR=dir builds the systems there and keeps them.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <set>
#include <thread>

#include "common/file_access.h"
#include "common/paths.h"
#include "common/strings.h"
#include "data/echo_node.h"
#include "data/link_file.h"
#include "data/system_config.h"
#include "msgbase/post_message.h"
#include "app/processes.h"
#include "echomail/pkt_fixture.h"
#include "support/echo_nodes.h"
#include "support/ftn_network.h"
#include "support/test_env.h"
#include "support/tic_tree.h"

namespace kelvo {
namespace {

using test::FtnNetwork;
using test::KelvoRun;
using test::KelvoSystem;
using test::ReadMsg;

bool Verbose() {
  const char* v = std::getenv("KELVO_NETWORK_VERBOSE");
  return v && *v && std::string(v) != "0";
}

TNetAddress Addr(const char* text) {
  TNetAddress a{};
  StrToAddr(text, a);
  return a;
}

// A process of this build that is still a placeholder says so in its
// result line; found out once per process with a run in a scratch tree.
bool ProcessBuilt(const std::string& name) {
  static std::map<std::string, bool> known;
  auto it = known.find(name);
  if (it != known.end()) return it->second;
  test::TempDir dir;
  TSystemConfigRec config{};
  config.Version = kConfigVersion;
  config.SystemPath = dir.Path();
  config.DataPath = dir / "data/";
  config.LogsPath = dir / "logs/";
  test::MakeDirs(dir / "data");
  test::MakeDirs(dir / "logs");
  test::WriteFileBytes(dir / kConfigFileName,
                       std::string(reinterpret_cast<const char*>(&config), sizeof config));
  test::WriteFileBytes(dir / "kelvo.ini",
                       "[General]\r\nlogfile=kelvo.log\r\nloglevel=3\r\n" + name + "=true\r\n");
  test::RunShell("cd " + dir.Path() + " && env -u pelmarbbs " + test::BinDir() +
                 "kelvo kelvo.ini -NOSCREEN </dev/null");
  bool built = test::ReadFileBytes(dir / "logs/kelvo.log").find("Not built yet") == std::string::npos;
  known[name] = built;
  return built;
}

// The net/node entries of a message's SEEN-BY or PATH lines, a bare node
// number taking the net before it.
std::vector<std::string> NodeEntries(const ReadMsg& m, const std::string& prefix) {
  std::vector<std::string> entries;
  std::string net;
  for (const std::string& line : m.lines) {
    if (line.compare(0, prefix.size(), prefix) != 0) continue;
    std::string rest = line.substr(prefix.size());
    for (size_t i = 1; i <= WordCount(rest); ++i) {
      std::string w = WordGet(i, rest);
      size_t slash = w.find('/');
      if (slash != std::string::npos) net = w.substr(0, slash);
      entries.push_back(slash != std::string::npos ? w : net + "/" + w);
    }
  }
  return entries;
}

std::set<std::string> SeenBy(const ReadMsg& m) {
  std::vector<std::string> e = NodeEntries(m, "\x01SEEN-BY: ");
  return {e.begin(), e.end()};
}

std::vector<std::string> Path(const ReadMsg& m) { return NodeEntries(m, "\x01PATH: "); }

using Counts = std::map<std::string, int>;

class NetworkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* keep = std::getenv("KELVO_NETWORK_DIR");
    std::string root;
    if (keep && *keep) {
      root = DirSlash(keep);
      test::RunShell("rm -rf '" + root + "'");
      test::MakeDirs(root);
    } else {
      temp_ = std::make_unique<test::TempDir>();
      root = temp_->Path();
    }
    net_ = std::make_unique<FtnNetwork>(root, Verbose());
    std::string error;
    ASSERT_TRUE(net_->Build(&error)) << error;
    // Every area of every system is counted, the empty ones too.
    for (const test::EchoArea& e : test::kEchoAreas) {
      expect_["A " + std::string(e.FileName)];
      expect_["B " + std::string(e.Tag)];
      expect_["C " + std::string(e.FileName)];
    }
    for (const char* key : {"A netmail", "A dupes", "B NETMAIL", "B BAD", "C netmail"}) expect_[key];
    files_["A"] = Listed(A());
    files_["C"] = Listed(C());
  }

  void TearDown() override {
    if (net_) {
      net_->MailerA.Stop();
      net_->MailerB.Stop();
    }
  }

  KelvoSystem& A() { return net_->A; }
  test::CrashmailSystem& B() { return net_->B; }
  KelvoSystem& C() { return net_->C; }

  std::vector<ReadMsg> Actual(const std::string& key) {
    std::string area = key.substr(2);
    switch (key[0]) {
      case 'A': return A().Messages(area);
      case 'B': return B().Messages(area);
      default: return C().Messages(area);
    }
  }

  // The file names listed in a system's NODELIST base.
  std::multiset<std::string> Listed(KelvoSystem& sys) {
    sys.Use();
    std::multiset<std::string> names;
    for (const TFileListRec& e : sys.Listing(sys.FileBase("NODELIST"))) names.insert(e.FileName.Str());
    return names;
  }

  // Every area of every system holds exactly the expected messages, each
  // subject as often as expected; the file echo the expected files.
  void CheckCounts(const std::string& when) {
    for (const auto& [key, want] : expect_)
      EXPECT_EQ(FtnNetwork::CountDiff(want, FtnNetwork::Subjects(Actual(key))), "") << key << " " << when;
    EXPECT_EQ(Listed(A()), files_["A"]) << "A's NODELIST " << when;
    EXPECT_EQ(Listed(C()), files_["C"]) << "C's NODELIST " << when;
  }

  // The processes a step needs that this build has not got yet ("" when
  // it has them all).
  static std::string Missing(const std::vector<std::string>& names) {
    std::string missing;
    for (const std::string& n : names)
      if (!ProcessBuilt(n)) missing += (missing.empty() ? "" : ", ") + n;
    return missing;
  }

  KelvoRun Mail(KelvoSystem& sys) { return net_->RunKelvo(sys, {"ImportEchoMail", "ExportEchoMail"}); }

  // The mail files in an outbound directory (crashmail's index aside).
  static std::vector<std::string> MailFiles(const std::string& dir) {
    std::vector<std::string> out;
    for (const std::string& f : FtnNetwork::Files(dir))
      if (f != "cmindex") out.push_back(f);
    return out;
  }
  // The mail files left in an outbound directory once the mailer that
  // served a call has finished with it: the caller's binkd can end before
  // the answering one has removed what it sent (and its busy flag), so the
  // directory is given a few seconds to settle.
  static std::vector<std::string> MailFilesAfterTheCall(const std::string& dir) {
    std::vector<std::string> out = MailFiles(dir);
    for (int i = 0; i < 100 && !out.empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      out = MailFiles(dir);
    }
    return out;
  }
  // The flow files and mail packets for the node with this base name.
  static std::vector<std::string> MailFor(const std::string& dir, const std::string& base) {
    std::vector<std::string> out;
    for (const std::string& f : MailFiles(dir))
      if (f.compare(0, base.size(), base) == 0) out.push_back(f);
    return out;
  }

  // Lists the files in the flow file of B's outbound for A, to be sent and
  // deleted.
  void SendFromB(const std::vector<std::string>& files) {
    std::string flow = B().Outbound() + test::kBaseA + ".flo";
    std::string text = test::ReadFileBytes(flow);
    for (const std::string& f : files) text += "^" + f + "\r\n";
    test::WriteFileBytes(flow, text);
  }

  // Runs the steps in order, each checked and counted afterwards. A step
  // whose processes are not built yet is left out, and so is every step
  // that builds on it; the test is then skipped, naming what is missing.
  void Steps(const std::vector<int>& steps) {
    const std::vector<std::string> mail = {"ImportEchoMail", "ExportEchoMail"};
    std::vector<std::string> all;
    for (const TProcessEntry& p : kProcesses) all.push_back(p.Name);
    std::set<int> left_out;
    std::string reasons;
    for (int s : steps) {
      std::vector<std::string> needs = s == 2 ? std::vector<std::string>{"PostTextFiles", mail[0], mail[1]}
                                       : s == 5 ? std::vector<std::string>{"FileToss"}
                                       : s == 7 ? all
                                                : mail;
      std::string why = Missing(needs);
      if (!why.empty()) why = "not built yet in this tree: " + why;
      // Steps 3 and 6 use step 1's mail; the nightly run follows them all.
      for (int before : left_out) {
        if (s == 7 || ((s == 3 || s == 6) && before == 1))
          why += (why.empty() ? "step " : "; step ") + std::to_string(before) + " did not run";
      }
      if (!why.empty()) {
        left_out.insert(s);
        reasons += "\nstep " + std::to_string(s) + ": " + why;
        net_->Step("Step " + std::to_string(s) + " left out: " + why);
        continue;
      }
      switch (s) {
        case 1: EchomailFromTheUplink(); break;
        case 2: PostedAtTheHub(); break;
        case 3: AreaFixFromTheDownlink(); break;
        case 4: RoutedNetmail(); break;
        case 5: FileEcho(); break;
        case 6: Redelivery(); break;
        case 8: FromAPointThroughTheHub(); break;
        default: Nightly(); break;
      }
      if (HasFatalFailure()) return;
      CheckCounts("after step " + std::to_string(s));
      net_->ShowCensus();
    }
    if (!reasons.empty()) GTEST_SKIP() << reasons;
    if (!HasFailure())
      net_->Say("\nEvery message and file was counted at every system after every step: "
                "nothing lost, nothing doubled.");
  }

  // 1. B's sysop writes echomail; crashmail packs it for A; binkd delivers
  // it; A tosses it and forwards it to C (linked to FIDOTEST and LINUX, not
  // KELVO.SUPPORT); C tosses it.
  void EchomailFromTheUplink() {
    net_->Step("1. Echomail from the uplink B through the hub A to the downlink C");
    const std::vector<std::pair<std::string, int>> written = {
        {"FIDOTEST", 3}, {"LINUX", 2}, {"KELVO.SUPPORT", 7}};
    std::string error, out;
    for (const auto& [tag, count] : written) {
      for (int n = 1; n <= count; ++n) {
        std::string subject = tag + " from B #" + std::to_string(n);
        ASSERT_TRUE(B().Write(tag, "Sysop B", "All", subject,
                              {"Written at the uplink.", "Message " + std::to_string(n) + " of " + tag},
                              "", &error))
            << error;
        expect_["B " + tag][subject] = 1;
        expect_["A " + FileNameOf(tag)][subject] = 1;
        if (tag != "KELVO.SUPPORT") expect_["C " + FileNameOf(tag)][subject] = 1;
      }
    }
    ASSERT_TRUE(B().PostWritten(&out)) << out;
    net_->Say("B's crashmail posted 12 messages and packed them for A");
    ASSERT_TRUE(net_->AcallsB(&error)) << error;
    std::vector<std::string> delivered = FtnNetwork::Files(A().Inbound());
    ASSERT_FALSE(delivered.empty()) << "nothing arrived at A\n" << net_->MailerA.LogText();
    EXPECT_EQ(MailFilesAfterTheCall(B().Outbound()), std::vector<std::string>{})
        << "binkd left B's outbound";
    // A copy of what arrived, delivered again in step 6.
    test::MakeDirs(net_->Root() + "stash");
    for (const std::string& f : delivered)
      ASSERT_TRUE(CopyFile(A().Inbound() + f, net_->Root() + "stash/" + f, true)) << f;

    KelvoRun r = Mail(A());
    ASSERT_EQ(r.status, 0) << r.log;
    EXPECT_TRUE(FtnNetwork::Files(A().Inbound()).empty()) << r.log;
    EXPECT_TRUE(MailFor(A().Outbound(), test::kBaseB).empty()) << "A sends B's mail back to B\n" << r.log;
    ASSERT_TRUE(net_->CcallsA(&error)) << error;
    r = Mail(C());
    ASSERT_EQ(r.status, 0) << r.log;
    EXPECT_TRUE(FtnNetwork::Files(C().Inbound()).empty()) << r.log;
    EXPECT_TRUE(MailFiles(C().Outbound()).empty()) << "C sends A's mail back\n" << r.log;
    CheckCounts("in step 1");

    // At A the PATH holds B; at C, B and A. Each SEEN-BY names all three.
    // A stored message's origin is the node that sent its packet, so that
    // it never goes back there.
    for (const ReadMsg& m : A().Messages("fidotest")) {
      EXPECT_EQ(Path(m), (std::vector<std::string>{"5020/1"})) << m.subject;
      EXPECT_TRUE(SeenBy(m).count("5020/999")) << m.subject;
      EXPECT_EQ(m.orig, Addr(test::kUplinkB)) << m.subject;
    }
    for (const char* area : {"fidotest", "linux"}) {
      for (const ReadMsg& m : C().Messages(area)) {
        EXPECT_EQ(Path(m), (std::vector<std::string>{"5020/1", "5020/999"})) << m.subject;
        EXPECT_EQ(SeenBy(m), (std::set<std::string>{"5020/1", "5020/999", "5020/1234"})) << m.subject;
        EXPECT_EQ(m.orig, Addr(test::kHubA)) << m.subject;
      }
    }
  }

  // 2. A user of A posts two messages with PostTextFiles; A exports them;
  // B's crashmail and C's Kelvo store them; neither sends them back.
  void PostedAtTheHub() {
    net_->Step("2. A user of A posts; B's crashmail and C's Kelvo store it; nobody sends it back");
    A().Use();
    TMsgBaseRec fido = A().MsgBase("FIDOTEST");
    ASSERT_NE(fido.Index, 0);
    std::string dir = A().Root() + "posts/";
    test::MakeDirs(dir);
    std::vector<std::string> ini = {"totalfiles=2"};
    for (int n = 1; n <= 2; ++n) {
      std::string f = "file" + std::to_string(n), subject = "Posted at A #" + std::to_string(n);
      test::WriteFileBytes(dir + f + ".txt", "Hello from the hub.\r\nText file " + std::to_string(n) + ".\r\n");
      for (const std::string& line :
           {f + "_name=" + dir + f + ".txt", f + "_baseidx=" + std::to_string(fido.Index),
            f + "_from=Anna Lindqvist", f + "_to=All", f + "_subj=" + subject, f + "_delfile=true"})
        ini.push_back(line);
      for (const char* key : {"A fidotest", "B FIDOTEST", "C fidotest"}) expect_[key][subject] = 1;
    }
    A().SetSection("PostTextFiles", ini);
    KelvoRun r = net_->RunKelvo(A(), {"PostTextFiles"});
    ASSERT_EQ(r.status, 0) << r.log;
    r = Mail(A());
    ASSERT_EQ(r.status, 0) << r.log;

    std::string error, out;
    ASSERT_TRUE(net_->AcallsB(&error)) << error;
    ASSERT_TRUE(B().Toss(&out)) << out;
    EXPECT_TRUE(FtnNetwork::Files(B().Inbound()).empty()) << out;
    ASSERT_TRUE(net_->CcallsA(&error)) << error;
    r = Mail(C());
    ASSERT_EQ(r.status, 0) << r.log;
    CheckCounts("in step 2");
    for (const ReadMsg& m : B().Messages("FIDOTEST")) {
      if (m.subject.rfind("Posted at A", 0) != 0) continue;
      EXPECT_EQ(Path(m), (std::vector<std::string>{"5020/999", "5020/1"})) << m.subject;
      EXPECT_TRUE(m.HasLine("Hello from the hub.")) << m.subject;
    }
    for (const ReadMsg& m : C().Messages("fidotest")) {
      if (m.subject.rfind("Posted at A", 0) != 0) continue;
      EXPECT_EQ(Path(m), (std::vector<std::string>{"5020/999"})) << m.subject;
      EXPECT_EQ(SeenBy(m), (std::set<std::string>{"5020/1", "5020/999", "5020/1234"})) << m.subject;
    }

    // Nothing goes back to A: another round brings A nothing.
    EXPECT_TRUE(MailFiles(B().Outbound()).empty()) << B().LogText();
    EXPECT_TRUE(MailFiles(C().Outbound()).empty()) << r.log;
    ASSERT_TRUE(net_->AcallsB(&error)) << error;
    ASSERT_TRUE(net_->CcallsA(&error)) << error;
    EXPECT_TRUE(FtnNetwork::Files(A().Inbound()).empty());
  }

  // 3. C asks A's AreaFix to link KELVO.SUPPORT with a rescan of the last
  // five messages; the reply and the five messages reach C.
  void AreaFixFromTheDownlink() {
    net_->Step("3. C sends an AreaFix request to A: link KELVO.SUPPORT, rescan R=5");
    C().Use();
    TMsgBaseRec netmail{};
    ASSERT_TRUE(FindNetmailBase(2, netmail));
    ASSERT_TRUE(PostMessage(netmail, "Sysop C", "AreaFix", "DOWNFIX", Addr(test::kHubA),
                            {"+KELVO.SUPPORT,R=5"}));
    expect_["C netmail"]["DOWNFIX"] = 1;
    KelvoRun r = net_->RunKelvo(C(), {"ExportEchoMail"});
    ASSERT_EQ(r.status, 0) << r.log;
    std::string error;
    ASSERT_TRUE(net_->CcallsA(&error)) << error;
    r = Mail(A());
    ASSERT_EQ(r.status, 0) << r.log;
    EXPECT_NE(r.log.find("AREAFIX received from " + std::string(test::kDownlinkC)), std::string::npos)
        << r.log;
    A().Use();
    EXPECT_TRUE(IsLinked(A().MsgBase("KELVO.SUPPORT"), 2));
    ASSERT_TRUE(net_->CcallsA(&error)) << error;
    r = Mail(C());
    ASSERT_EQ(r.status, 0) << r.log;

    expect_["C netmail"]["AREAFIX response"] = 1;
    for (int n = 3; n <= 7; ++n) expect_["C kelvo_support"]["KELVO.SUPPORT from B #" + std::to_string(n)] = 1;
    CheckCounts("in step 3");
    for (const ReadMsg& m : C().Messages("netmail")) {
      if (m.subject != "AREAFIX response") continue;
      EXPECT_EQ(m.from, "AREAFIX");
      EXPECT_EQ(m.to, "Sysop C");
      EXPECT_TRUE(m.HasLine("Your AREAFIX request has been processed")) << m.subject;
      EXPECT_TRUE(m.HasLine(" Result: Echo will now be exported")) << m.subject;
    }
  }

  // 4. A netmail from C to B's second address, which is no node of A's,
  // goes through A by the uplink's route mask.
  void RoutedNetmail() {
    net_->Step("4. A netmail from C to B (2:5020/2) is routed through A by its route mask");
    C().Use();
    TMsgBaseRec netmail{};
    ASSERT_TRUE(FindNetmailBase(2, netmail));
    const std::string subject = "Routed through the hub";
    ASSERT_TRUE(PostMessage(netmail, "Sysop C", "Sysop B", subject, Addr(test::kUplinkAkaB),
                            {"A netmail from the downlink to the uplink."}));
    expect_["C netmail"][subject] = 1;
    expect_["B NETMAIL"][subject] = 1;
    KelvoRun r = net_->RunKelvo(C(), {"ExportEchoMail"});
    ASSERT_EQ(r.status, 0) << r.log;
    std::string error, out;
    ASSERT_TRUE(net_->CcallsA(&error)) << error;
    r = Mail(A());
    ASSERT_EQ(r.status, 0) << r.log;
    EXPECT_NE(r.log.find("Route (" + std::string(test::kDownlinkC) + " to " + test::kUplinkAkaB +
                         ") via " + test::kUplinkB),
              std::string::npos)
        << r.log;
    EXPECT_FALSE(MailFor(A().Outbound(), test::kBaseB).empty()) << r.log;
    ASSERT_TRUE(net_->AcallsB(&error)) << error;
    ASSERT_TRUE(B().Toss(&out)) << out;
    CheckCounts("in step 4");
    for (const ReadMsg& m : B().Messages("NETMAIL")) {
      EXPECT_EQ(m.dest, Addr(test::kUplinkAkaB)) << m.subject;
      EXPECT_EQ(m.orig, Addr(test::kDownlinkC)) << m.subject;
      EXPECT_TRUE(m.HasLine("A netmail from the downlink to the uplink.")) << m.subject;
      EXPECT_NE(m.LineStarting("\x01Via 2:5020/999 @"), "") << m.subject;
    }
  }

  // 5. B hatches a file into the NODELIST file echo with a TIC; A tosses it
  // and forwards it with a new TIC to C's file box; C tosses it.
  void FileEcho() {
    net_->Step("5. B hatches a file with a TIC; A tosses and forwards it to C; C tosses it");
    const std::string name = "NLB0001.ZIP";
    std::string hatch = B().Dir() + "hatch/";
    test::MakeDirs(hatch + "work");
    test::WriteFileBytes(hatch + "work/FILE_ID.DIZ", "Nodelist segment of the uplink\r\nHatched at B\r\n");
    test::WriteFileBytes(hatch + "work/NLB0001.TXT", ";A nodelist segment\r\n,1,Uplink_B,Loopback\r\n");
    std::string out;
    ASSERT_EQ(test::RunShell("cd " + hatch + "work && zip -q -X ../" + name + " FILE_ID.DIZ NLB0001.TXT", &out), 0)
        << out;
    std::string bytes = test::ReadFileBytes(hatch + name);
    // The TIC as FSC-0087 has it.
    std::string tic =
        "Created by the test's hatch at B\r\n"
        "Area NODELIST\r\nAreadesc Nodelists and their updates\r\n"
        "Origin " + std::string(test::kUplinkB) + "\r\nFrom " + test::kUplinkB + "\r\nTo " + test::kHubA +
        "\r\nFile " + name + "\r\nLfile " + name + "\r\nSize " + std::to_string(bytes.size()) +
        "\r\nDesc A nodelist segment\r\nLdesc A nodelist segment of the uplink\r\n"
        "Crc " + test::Crc32Hex(bytes) + "\r\nPath " + test::kUplinkB +
        " 1767225600 Thu Jan 01 00:00:00 2026 UTC\r\nSeenby " + test::kUplinkB + "\r\nPw UPTIC\r\n";
    test::WriteFileBytes(hatch + "nlb0001.tic", tic);
    SendFromB({hatch + name, hatch + "nlb0001.tic"});
    files_["A"].insert(name);
    files_["C"].insert(name);

    std::string error;
    ASSERT_TRUE(net_->AcallsB(&error)) << error;
    EXPECT_EQ(FtnNetwork::Files(hatch), std::vector<std::string>{}) << "binkd keeps B's hatched files";
    KelvoRun r = net_->RunKelvo(A(), {"FileToss"});
    ASSERT_EQ(r.status, 0) << r.log;
    EXPECT_TRUE(FtnNetwork::Files(A().Inbound()).empty()) << r.log;
    A().Use();
    TFileBaseRec base = A().FileBase("NODELIST");
    EXPECT_EQ(test::ReadFileBytes(base.Path.Str() + name), bytes);
    for (const TFileListRec& e : A().Listing(base)) {
      if (e.FileName.Str() != name) continue;
      EXPECT_EQ(A().Desc(base, e), (std::vector<std::string>{"Nodelist segment of the uplink", "Hatched at B"}));
    }
    std::string box = A().Root() + "filebox/2.5020.1234/";
    EXPECT_EQ(FtnNetwork::Files(box), (std::vector<std::string>{name, "NLB0001.tic"})) << r.log;
    std::string forwarded = test::ReadFileBytes(box + "NLB0001.tic");
    for (const char* line : {"Seenby 2:5020/1\r\n", "Seenby 2:5020/999\r\n", "Seenby 2:5020/1234\r\n",
                             "Pw DOWNTIC\r\n", "To 2:5020/1234\r\n", "From 2:5020/999\r\n",
                             "Path 2:5020/999 "})
      EXPECT_NE(forwarded.find(line), std::string::npos) << line << " in\n" << forwarded;

    ASSERT_TRUE(net_->CcallsA(&error)) << error;
    EXPECT_TRUE(FtnNetwork::Files(box).empty()) << "binkd keeps C's file box";
    r = net_->RunKelvo(C(), {"FileToss"});
    ASSERT_EQ(r.status, 0) << r.log;
    EXPECT_TRUE(FtnNetwork::Files(C().Inbound()).empty()) << r.log;
    EXPECT_TRUE(FtnNetwork::Files(C().Root() + "bad_tic/").empty()) << r.log;
    C().Use();
    EXPECT_EQ(test::ReadFileBytes(C().FileBase("NODELIST").Path.Str() + name), bytes);
  }

  // 6. A copy of step 1's bundles, delivered again, is all duplicates at A:
  // stored in A's dupe base, forwarded to nobody.
  void Redelivery() {
    net_->Step("6. Step 1's bundles delivered again are duplicates at A, kept in its dupe base");
    std::string stash = net_->Root() + "stash/";
    std::vector<std::string> again;
    for (const std::string& f : FtnNetwork::Files(stash)) {
      ASSERT_TRUE(CopyFile(stash + f, B().Outbound() + f, true)) << f;
      again.push_back(B().Outbound() + f);
    }
    ASSERT_FALSE(again.empty()) << "step 1 left no copy";
    SendFromB(again);
    for (const test::EchoArea& e : test::kEchoAreas)
      for (const auto& [subject, n] : expect_["B " + std::string(e.Tag)])
        if (subject.find(" from B #") != std::string::npos) expect_["A dupes"][subject] = 1;
    std::string error;
    ASSERT_TRUE(net_->AcallsB(&error)) << error;
    std::vector<std::string> for_c = MailFiles(A().Outbound());
    KelvoRun r = Mail(A());
    ASSERT_EQ(r.status, 0) << r.log;
    EXPECT_TRUE(FtnNetwork::Files(A().Inbound()).empty()) << r.log;
    EXPECT_EQ(MailFiles(A().Outbound()), for_c) << "duplicates were forwarded\n" << r.log;
    CheckCounts("in step 6");
    for (const ReadMsg& m : A().Messages("dupes"))
      EXPECT_NE(m.LineStarting("\x01" "DUPE "), "") << m.subject;
  }

  // 8. A point of C that A feeds FIDOTEST directly sends A a packet in the
  // FSC-0048 form (net -1, the real net in AuxNet), built byte by byte: an
  // echomail that goes on to B and C, one whose SEEN-BY shows that C has it
  // already (it goes to B only), and a netmail without INTL for B's second
  // address, which A routes to B by the header's net/node.
  void FromAPointThroughTheHub() {
    net_->Step("8. A point's packet: echomail for B and C, one C has seen, a netmail without INTL");
    const TNetAddress point{2, 5020, 1234, 7};
    A().Use();
    std::vector<TEchoNodeRec> nodes = A().Nodes();
    int32_t index = 0;
    for (const TEchoNodeRec& n : nodes) index = std::max<int32_t>(index, int32_t{n.Index});
    TEchoNodeRec p = test::LinkNode(index + 1, point);
    p.PktPassword = "PNTPKT";
    nodes.push_back(p);
    A().SetNodes(nodes);
    ASSERT_TRUE(AddLink(A().MsgBase("FIDOTEST"), p.Index));

    test::RawHeader h;
    h.OrigZone = h.DestZone = 2;
    h.OrigNet = 0xFFFF;
    h.AuxNet = 5020;
    h.OrigNode = 1234;
    h.OrigPoint = 7;
    h.DestNet = 5020;
    h.DestNode = 999;
    h.Password = "PNTPKT";
    // Written now, so that the nightly purge by age keeps them.
    char date[32];
    const std::time_t now = std::time(nullptr);
    std::strftime(date, sizeof date, "%d %b %y  %H:%M:%S", std::localtime(&now));
    auto msg = [&date](const std::string& subject, const std::string& text, uint16_t dest_node) {
      test::FixtureMsg m;
      m.header = test::FixtureMsgHeader(date);
      m.from = "Pat Point";
      m.to = dest_node == 999 ? "All" : "Sysop B";
      m.subject = subject;
      m.header.OrigNet = m.header.DestNet = 5020;
      m.header.OrigNode = 1234;
      m.header.DestNode = dest_node;
      m.text = text;
      return m;
    };
    const std::string origin = "--- test\r * Origin: A point of C (2:5020/1234.7)\r";
    const std::string for_both = "From the point", seen_by_c = "From the point, seen by C",
                      no_intl = "From the point without INTL";
    std::vector<test::FixtureMsg> msgs = {
        msg(for_both, "AREA:FIDOTEST\r\x01MSGID: 2:5020/1234.7 5f000001\rA point writes.\r" + origin, 999),
        msg(seen_by_c,
            "AREA:FIDOTEST\r\x01MSGID: 2:5020/1234.7 5f000002\rC has this one.\r" + origin +
                "SEEN-BY: 5020/1234\r",
            999),
        msg(no_intl, "\x01MSGID: 2:5020/1234.7 5f000003\r\x01" "FMPT 7\rNo INTL in this netmail.\r", 2),
    };
    test::WriteFileBytes(A().Inbound() + "0000f007.pkt", test::PacketBytes(msgs, test::RawHeaderBytes(h)));
    for (const char* key : {"A fidotest", "B FIDOTEST"}) {
      expect_[key][for_both] = 1;
      expect_[key][seen_by_c] = 1;
    }
    expect_["C fidotest"][for_both] = 1;
    expect_["B NETMAIL"][no_intl] = 1;

    KelvoRun r = Mail(A());
    ASSERT_EQ(r.status, 0) << r.log;
    EXPECT_TRUE(FtnNetwork::Files(A().Inbound()).empty()) << r.log;
    EXPECT_FALSE(DirExists(A().Root() + "bad/")) << "A refused some of the point's mail\n" << r.log;
    EXPECT_NE(r.log.find("  Importing 0000f007.pkt (2:5020/1234.7 to 2:5020/999)"), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("  Route (2:5020/1234.7 to 2:5020/2) via " + std::string(test::kUplinkB)),
              std::string::npos)
        << r.log;
    EXPECT_TRUE(MailFor(A().Outbound(), "139c04d2.pnt").empty()) << "A sends the point its own mail";
    std::string error, out;
    ASSERT_TRUE(net_->AcallsB(&error)) << error;
    ASSERT_TRUE(B().Toss(&out)) << out;
    ASSERT_TRUE(net_->CcallsA(&error)) << error;
    r = Mail(C());
    ASSERT_EQ(r.status, 0) << r.log;
    CheckCounts("in step 8");

    for (const ReadMsg& m : A().Messages("fidotest")) {
      if (m.subject.rfind(for_both, 0) != 0) continue;
      EXPECT_EQ(m.orig, point) << m.subject;
    }
    for (const ReadMsg& m : C().Messages("fidotest")) {
      if (m.subject != for_both) continue;
      EXPECT_EQ(SeenBy(m), (std::set<std::string>{"5020/1", "5020/999", "5020/1234"})) << m.subject;
      EXPECT_EQ(Path(m), (std::vector<std::string>{"5020/999"})) << m.subject;
    }
    for (const ReadMsg& m : B().Messages("NETMAIL")) {
      if (m.subject != no_intl) continue;
      EXPECT_EQ(m.orig, point) << m.subject;
      EXPECT_EQ(m.dest, Addr(test::kUplinkAkaB)) << m.subject;
      EXPECT_TRUE(m.HasLine("No INTL in this netmail.")) << m.subject;
      EXPECT_NE(m.LineStarting("\x01Via 2:5020/999 @"), "") << m.subject;
    }
  }

  // 7. The nightly run on A with all sixteen processes, then one more round
  // of sessions and runs everywhere: nothing moves, nothing is doubled.
  void Nightly() {
    net_->Step("7. A full nightly run on A with all sixteen processes");
    std::vector<std::string> all;
    for (const TProcessEntry& p : kProcesses) all.push_back(p.Name);
    KelvoRun r = net_->RunKelvo(A(), all);
    EXPECT_EQ(r.status, 0) << r.log;
    size_t processes = 0;
    for (size_t at = r.log.find("Process: "); at != std::string::npos; at = r.log.find("Process: ", at + 1))
      ++processes;
    EXPECT_EQ(processes, 16u) << r.log;
    for (const TProcessEntry& p : kProcesses)
      EXPECT_NE(r.log.find(std::string("EXEC ") + p.Name), std::string::npos) << p.Name << "\n" << r.log;
    EXPECT_EQ(r.log.find("Not built yet"), std::string::npos) << r.log;
    EXPECT_EQ(r.log.find("Status: FATAL"), std::string::npos) << r.log;

    std::string error, out;
    ASSERT_TRUE(net_->AcallsB(&error)) << error;
    ASSERT_TRUE(B().Toss(&out)) << out;
    ASSERT_TRUE(net_->CcallsA(&error)) << error;
    r = Mail(C());
    ASSERT_EQ(r.status, 0) << r.log;
    r = Mail(A());
    ASSERT_EQ(r.status, 0) << r.log;
  }

  static std::string FileNameOf(const std::string& tag) {
    for (const test::EchoArea& e : test::kEchoAreas)
      if (tag == e.Tag) return e.FileName;
    return "";
  }

  std::unique_ptr<test::TempDir> temp_;
  std::unique_ptr<FtnNetwork> net_;
  std::map<std::string, Counts> expect_;  // "A fidotest", "B FIDOTEST", ...
  std::map<std::string, std::multiset<std::string>> files_;
};

TEST_F(NetworkTest, EchomailFromTheUplinkReachesHubAndDownlinkOnce) { Steps({1}); }
TEST_F(NetworkTest, PostedAtTheHubReachesBothAndNeverComesBack) { Steps({2}); }
TEST_F(NetworkTest, AreaFixLinksAnAreaAndRescans) { Steps({1, 3}); }
TEST_F(NetworkTest, NetmailIsRoutedThroughTheHubByMask) { Steps({4}); }
TEST_F(NetworkTest, FileEchoTravelsFromUplinkToDownlink) { Steps({5}); }
TEST_F(NetworkTest, RedeliveredPacketsAreDupesAtTheHub) { Steps({1, 6}); }
TEST_F(NetworkTest, APointsPacketANetmailWithoutIntlAndASeenMessageCrossTheHub) { Steps({8}); }
TEST_F(NetworkTest, WholeScenarioThenANightlyRun) { Steps({1, 2, 3, 4, 5, 6, 8, 7}); }

}  // namespace
}  // namespace kelvo
