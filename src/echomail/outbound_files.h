// File moves in and around the outbound that never replace a file already
// there: free packet names, raw packets moved in and listed in a flow file,
// and the held-mail directory where a busy node's mail waits for the next
// run (outside the scratch directory, which every import and export empty).
#ifndef KELVO_ECHOMAIL_OUTBOUND_FILES_H_
#define KELVO_ECHOMAIL_OUTBOUND_FILES_H_

#include <string>

#include "data/at_rest_files.h"

namespace kelvo {

// True when mail waits there.
bool HasHeldMail();

// A base name for dir + base + "." + ext that no file has: base itself when
// it is free, otherwise the next 8-digit hexadecimal numbers after it (or,
// for a base that is no such number, base with a counter).
std::string FreePacketBase(const std::string& dir, const std::string& base,
                           const std::string& ext);

// Moves the file into dir under a name that is free there (its own when it
// is), keeping its extension; the new full name, or "" when it failed.
[[nodiscard]] std::string MoveToFreeName(const std::string& file, const std::string& dir);

// Lists a packet in the flow file as target (a free name in the node's
// outbound directory, raw_packet_names.h), then moves it there: a run that
// stops between the two finds it listed already. False (logged) when the
// listing or the move failed; a packet that could not be moved stays where
// it was.
[[nodiscard]] bool SendRawPacket(const std::string& packet, const std::string& target,
                   const std::string& flow);

}  // namespace kelvo

#endif  // KELVO_ECHOMAIL_OUTBOUND_FILES_H_
