// Link files: which nodes receive a message base's echomail or a file
// base's file echo. A link file is a flat list of 32-bit node Index values
// in the order the links were made, no header: Path + FileName + ".lnk"
// beside the JAM files of a message base, data directory + FileName +
// ".lnk" for a file base. No link file means no linked node.
#ifndef KELVO_DATA_LINK_FILE_H_
#define KELVO_DATA_LINK_FILE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "data/record_file.h"

namespace kelvo {

struct TMsgBaseRec;
struct TFileBaseRec;

enum TLinkKind : uint8_t { lkMsgBase = 1, lkFileBase = 2 };

std::string LinkFileName(const TMsgBaseRec& base);
std::string LinkFileName(const TFileBaseRec& base);

// The node indexes of a link file in file order; empty when it is missing.
// A file unchanged (same file, size and modification time) since it was
// last read is not read again, as the export and the import's forwarding
// ask for the links of a base once per message; a file changed in the last
// two seconds is always read, so a change within one tick of the clock is
// never missed.
std::vector<int32_t> ReadLinks(const std::string& link_file);
// The same into *links; false when the file exists but cannot be read (a
// base whose links are unknown must not be taken for one without links).
bool ReadLinkList(const std::string& link_file, std::vector<int32_t>* links);

// The link file exists and holds node; kFailed when it cannot be read.
TFound LookupLink(const std::string& link_file, int32_t node);
// The link file exists and holds node.
bool IsLinked(const std::string& link_file, int32_t node);
bool IsLinked(const TMsgBaseRec& base, int32_t node);
bool IsLinked(const TFileBaseRec& base, int32_t node);

// Appends node unless it is linked already, creating the file when needed.
// False when the write failed.
[[nodiscard]] bool AddLink(const std::string& link_file, int32_t node);
[[nodiscard]] bool AddLink(const TMsgBaseRec& base, int32_t node);
[[nodiscard]] bool AddLink(const TFileBaseRec& base, int32_t node);

// Removes the first occurrence of node (later entries move up; the file
// may become empty and stays). False only when a removal failed.
[[nodiscard]] bool RemoveLink(const std::string& link_file, int32_t node);
[[nodiscard]] bool RemoveLink(const TMsgBaseRec& base, int32_t node);
[[nodiscard]] bool RemoveLink(const TFileBaseRec& base, int32_t node);

}  // namespace kelvo

#endif  // KELVO_DATA_LINK_FILE_H_
