/*
 * Builds three linked FTN systems on the loopback and carries mail between them: hub A and
 * downlink C run Kelvo, uplink B runs crashmail. Build must succeed first; it chooses the ports,
 * sets up the systems with their mailers and starts the servers of A and B. RunKelvo then works on
 * the mail of A or C, while AcallsB and CcallsA move files between the systems through binkd.
 * Subjects and CountDiff compare what arrived with what was expected. The verbose switch adds
 * printed progress and leaves the returned results as they are.
 */
#include "support/ftn_network.h"

#include <algorithm>
#include <cstdio>

#include "common/paths.h"
#include "common/strings.h"
#include "support/echo_nodes.h"
#include "support/peer_process.h"
#include "support/test_env.h"

namespace kelvo::test {

namespace {

constexpr const char* kPwB = "UPPKT";    // A's sample uplink: packet and session password
constexpr const char* kPwC = "DOWNPKT";  // A's sample downlink

TNetAddress Addr(const char* text) {
  TNetAddress a{};
  StrToAddr(text, a);
  return a;
}

// A text longer than n is returned uncut and pushes the columns after it to the right.
std::string Padded(const std::string& s, size_t n) {
  return s.size() >= n ? s : s + std::string(n - s.size(), ' ');
}

}  // namespace

FtnNetwork::FtnNetwork(const std::string& root, bool verbose) : root_(root), verbose_(verbose) {}

bool FtnNetwork::Build(std::string* error) {
  // Checked before anything is built, so that a missing program is named here instead of showing
  // up as a failed session later.
  for (const char* p : {"binkd", "crashmail", "crashwrite", "zip", "7z"}) {
    if (!HaveProgram(p)) {
      *error = std::string(p) + " is not installed (./kelvo.sh test installs it)";
      return false;
    }
  }
  port_a_ = FreeLoopbackPort();
  port_b_ = FreeLoopbackPort();
  // 0 means that no port was found. The two calls are independent and can give the same number,
  // hence the comparison. Both ports must be settled before the builders run, as they go into the
  // mailers' configurations.
  if (port_a_ == 0 || port_b_ == 0 || port_a_ == port_b_) {
    *error = "no free loopback ports";
    return false;
  }
  if (!BuildA(error) || !BuildC(error)) return false;
  BuildB();
  // C gets no server: it only calls out, so what A has for it waits until CcallsA.
  if (!MailerA.Serve(error) || !MailerB.Serve(error)) return false;
  Say("hub A " + std::string(kHubA) + " (Kelvo) in " + A.Root() + ", binkd on port " +
      std::to_string(port_a_));
  Say("uplink B " + std::string(kUplinkB) + " (crashmail) in " + B.Dir() + ", binkd on port " +
      std::to_string(port_b_));
  Say("downlink C " + std::string(kDownlinkC) + " (Kelvo) in " + C.Root() + ", binkd calling A");
  return true;
}

bool FtnNetwork::BuildA(std::string* error) {
  if (!A.Init(root_ + "a/", error)) return false;
  A.ClearSampleTraffic();
  // The message base functions below take no system argument, so A is made the current one first.
  A.Use();
  TMsgBaseRec dupes{};
  dupes.Index = static_cast<uint16_t>(NextMsgBaseIndex());
  dupes.Name = "Duplicates";
  dupes.ShortName = "dupes";
  dupes.FileName = "dupes";
  dupes.Path = A.MsgsPath();
  dupes.NetType = ntLocal;
  dupes.AcsSysop = "s255";
  if (!AppendMsgBase(dupes)) {
    *error = "cannot add the dupe base to " + A.Root();
    return false;
  }
  dupe_base_ = dupes.Index;
  // The import finds the dupe base by its index, so the base had to be added first.
  A.SetSection("ImportEchoMail", {"dupe_msg_index=" + std::to_string(dupe_base_)});
  A.SetSection("ExportEchoMail", {"skip_online=false"});
  std::string box;
  for (const TEchoNodeRec& n : A.Nodes())
    if (AddrToStr(n.Address) == kDownlinkC) box = n.FileBox.Str();
  // An empty box means that no node has C's address or that its path is empty. The mailer would
  // then get no box to hold C's files in.
  if (box.empty()) {
    *error = "the sample tree's downlink has no file box (is " + A.Root() + " too deep?)";
    return false;
  }
  // B is listed with its port because A calls it. C has port 0 and a file box instead, which is
  // emptied when C calls. The passwords must match those given to MailerB and MailerC.
  MailerA.Configure(root_ + "binkd-a/", A.Outbound(), {kHubA}, A.Inbound(), A.Unsecure(), port_a_,
                    {{kUplinkB, kPwB, port_b_, "", ""}, {kDownlinkC, kPwC, 0, box, ""}});
  return true;
}

bool FtnNetwork::BuildC(std::string* error) {
  if (!C.Init(root_ + "c/", error)) return false;
  C.ClearSampleTraffic();
  TSystemConfigRec& cfg = C.Cfg();
  C.SetOnlyAddress(Addr(kDownlinkC));
  cfg.Origin = "Kelvo downlink C";
  C.SaveConfig();

  // C's one node is the hub: Index 1, which the sample link files name.
  TEchoNodeRec hub = LinkNode(1, Addr(kHubA));
  hub.ArcType = "7Z";
  hub.RouteMasks = "*";
  hub.FixPassword = "DOWNFIX";
  // The same password serves the packets here and the binkd sessions in MailerC below.
  hub.PktPassword = kPwC;
  hub.TicPassword = "DOWNTIC";
  C.Use();
  C.SetNodes({hub});
  C.SetSection("ExportEchoMail", {"skip_online=false"});
  // The port here only fills the configuration's iport line; Build does not start a server for C.
  MailerC.Configure(root_ + "binkd-c/", C.Outbound(), {kDownlinkC}, C.Inbound(), C.Unsecure(),
                    FreeLoopbackPort(), {{kHubA, kPwC, port_a_, "", ""}});
  return true;
}

// A has port 0 in B's configuration, so B does not call: its mail for A leaves in the session that
// AcallsB opens.
void FtnNetwork::BuildB() {
  std::vector<std::string> areas;
  for (const EchoArea& a : kEchoAreas) areas.push_back(a.Tag);
  B.Configure(root_ + "b/", {kUplinkB, kUplinkAkaB}, kHubA, kPwB, areas);
  MailerB.Configure(root_ + "binkd-b/", B.Outbound(), {kUplinkB, kUplinkAkaB}, B.Inbound(),
                    B.Unsecure(), port_b_, {{kHubA, kPwB, 0, "", ""}});
}

// One call carries files both ways, so both inbounds are listed beforehand to tell the new files
// from the old. Arrivals are shown after a failed session too, as some files may have come
// through. error may be null and is left alone on success.
bool FtnNetwork::AcallsB(std::string* error) {
  std::vector<std::string> a_before = Files(A.Inbound()), b_before = Files(B.Inbound());
  std::string log;
  bool ok = MailerA.Poll(kUplinkB, &log);
  if (!ok && error) *error = "binkd A calling B failed:\n" + log;
  ShowArrivals("B -> A", a_before, A.Inbound());
  ShowArrivals("A -> B", b_before, B.Inbound());
  return ok;
}

bool FtnNetwork::CcallsA(std::string* error) {
  std::vector<std::string> a_before = Files(A.Inbound()), c_before = Files(C.Inbound());
  std::string log;
  bool ok = MailerC.Poll(kHubA, &log);
  if (!ok && error) *error = "binkd C calling A failed:\n" + log;
  ShowArrivals("C -> A", a_before, A.Inbound());
  ShowArrivals("A -> C", c_before, C.Inbound());
  return ok;
}

KelvoRun FtnNetwork::RunKelvo(KelvoSystem& sys, const std::vector<std::string>& processes) {
  sys.SetProcesses(processes);
  KelvoRun r = sys.Run();
  if (verbose_) {
    // The system is told by its address, not its contents; whatever is not A is shown as C.
    std::string who = &sys == &A ? "A" : "C";
    std::string list;
    for (const std::string& p : processes) list += (list.empty() ? "" : ", ") + p;
    Say("Kelvo on " + who + " (" + list + "): exit status " + std::to_string(r.status));
    // The results of each process, as the log has them.
    size_t at = 0;
    while (at < r.log.size()) {
      size_t end = r.log.find('\n', at);
      // A last line without a newline ends at the end of the log; at then becomes size + 1 and the
      // loop stops.
      if (end == std::string::npos) end = r.log.size();
      std::string line = r.log.substr(at, end - at);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      at = end + 1;
      for (const char* key : {"Process: ", "Results: ", "Status: "}) {
        size_t k = line.find(key);
        // Printing starts at the key, which drops the mark and the stamp in front of it.
        if (k != std::string::npos) Say("    " + line.substr(k));
      }
    }
  }
  return r;
}

void FtnNetwork::Step(const std::string& title) {
  if (!verbose_) return;
  std::printf("\n== %s\n", title.c_str());
  // Flushed so that the title shows before the step's work begins, even when the output goes to a
  // pipe.
  std::fflush(stdout);
}

void FtnNetwork::Say(const std::string& text) {
  if (!verbose_) return;
  std::printf("   %s\n", text.c_str());
  std::fflush(stdout);
}

void FtnNetwork::ShowArrivals(const std::string& who, const std::vector<std::string>& before,
                              const std::string& dir) {
  if (!verbose_) return;
  std::string list;
  for (const std::string& f : Files(dir))
    if (std::find(before.begin(), before.end(), f) == before.end())
      list += (list.empty() ? "" : " ") + f + " (" + std::to_string(FileSizeOf(dir + f)) + " bytes)";
  Say("binkd " + who + ": " + (list.empty() ? std::string("nothing") : list));
}

void FtnNetwork::ShowCensus() {
  if (!verbose_) return;
  Say("what each system holds:");
  std::string head = "  " + Padded("", 16);
  for (const char* s : {"A", "B", "C"}) head += Padded(s, 7);
  Say(head);
  auto row = [&](const std::string& name, int a, int b, int c) {
    // A negative count stands for "does not apply" and is shown as "-", apart from a true 0.
    auto cell = [](int n) { return Padded(n < 0 ? "-" : std::to_string(n), 7); };
    Say("  " + Padded(name, 16) + cell(a) + cell(b) + cell(c));
  };
  // Kelvo's bases are found by file name, crashmail's by echo tag.
  for (const EchoArea& e : kEchoAreas)
    row(e.Tag, static_cast<int>(A.Messages(e.FileName).size()),
        static_cast<int>(B.Messages(e.Tag).size()), static_cast<int>(C.Messages(e.FileName).size()));
  row("netmail", static_cast<int>(A.Messages("netmail").size()),
      static_cast<int>(B.Messages("NETMAIL").size()), static_cast<int>(C.Messages("netmail").size()));
  row("dupes / bad", static_cast<int>(A.Messages("dupes").size()),
      static_cast<int>(B.Messages("BAD").size()), -1);
  // Each system is put in use before its file base is looked up. C remains the current one
  // afterwards, but only in a verbose run, since a quiet one returns at the top.
  A.Use();
  int a_files = static_cast<int>(A.Listing(A.FileBase("NODELIST")).size());
  C.Use();
  int c_files = static_cast<int>(C.Listing(C.FileBase("NODELIST")).size());
  row("NODELIST files", a_files, -1, c_files);
}

std::map<std::string, int> FtnNetwork::Subjects(const std::vector<ReadMsg>& msgs) {
  std::map<std::string, int> counts;
  // A new subject starts at 0, so a message stored twice shows up as a count of 2.
  for (const ReadMsg& m : msgs) ++counts[m.subject];
  return counts;
}

// Equal maps give an empty string. With one "Hi" wanted, and two "Hi" and one "Yo" found, the
// result has "2 times, not 1: Hi" and then "unexpected (1): Yo". A wanted subject that is absent
// is reported as missing even if its count is 0.
std::string FtnNetwork::CountDiff(const std::map<std::string, int>& want,
                                  const std::map<std::string, int>& got) {
  std::string missing, wrong, unexpected;
  for (const auto& [subject, n] : want) {
    auto it = got.find(subject);
    if (it == got.end()) missing += "\n  missing: " + subject;
    else if (it->second != n)
      wrong += "\n  " + std::to_string(it->second) + " times, not " + std::to_string(n) + ": " + subject;
  }
  for (const auto& [subject, n] : got)
    if (!want.count(subject)) unexpected += "\n  unexpected (" + std::to_string(n) + "): " + subject;
  return missing + wrong + unexpected;
}

std::vector<std::string> FtnNetwork::Files(const std::string& dir) {
  std::vector<std::string> names;
  for (const DirEntry& e : ListDirectory(dir))
    if (e.is_regular) names.push_back(e.name);
  // Sorted, so that the list does not depend on the order in which the directory is read.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace kelvo::test
