// The export mark of a message base: its Path + FileName + ".xlr", four
// bytes holding a 32-bit little-endian number, the highest message number
// that the echomail export has looked at and need not look at again. A
// missing file counts as 0. Packing renumbers it with the messages.
#ifndef KELVO_MSGBASE_EXPORT_MARK_H_
#define KELVO_MSGBASE_EXPORT_MARK_H_

#include <cstdint>
#include <string>

#include "data/msg_base.h"

namespace kelvo {

constexpr const char* kExportMarkExt = ".xlr";

std::string ExportMarkName(const TMsgBaseRec& base);

// Reads the mark in name: 0 (with *exists false and *mark 0 for a missing
// file; a file shorter than four bytes holds 0), else the code of the
// failure.
int ReadExportMark(const std::string& name, bool* exists, uint32_t* mark);
// Creates name, or empties it, and writes the four bytes of mark; 0 or the
// code of the failure.
[[nodiscard]] int WriteExportMark(const std::string& name, uint32_t mark);

}  // namespace kelvo

#endif  // KELVO_MSGBASE_EXPORT_MARK_H_
