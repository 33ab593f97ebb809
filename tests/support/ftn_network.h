// FtnNetwork: a small FTN network on loopback made of real programs, each
// system in its own directory under one root:
//   hub A      2:5020/999   Kelvo (a sample tree) with binkd, serving;
//   uplink B   2:5020/1     crashmail with binkd, serving; also 2:5020/2;
//   downlink C 2:5020/1234  a second Kelvo tree with binkd, calling A.
// A's sample nodes are B (ZIP bundles, normal flavour, the route for all
// other netmail) and C (7z bundles, hold flavour, a file box). A calls B,
// C calls A; every session is one bounded binkd poll. The helpers here move
// mail between the systems and tell what each holds; the checks are the
// tests' own.
#ifndef KELVO_TESTS_SUPPORT_FTN_NETWORK_H_
#define KELVO_TESTS_SUPPORT_FTN_NETWORK_H_

#include <map>
#include <string>
#include <vector>

#include "support/binkd_mailer.h"
#include "support/crashmail_system.h"
#include "support/kelvo_system.h"

namespace kelvo::test {

constexpr const char* kHubA = "2:5020/999";
constexpr const char* kUplinkB = "2:5020/1";
constexpr const char* kUplinkAkaB = "2:5020/2";  // no node of A's: routed by mask
constexpr const char* kDownlinkC = "2:5020/1234";
// The outbound base names (net and node in hexadecimal) of the three.
constexpr const char* kBaseA = "139c03e7";
constexpr const char* kBaseB = "139c0001";
constexpr const char* kBaseC = "139c04d2";

// The echo areas of the sample tree and the JAM base file names Kelvo
// gives them.
struct EchoArea {
  const char* Tag;
  const char* FileName;
};
constexpr EchoArea kEchoAreas[] = {
    {"FIDOTEST", "fidotest"}, {"LINUX", "linux"}, {"KELVO.SUPPORT", "kelvo_support"}};

class FtnNetwork {
 public:
  // root ends in "/"; verbose tells a person what happens, on standard output.
  FtnNetwork(const std::string& root, bool verbose);
  FtnNetwork(const FtnNetwork&) = delete;
  FtnNetwork& operator=(const FtnNetwork&) = delete;

  // Makes the three systems and starts the serving mailers; false with the
  // reason in *error.
  bool Build(std::string* error);

  // One session each way; what arrived is told in verbose mode. False with
  // binkd's log lines in *error when binkd failed.
  bool AcallsB(std::string* error);
  bool CcallsA(std::string* error);

  // Runs Kelvo on a system with exactly these processes on.
  KelvoRun RunKelvo(KelvoSystem& sys, const std::vector<std::string>& processes);

  // The Index of A's local base for duplicates.
  int DupeBaseIndex() const { return dupe_base_; }

  // A step's title and free text, shown in verbose mode.
  void Step(const std::string& title);
  void Say(const std::string& text);
  // What every system holds, per area, shown in verbose mode.
  void ShowCensus();
  bool Verbose() const { return verbose_; }

  // How often each subject occurs among the messages.
  static std::map<std::string, int> Subjects(const std::vector<ReadMsg>& msgs);
  // "" when got equals want; else what is missing, doubled or unexpected.
  static std::string CountDiff(const std::map<std::string, int>& want,
                               const std::map<std::string, int>& got);
  // The plain files in dir (names), sorted.
  static std::vector<std::string> Files(const std::string& dir);

  const std::string& Root() const { return root_; }

  KelvoSystem A;
  CrashmailSystem B;
  KelvoSystem C;
  BinkdMailer MailerA, MailerB, MailerC;

 private:
  bool BuildA(std::string* error);
  bool BuildC(std::string* error);
  void BuildB();
  void ShowArrivals(const std::string& who, const std::vector<std::string>& before,
                    const std::string& dir);

  std::string root_;
  bool verbose_;
  int port_a_ = 0, port_b_ = 0;
  int dupe_base_ = -1;
};

}  // namespace kelvo::test

#endif  // KELVO_TESTS_SUPPORT_FTN_NETWORK_H_
