// TFixSession is one AreaFix or FileFix request being served: the node, the
// reply being written, the link packet that receives rescanned messages,
// the help file to append, the count of rescanned bases and the base that
// the last area command looked up. ProcessFixRequest drives it.
#ifndef KELVO_ECHOMAIL_FIX_SESSION_H_
#define KELVO_ECHOMAIL_FIX_SESSION_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.h"
#include "data/echo_node.h"
#include "data/file_base.h"
#include "data/msg_base.h"
#include "echomail/export_message.h"
#include "echomail/link_packets.h"
#include "echomail/pkt_reader.h"

namespace kelvo {

enum TFixKind : uint8_t { fkArea, fkFile };
enum TFixListMode : uint8_t { lmAll, lmLinked, lmUnlinked };

// The bases a node may order: echomail bases with a tag, and file bases
// with a tag and an address, whose system address is of the node's domain.
bool OffersMsgBase(const TMsgBaseRec& base, const TEchoNodeRec& node);
bool OffersFileBase(const TFileBaseRec& base, const TEchoNodeRec& node);

class TFixSession {
 public:
  TFixSession(TFixKind kind, const TEchoNodeRec& node, const TPKTReader& request,
              int32_t& net_count, int32_t& echo_count);
  TFixSession(const TFixSession&) = delete;
  TFixSession& operator=(const TFixSession&) = delete;

  // "AREA" or "FILE".
  const char* KindText() const { return Kind == fkArea ? "AREA" : "FILE"; }
  // The reply's packet header, message header, names and first lines.
  void BuildFixReply();
  void AddLine(std::string_view line) { Reply.AddLine(line); }
  // Carries out one command line of the request, adding its reply lines.
  void RunCommand(const std::string& line);
  // Ends the rescan packet, appends the help file and writes the reply into
  // the node's mail packet. When the reply cannot be written, the rescan
  // packet goes too (no commit has taken it yet): the request can be served
  // again as if it had never been.
  TResult Finish();

  // Appends the list of the areas the node may order.
  void ListAreas(TFixListMode mode);
  // Sends old messages of the current message base to the node, as the
  // argument says (R=n the last n, D=n those of the last n days; with
  // by_default an empty argument is R=250). False when the argument asks
  // for no rescan or the node is not linked to the base.
  bool RescanArea(bool by_default);

 private:
  // The commands FileFix does not know (it takes them as area tags);
  // false when command is none of them.
  bool AreaOnlyCommand(const std::string& command);
  void Compress();
  void ChangePassword();
  void LinkArea(const std::string& tag);
  void UnlinkArea(const std::string& tag);
  void RescanAll();
  bool FindArea(const std::string& tag);
  [[nodiscard]] bool SaveNode();
  void SendRescanned(TJamBase& jam);
  void Result(const std::string& text) { AddLine(" Result: " + text); }

  TFixKind Kind;
  TEchoNodeRec Node;
  const TPKTReader& Request;
  TPKTReader Reply;
  // The node as the one link of the rescan, and the message being sent.
  TEchoMailLinks Links = TEchoMailLinks(1);
  TPreparedExport Rescan;
  std::string HelpFile;
  int32_t Rescanned = 0;
  TMsgBaseRec Base{};
  TFileBaseRec FileBase{};
  std::string Argument;
  int32_t& NetCount;
  int32_t& EchoCount;
};

}  // namespace kelvo

#endif  // KELVO_ECHOMAIL_FIX_SESSION_H_
