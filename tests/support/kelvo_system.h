// KelvoSystem: an FTN system of a test network run by Kelvo: a sample BBS
// tree made by "kelvo-data init" in a directory of its own, with its
// configuration, nodes and INI settings adjusted by the test, runs of the
// real kelvo program in it, and its message and file bases read back.
#ifndef KELVO_TESTS_SUPPORT_KELVO_SYSTEM_H_
#define KELVO_TESTS_SUPPORT_KELVO_SYSTEM_H_

#include <string>
#include <vector>

#include "data/echo_node.h"
#include "data/file_base.h"
#include "data/file_list.h"
#include "data/msg_base.h"
#include "data/system_config.h"
#include "support/jam_read.h"

namespace kelvo::test {

struct KelvoRun {
  int status = -1;
  std::string output;  // what the program printed
  std::string log;     // the log lines this run wrote
};

class KelvoSystem {
 public:
  KelvoSystem() = default;
  KelvoSystem(const KelvoSystem&) = delete;
  KelvoSystem& operator=(const KelvoSystem&) = delete;

  // Makes the sample tree in root (ending in "/") and reads its
  // configuration; false with the reason in *error.
  bool Init(const std::string& root, std::string* error);

  const std::string& Root() const { return root_; }
  std::string Inbound() const { return cfg_.InboundPath.Str(); }
  std::string Unsecure() const { return cfg_.InboundUnsecure.Str(); }
  std::string Outbound() const { return cfg_.OutboundPath.Str(); }
  std::string MsgsPath() const { return cfg_.MsgsPath.Str(); }

  // Takes the sample tree's own traffic away (mail waiting to be sent,
  // packets and a file echo pair in the inbound, a hatch entry): the bases
  // start empty, their link files stay.
  void ClearSampleTraffic();

  // The configuration as loaded; SaveConfig writes it back to pelmar.dat.
  TSystemConfigRec& Cfg() { return cfg_; }
  void SaveConfig();
  // The configuration's addresses become this one alone (fidonet, its
  // domain's home zone); SaveConfig writes it.
  void SetOnlyAddress(const TNetAddress& address);
  // Points the library's globals (Config, the AKA table, TempPath) at this
  // tree, for the data operations a test runs in its own process.
  void Use();

  // Section General switches exactly these processes on (the INI names).
  void SetProcesses(const std::vector<std::string>& on);
  // The section holds exactly these lines (appended when it is new).
  void SetSection(const std::string& name, const std::vector<std::string>& lines);

  // Runs kelvo in the tree, without the screen.
  KelvoRun Run();

  // The messages of the base with this FileName in the message directory.
  std::vector<ReadMsg> Messages(const std::string& file_name) const;
  // The base whose EchoTag is tag (zero when none); needs Use.
  TMsgBaseRec MsgBase(const std::string& tag);
  TFileBaseRec FileBase(const std::string& tag);
  // The entries of a file base's listing, with their description lines.
  std::vector<TFileListRec> Listing(const TFileBaseRec& base);
  std::vector<std::string> Desc(const TFileBaseRec& base, const TFileListRec& entry);

  std::vector<TEchoNodeRec> Nodes();
  void SetNodes(const std::vector<TEchoNodeRec>& nodes);

 private:
  std::string root_;
  TSystemConfigRec cfg_{};
};

}  // namespace kelvo::test

#endif  // KELVO_TESTS_SUPPORT_KELVO_SYSTEM_H_
