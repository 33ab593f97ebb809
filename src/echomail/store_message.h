// StoreMessage writes the message a packet reader holds into an open JAM
// base: a netmail's own addresses, or an echomail's packet addresses (so
// that forwarding never sends it back to the node it came from), the FTS-0001 attributes that carry over, the
// names, subject and date, a DUPE or BAD kludge for the dupe and bad-mail
// bases, and the lines,
// SEEN-BY lines kept as kludges (or left out).
#ifndef KELVO_ECHOMAIL_STORE_MESSAGE_H_
#define KELVO_ECHOMAIL_STORE_MESSAGE_H_

#include <cstdint>
#include <string>

#include "echomail/pkt_reader.h"
#include "msgbase/jam_base.h"

namespace kelvo {

// The date the message was written, as the base stores it: to the second,
// from either form of the date field.
TDateTimeRec PacketMessageWritten(const TPKTReader& reader);

// The kludge a duplicate carries in the dupe base: ^A"DUPE " + area +
// packet origin + packet destination.
std::string DupeKludge(const TPKTReader& reader);
// The kludge a refused message carries in the bad-mail base: ^A"BAD " +
// area + packet origin + packet destination + why it was refused.
std::string BadKludge(const TPKTReader& reader, const std::string& why);

// 0 when the message was saved (jam's GetMsgNumber is then its number),
// otherwise the code of the failure; a base that is not open writes the
// odd-error log line and gives kIoNotOpen. A kludge that is not empty
// (DupeKludge, BadKludge) goes before the message's own.
int StoreMessage(TJamBase* jam, const TPKTReader& reader, bool netmail, const std::string& kludge,
                 bool strip_seenby);

}  // namespace kelvo

#endif  // KELVO_ECHOMAIL_STORE_MESSAGE_H_
