// BuildOutgoingText composes the packet form of a stored message: the to
// name, from name and subject, then the addressing lines (INTL, TOPT and
// FMPT for netmail, "AREA:" for echomail), the TID of messages written
// here, the message's kludges and text, and for echomail the SEEN-BY lines
// (sorted, with this system and the receivers) and the PATH line (ending in
// this system). The export and the import's forwarding both use it.
#ifndef KELVO_ECHOMAIL_OUTGOING_TEXT_H_
#define KELVO_ECHOMAIL_OUTGOING_TEXT_H_

#include "common/string_list.h"
#include "data/msg_base.h"
#include "msgbase/jam_base.h"

namespace kelvo {

// jam is open on the message that LoadCurrentMsg loaded; extras are
// net/node entries added to the SEEN-BY list (none: nullptr). Netmail
// leaves without SEEN-BY and PATH lines, whatever it held.
void BuildOutgoingText(const TMsgBaseRec& base, TJamBase& jam, TPDKStringList& lines,
                       const TPDKStringList* extras);

}  // namespace kelvo

#endif  // KELVO_ECHOMAIL_OUTGOING_TEXT_H_
