// StoreMessage writes the message a packet reader holds into an open JAM
// base: a netmail's own addresses, or an echomail's packet addresses (so
// that forwarding never sends it back to the node it came from), the FTS-0001 attributes that carry over, the
// names, subject and date, a DUPE kludge for the dupe base, and the lines,
// SEEN-BY lines kept as kludges (or left out).
#ifndef KELVO_ECHOMAIL_STORE_MESSAGE_H_
#define KELVO_ECHOMAIL_STORE_MESSAGE_H_

#include <cstdint>

#include "echomail/pkt_reader.h"
#include "msgbase/jam_base.h"

namespace kelvo {

// The date the message was written, as the base stores it: to the second,
// from either form of the date field.
TDateTimeRec PacketMessageWritten(const TPKTReader& reader);

// 0 when the message was saved (jam's GetMsgNumber is then its number),
// otherwise the code of the failure; a base that is not open writes the
// odd-error log line and gives kIoNotOpen.
int StoreMessage(TJamBase* jam, const TPKTReader& reader, bool netmail, bool dupe,
                 bool strip_seenby);

}  // namespace kelvo

#endif  // KELVO_ECHOMAIL_STORE_MESSAGE_H_
