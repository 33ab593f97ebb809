// BuildOutgoingText composes the packet form of a stored message: the to
// name, from name and subject, then the addressing lines (INTL, TOPT and
// FMPT for netmail, "AREA:" for echomail), the TID of messages written
// here, the message's kludges and text, and for echomail the SEEN-BY lines
// (sorted, with this system and the receivers) and the PATH line (ending in
// this system). The export and the import's forwarding both use it.
#ifndef KELVO_ECHOMAIL_OUTGOING_TEXT_H_
#define KELVO_ECHOMAIL_OUTGOING_TEXT_H_

#include <cstddef>
#include <string>
#include <vector>

#include "common/string_list.h"
#include "data/msg_base.h"
#include "msgbase/jam_base.h"

namespace kelvo {

// Where an echomail message's composition put its SEEN-BY lines, and what
// the message's own SEEN-BY held.
struct TSeenByParts {
  std::vector<std::string> Stored;  // the entries of its stored SEEN-BY lines
  size_t First = 0;                 // lines [First, Path) are the SEEN-BY lines
  size_t Path = 0;                  // lines [Path, end) the PATH lines
};

// jam is open on the message that LoadCurrentMsg loaded; extras are
// net/node entries added to the SEEN-BY list (none: nullptr). This system
// enters SEEN-BY and PATH as own (nullptr: the base's address), and not
// SEEN-BY when that is a point (points are never listed). Netmail leaves
// without SEEN-BY and PATH lines, whatever it held.
void BuildOutgoingText(const TMsgBaseRec& base, TJamBase& jam, TPDKStringList& lines,
                       const TPDKStringList* extras, TSeenByParts* parts = nullptr,
                       const TNetAddress* own = nullptr);

}  // namespace kelvo

#endif  // KELVO_ECHOMAIL_OUTGOING_TEXT_H_
