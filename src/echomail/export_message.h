// ExportMessage writes a stored message into the link packets of the nodes
// that receive it: echomail to every active node in the base's link file
// (each once, with all of them in its SEEN-BY), netmail to the node its
// destination names or is routed through. The export sends local messages
// with it and the import forwards what it tosses.
#ifndef KELVO_ECHOMAIL_EXPORT_MESSAGE_H_
#define KELVO_ECHOMAIL_EXPORT_MESSAGE_H_

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "data/msg_base.h"
#include "echomail/link_packets.h"
#include "msgbase/jam_base.h"

namespace kelvo {

// Where a message went.
struct TExportResult {
  // A receiver's packet failed: that node did not get the message.
  bool Failed = false;
  // Netmail that no active node takes (no node, no route, or the node is
  // switched off); it was logged and written nowhere.
  bool NoRoute = false;
  // The link packet files the message was written into. It reached its
  // receivers once each of them is still there after CloseLinkPackets.
  std::vector<std::string> Packets;
};

// The copy of an echomail message for the receivers of another zone than
// the one it came from: its SEEN-BY holds only what a zone gate keeps.
struct TZoneCopy {
  uint16_t Zone = 0;
  TPDKStringList Lines;
  std::string Body;
  std::vector<int32_t> Receivers;
};

// An echomail message composed for the nodes of its base, to be written
// into their packets later (the import writes a batch of them once the
// messages are stored).
struct TPreparedExport {
  TLinkMessage Msg;
  TPDKStringList Lines;
  std::string Body;                // the lines packed (PackLinkBody)
  std::vector<int32_t> Receivers;  // node indexes, each once, in link file order
  std::list<TZoneCopy> OtherZones;  // (its lists are not moved)
  size_t Bytes = 0;                // of the lines and the bodies
};

// Whether an echomail message from orig goes to anyone of linked: a copy
// never goes back to the node it came from, so a message whose sender is
// the only active node linked goes nowhere and is not composed.
bool HasEchoReceiver(const TEchoMailLinks& links, const std::vector<int32_t>& linked,
                     const TNetAddress& orig);

// Composes the echomail message loaded in jam for the active nodes in
// linked (the base's link file, in its order), each once. A node of the
// zone the message came from that its SEEN-BY lists has seen it and gets
// none, unless even_if_seen (a rescan asked for). Points never enter
// SEEN-BY; receivers of another zone get a copy whose SEEN-BY holds only
// this system and the receivers of that zone (FTS-0004's zone gate).
void PrepareEchoExport(const TMsgBaseRec& base, TJamBase& jam, const TEchoMailLinks& links,
                       const std::vector<int32_t>& linked, TPreparedExport& out,
                       bool even_if_seen = false);
// Writes it into the packets of its receivers.
TExportResult DeliverExport(const TPreparedExport& prepared, TEchoMailLinks& links,
                            int32_t& net_count, int32_t& echo_count);

// jam is open on the message that LoadCurrentMsg loaded. net_count and
// echo_count count the messages written into packets.
TExportResult ExportMessage(const TMsgBaseRec& base, TJamBase& jam, TEchoMailLinks& links,
                            int32_t& net_count, int32_t& echo_count);
// The same for a caller that has read the base's link file already (the
// import reads each once per run): linked holds its node indexes in file
// order.
TExportResult ExportMessage(const TMsgBaseRec& base, TJamBase& jam, TEchoMailLinks& links,
                            const std::vector<int32_t>& linked, int32_t& net_count,
                            int32_t& echo_count);

}  // namespace kelvo

#endif  // KELVO_ECHOMAIL_EXPORT_MESSAGE_H_
