// The inbound directories as the echomail import sees them: the files in
// the order they are tossed (oldest first by modification time), what kind
// each one is by its extension, and the archive type of a bundle by its
// first bytes.
#ifndef KELVO_ECHOMAIL_INBOUND_FILES_H_
#define KELVO_ECHOMAIL_INBOUND_FILES_H_

#include <string>
#include <vector>

namespace kelvo {

enum TInboundKind { ikPacket, ikBundle, ikUnknown };

// The names of the plain files in dir, oldest first (ties by name). With
// packets_only, just those whose extension is "pkt" in any case. Names are
// whole, blanks and all.
std::vector<std::string> InboundFiles(const std::string& dir, bool packets_only);

// "PK" packets; "SU".."SA" bundles (the first two characters of the
// extension, upper-cased).
TInboundKind InboundKind(const std::string& name);

// "R" (RAR), "Z" (ZIP), "L" (LHA), "A" (ARJ) or "?" from the first bytes;
// "?" also for an empty name or a file that cannot be read.
char ArchiveSignature(const std::string& file);
// The archive type a signature stands for: "RAR", "ZIP", "LZH", "ARJ", or
// empty.
std::string SignatureArcType(char signature);

}  // namespace kelvo

#endif  // KELVO_ECHOMAIL_INBOUND_FILES_H_
