// AreaFix and FileFix: a linked node manages its own subscriptions by
// netmail to "AREAFIX" (echo areas: link, unlink, list, rescan, its bundle
// archiver and its password) or to "FILEFIX" (file echoes). The import hands
// every netmail for this system to ProcessFixRequest before storing it; a
// request is answered by one netmail written straight into the node's mail
// packet, and rescanned messages go into a link packet of the node beside
// the import's own (ForwardPacketPath), for the import's bundling.
//
// A request counts only from a configured node that sent it itself: its
// address is the message's origin and the sender of the packet (whose
// password the import checked), it did not come through the unsecure
// inbound, and its subject holds the node's AreaFix password. Otherwise it
// is answered "Invalid password" and nothing changes. A node without a
// password cannot set one by request.
#ifndef KELVO_ECHOMAIL_FIX_REQUEST_H_
#define KELVO_ECHOMAIL_FIX_REQUEST_H_

#include <cstdint>

#include "common/net_address.h"
#include "common/result.h"
#include "echomail/pkt_reader.h"

namespace kelvo {

// How the request reached this system.
struct TFixRequestSource {
  TNetAddress PacketSender;  // the origin of the packet it came in
  bool Unsecure = false;     // tossed from the unsecure inbound
};

// True when the message held by request is addressed to AREAFIX or FILEFIX
// (whether or not it could be served); false for every other message.
// Rescanned messages are counted in echo_count (and net_count) as the
// import counts what it forwards. *reply, when given, gets the result of
// writing the reply (see TFixSession::Finish).
bool ProcessFixRequest(const TPKTReader& request, int32_t& net_count, int32_t& echo_count,
                       const TFixRequestSource& source, TResult* reply = nullptr);

}  // namespace kelvo

#endif  // KELVO_ECHOMAIL_FIX_REQUEST_H_
