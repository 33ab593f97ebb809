// WriteDirectNetmail: a netmail that the import routes on, or an AreaFix
// reply, goes straight into the node's outbound mail packet (".out" or its
// flavoured variant), appended over the packet's two end bytes.
//
// Routed mail travels in a packet from this system to the via node with
// the via node's packet password (its tosser checks both), not under the
// header of the packet it arrived in. A mail packet that does not end like
// a packet is never written into: the message goes into a new raw packet
// listed in the flow file. While the node is busy, the message waits as a
// link packet in the held-mail directory and is bundled by the next run.
#ifndef KELVO_ECHOMAIL_DIRECT_NETMAIL_H_
#define KELVO_ECHOMAIL_DIRECT_NETMAIL_H_

#include <string>

#include "common/result.h"
#include "data/echo_node.h"
#include "echomail/pkt_reader.h"

namespace kelvo {

// The packet header the message travels under to the node: the reader's
// own when its origin is one of this system's addresses (an AreaFix reply
// prepares it so), otherwise one from this system's address for the node's
// zone and domain to the node, with the node's packet password.
TPktHeader DirectPacketHeader(const TEchoNodeRec& node, const TPKTReader& reader);

// ^A"Via " + the system address of the message's zone + " @" + the UTC
// time "YYYYMMDD.HHIISS" + ".UTC Pelmar 1.12 A9".
std::string ViaLine(const TPKTReader& reader);

// Fails when the message could not be written anywhere (nothing of it is
// left then: a packet it was added to is as it was).
TResult WriteDirectNetmail(const TEchoNodeRec& node, const TPKTReader& reader, bool add_via);

}  // namespace kelvo

#endif  // KELVO_ECHOMAIL_DIRECT_NETMAIL_H_
