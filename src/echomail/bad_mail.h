// Refused mail is kept, never dropped unseen: echomail for an unknown area,
// from a sender that is not configured or not linked, netmail that cannot
// be routed or that has passed this system before. Without a bad-mail base
// each such message goes into a packet of its own in "bad/" beside the
// inbound: a type 2+ packet from the sender to us with the sender's
// password, holding the message's bytes as they came, which a later run (or
// another tosser) tosses like any other once the sysop puts it back into
// the inbound.
#ifndef KELVO_ECHOMAIL_BAD_MAIL_H_
#define KELVO_ECHOMAIL_BAD_MAIL_H_

#include <string>

#include "common/result.h"
#include "echomail/pkt_reader.h"

namespace kelvo {

// "bad/" beside the inbound directory.
std::string BadMailPath();

// The bytes of the message the reader read last (its header to its closing
// NUL), read again from the packet file.
TResult ReadRawMessage(const std::string& packet, const TPKTReader& reader, std::string* raw);

// Writes raw, the message the reader read last, into a packet of its own in
// BadMailPath; *written is the packet's full name. The name comes from
// identity (the packet and the message's place in it): a run that handles
// the message again after a kill writes the same file again, never a second
// one; a name another message holds gives way to the next.
TResult WriteBadPacket(const TPKTReader& reader, const std::string& raw, const std::string& identity,
                       std::string* written);

}  // namespace kelvo

#endif  // KELVO_ECHOMAIL_BAD_MAIL_H_
